// Repeating bills, automatic drafts and the aged list on a fixed clock, and what the list applies
// of the accounting software's bill check.

#include "shared/ap/repeat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "shared/ap/apqb.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;
using tessary::testing::writeFile;

// The text must be valid RFC 3339: the parse result is dereferenced without a test.
TimePoint at(std::string_view rfc) { return *timefmt::parseRfc3339(rfc); }

// Gives each test its own data folder and a clock that stands still. The clock counts only while a
// test holds a ScopedClock on it; as a member it outlives that local.
class ApTime : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    // Only the outer folder is made here; the first write makes the ap folder of bills below it.
    fs::create_directories(tmp_.path() / "zuriredu");
  }
  // The empty revision is for a bill not on file yet; changing one needs its current revision, as
  // keep does further down. A failed ASSERT leaves only this helper, not the test that called it.
  void put(const ApBill& b) { ASSERT_TRUE(apPutIf(dir_, b, "")) << b.id; }
  // A bill with no terms, due date, repeat or automatic draft; the amount is in cents, so 5000 is
  // $50.00.
  ApBill bill(std::string id, std::string date, int64_t amount = 5000) {
    ApBill b;
    b.id = std::move(id);
    b.vendor = "City Power";
    b.date = std::move(date);
    b.amount = amount;
    return b;
  }
  // A bill that can't be read comes back as a default one, so a test that needs it on file has to
  // check a field the default lacks.
  ApBill read(const std::string& id) { return apRead(dir_, id).value_or(ApBill{}); }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& b : apLoadAll(dir_)) out.push_back(b.id);
    return out;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  FakeClock clock_;
};

// The anchor, not the last day used, sets the day of the month. With anchor 31, January 31 gives
// February 29 (the smaller of 31 and 29), yet April 30 still goes back up to May 31. Weekly adds
// seven days and ignores the anchor; "daily" is no known repeat, so its empty text stands for no
// next day.
TEST(ApNext, MonthAndYearKeepTheAnchorDay) {
  using namespace std::chrono;
  struct Case {
    const char* day;
    const char* repeat;
    unsigned anchor;
    const char* next;
  } cases[] = {
      {"2024-01-31", "monthly", 31, "2024-02-29"}, {"2023-01-31", "monthly", 31, "2023-02-28"},
      {"2024-04-30", "monthly", 31, "2024-05-31"}, {"2024-12-15", "monthly", 15, "2025-01-15"},
      {"2024-02-29", "yearly", 29, "2025-02-28"},  {"2027-02-28", "yearly", 29, "2028-02-29"},
      {"2024-12-28", "weekly", 28, "2025-01-04"},  {"2024-12-28", "daily", 28, ""},
  };
  for (const auto& c : cases) {
    auto next = apNext(*apDay(c.day), c.repeat, c.anchor);
    EXPECT_EQ(next ? apDayText(*next) : "", c.next) << c.day << " " << c.repeat;
  }
}

TEST_F(ApTime, MonthlySeriesFromTheThirtyFirstMakesTheMonthsLastDays) {
  // Today is the last day made: the loop stops only at a day after today, so April 30 is in and
  // May 31 is out.
  clock_.set(at("2024-04-30T18:00:00Z"));
  ScopedClock fixed(clock_);
  ApBill first = bill("rentjan31", "2024-01-31");
  first.repeat = "monthly";
  first.series = "rentjan31";
  first.billNo = "R-1";
  // A paid bill still carries its series on. Neither its payment nor its bill number may reach the
  // bills made from it, which is checked below.
  first.paid = ApPaid{.date = "2024-01-31", .method = "check"};
  put(first);
  apMakeRepeats(dir_);
  // The first bill comes last because the order is that of the file names: '-' sorts before the
  // '.' of rentjan31.json.
  EXPECT_EQ(ids(), (std::vector<std::string>{"rentjan31-2024-02-29", "rentjan31-2024-03-31", "rentjan31-2024-04-30",
                                             "rentjan31"}));
  ApBill made = read("rentjan31-2024-04-30");
  EXPECT_EQ(made.series, "rentjan31");
  EXPECT_EQ(made.billNo, "");
  EXPECT_FALSE(made.paid);
  ASSERT_EQ(made.history.size(), 1u);
  EXPECT_EQ(made.history[0].by, "repeating bill");
  // The date is that of the newest bill on file when the run began, so all three made bills name
  // January 31, not the month before their own.
  EXPECT_EQ(made.history[0].note, "Made from the every month bill (2024-01-31)");
}

// Several programs listing at once: each bill of the series is made once.
TEST_F(ApTime, WeeklySeriesTenWeeksBehindIsMadeOnceAcrossProcesses) {
  clock_.set(at("2025-03-12T15:00:00Z"));
  ScopedClock fixed(clock_);
  for (int round = 0; round < 6; ++round) {
    // Clears the round before, so the count below starts from one bill.
    fs::remove_all(tmp_.path() / "zuriredu" / "ap");
    // No series is set, so the bill's id serves as the series key and the made ids read like
    // wk0aa-2025-01-08.
    ApBill first = bill("wk" + std::to_string(round) + "aa", "2025-01-01");  // 10 weeks before today
    first.repeat = "weekly";
    put(first);
    std::vector<tessary::testing::Forked> procs;
    for (int p = 0; p < 4; ++p) procs.emplace_back([&] {
      apMakeRepeats(dir_);
      return 0;
    });
    for (auto& p : procs) EXPECT_EQ(p.wait(), 0);
    auto all = apLoadAll(dir_);
    // The first bill and ten more: January 1 plus 70 days is March 12, which is today and so still
    // due.
    ASSERT_EQ(all.size(), 11u) << "round " << round;
    for (const auto& b : all) {
      if (b.id != first.id) {
        // One entry shows that no second program wrote the bill over or added to it.
        EXPECT_EQ(b.history.size(), 1u) << b.id;
      }
    }
    std::string latest;
    for (const auto& b : all) latest = std::max(latest, b.date);
    EXPECT_EQ(latest, "2025-03-12");
    // With March 12 now the newest, the next day is March 19, past today: another run adds
    // nothing.
    apMakeRepeats(dir_);
    EXPECT_EQ(apLoadAll(dir_).size(), 11u);
  }
}

TEST_F(ApTime, SeriesKeyTooLongMakesNothing) {
  clock_.set(at("2025-03-12T15:00:00Z"));
  ScopedClock fixed(clock_);
  ApBill b = bill("longseries", "2025-03-01");
  // A made id would take 41 + 1 + 10 = 52 bytes, one over the limit of 51. March 8 is already due,
  // so the length alone stops it.
  b.series = std::string(41, 'a');
  b.repeat = "weekly";
  put(b);
  apMakeRepeats(dir_);
  EXPECT_EQ(apLoadAll(dir_).size(), 1u);
}

TEST_F(ApTime, AutoDraftsArePaidOnTheirDueDay) {
  clock_.set(at("2025-03-12T15:00:00Z"));  // 09:00 in Chicago
  ScopedClock fixed(clock_);
  ApBill today = bill("drafttoday", "2025-03-12");
  today.autoDraft = true;
  ApBill tomorrow = bill("drafttomorrow", "2025-03-03");
  tomorrow.autoDraft = true;
  // Due March 13, ten days after its date and one day after today.
  tomorrow.terms = "net10";
  ApBill own = bill("draftown", "2025-03-01");
  own.autoDraft = true;
  own.terms = "net30";
  // The bill's own due date wins over its terms, which would put it at March 31 and leave it
  // unpaid today.
  own.dueDate = "2025-03-05";
  for (const auto& b : {today, tomorrow, own}) put(b);
  apAutoDrafts(dir_);
  ApBill t = read("drafttoday");
  ASSERT_TRUE(t.paid);
  EXPECT_EQ(t.paid->method, "auto");
  EXPECT_EQ(t.paid->date, "2025-03-12");
  EXPECT_EQ(t.paid->by, "auto draft");
  EXPECT_EQ(t.history.back().note, "Paid by auto draft on the due date (2025-03-12)");
  EXPECT_FALSE(read("drafttomorrow").paid);
  // Paid as of the due date, not the day the run noticed it.
  EXPECT_EQ(read("draftown").paid->date, "2025-03-05");
}

// Age counts from the bill's date, while pastDue goes by the due date. So age29 is 29 days old but
// due only on July 15 (May 31 plus 45 days). The ages 30, 60 and 90 sit on the lower edge of their
// buckets, a date to come counts as 0 days, and a bill due today isn't past due yet.
TEST_F(ApTime, RowsAgeIntoBuckets) {
  clock_.set(at("2025-06-30T04:30:00Z"));  // still June 29 in Chicago
  ScopedClock fixed(clock_);
  struct Case {
    const char* id;
    const char* date;
    const char* terms;
    int days;
    const char* bucket;
    bool pastDue;
  } cases[] = {
      {"age29", "2025-05-31", "net45", 29, "current", false}, {"age30", "2025-05-30", "", 30, "d30", true},
      {"age60", "2025-04-30", "", 60, "d60", true},           {"age90", "2025-03-31", "", 90, "d90", true},
      {"future", "2025-07-04", "", 0, "current", false},      {"duetoday", "2025-06-29", "bogus", 0, "current", false},
  };
  for (const auto& c : cases) {
    ApBill b = bill(c.id, c.date);
    b.terms = c.terms;
    put(b);
  }
  // This bill and the voided one are old enough to be past due, so only their state keeps pastDue
  // false.
  ApBill paid = bill("agepaid", "2025-01-02");
  paid.paid = ApPaid{.date = "2025-01-03", .method = "cash"};
  put(paid);
  ApBill voided = bill("agevoid", "2025-01-02");
  voided.void_ = true;
  put(voided);
  ApRows rows = *apRows(dir_);
  EXPECT_EQ(rows.asOf, "2025-06-29");
  auto list = *json::parse(rows.rowsJSON());
  std::map<std::string, const json::Value*> byId;
  // The map points into list, which has to stay alive and unchanged while it is used.
  for (const auto& r : list.array()) byId[r.memberText("id")] = &r;
  for (const auto& c : cases) {
    const json::Value& r = *byId.at(c.id);
    EXPECT_EQ(r["days"].numberText(), std::to_string(c.days)) << c.id;
    EXPECT_EQ(r.memberText("bucket"), c.bucket) << c.id;
    EXPECT_EQ(r.memberBool("pastDue"), c.pastDue) << c.id;
    EXPECT_FALSE(r.find("history"));
  }
  EXPECT_EQ(byId.at("duetoday")->memberText("termsLabel"), "Due on Receipt");
  EXPECT_EQ(byId.at("age29")->memberText("due"), "2025-07-15");
  EXPECT_FALSE(byId.at("agepaid")->memberBool("pastDue"));
  EXPECT_FALSE(byId.at("agevoid")->memberBool("pastDue"));
  // Same date: id order.
  EXPECT_EQ(list.at(0).memberText("id"), "agepaid");
  EXPECT_EQ(list.at(1).memberText("id"), "agevoid");
}

// The rows kept from one list to the next follow every change: a bill changed where it stands or
// moved by its new date, one added or taken out (moving the places after it), two files holding
// bills of one id, and many changed at once; each list is in date and id order as a fresh one is.
TEST_F(ApTime, KeptRowsFollowEveryChange) {
  clock_.set(at("2025-06-30T15:00:00Z"));
  ScopedClock fixed(clock_);
  std::map<std::string, ApBill> files;  // by file name: what the list must show
  // Writes with the revision on file, or none for a new bill, and notes the same bill in files, so
  // both sides move together.
  auto keep = [&](const ApBill& b) {
    auto cur = apReadRev(dir_, b.id);
    ASSERT_TRUE(apPutIf(dir_, b, cur ? cur->rev : "")) << b.id;
    files[b.id] = b;
  };
  // Eighty bills, so that more than the 64 places a patch may take can change at once. The dates
  // run over seven days, which makes the list's order differ from that of the files.
  for (int i = 0; i < 80; ++i) {
    char id[24];
    std::snprintf(id, sizeof id, "b25063009%04d%06d", i, i);
    keep(bill(id, "2025-06-" + std::to_string(10 + i % 7), 1000 + i));
  }
  // Each call takes over the rows the call before left, so listing after every single change is
  // what tests the kept rows.
  auto listed = [&] {
    std::vector<std::string> out;  // "id amount" in the list's order
    const json::Value rows = *json::parse(apRows(dir_)->rowsJSON());
    for (const auto& r : rows.array())
      out.push_back(r.memberText("id") + " " + r["amount"].numberText());
    return out;
  };
  auto expected = [&] {
    std::vector<const ApBill*> bs;
    for (const auto& [name, b] : files) bs.push_back(&b);
    std::stable_sort(bs.begin(), bs.end(), [](const ApBill* a, const ApBill* b) {
      return a->date != b->date ? a->date < b->date : a->id < b->id;
    });
    std::vector<std::string> out;
    for (const ApBill* b : bs) out.push_back(b->id + " " + std::to_string(b->amount));
    return out;
  };
  // Returns a copy, so an edit doesn't reach files until keep writes it.
  auto nth = [&](size_t n) { return std::next(files.begin(), static_cast<std::ptrdiff_t>(n))->second; };
  ASSERT_EQ(listed(), expected());
  ApBill b = nth(5);
  b.amount = 777;
  keep(b);
  EXPECT_EQ(listed(), expected()) << "changed where it stands";
  b = nth(6);
  b.date = "2025-06-01";
  keep(b);
  EXPECT_EQ(listed(), expected()) << "moved by its date";
  keep(bill("b2506301800zzzzzz", "2025-06-12", 4242));
  EXPECT_EQ(listed(), expected()) << "added at the end";
  // Taken out near the end: the two after it move up a place.
  const std::string out = nth(files.size() - 3).id;
  fs::remove(tmp_.path() / "zuriredu/ap" / (out + ".json"));
  files.erase(out);
  EXPECT_EQ(listed(), expected()) << "taken out";
  // A copy of a bill under another name: both are listed, and the one left when the other goes.
  const fs::path copy = tmp_.path() / "zuriredu/ap/b2506301900copy01.json";
  // Written past the store, under a name that isn't the bill's id. Both rows share date and id,
  // and only the read number in their keys tells them apart.
  writeFile(copy, encodeBill(nth(10)));
  files["b2506301900copy01"] = nth(10);
  EXPECT_EQ(listed(), expected()) << "two files of one id";
  fs::remove(copy);
  files.erase("b2506301900copy01");
  EXPECT_EQ(listed(), expected()) << "one of them gone";
  // This name sorts before the others and shifts all 80 places, too many to patch, so the rows are
  // matched whole.
  keep(bill("b0000000000000first", "2025-06-13", 31));
  EXPECT_EQ(listed(), expected()) << "added first, moving every place";
  // The remainder runs over 20 to 69 and then 0 to 19: 70 different bills, again past the limit of
  // 64.
  for (int i = 20; i < 90; ++i) {
    b = nth(static_cast<size_t>(i % 70));
    b.amount += 1;
    keep(b);
  }
  EXPECT_EQ(listed(), expected()) << "many at once";
  // A new day drops the kept rows altogether, though just one bill changed.
  clock_.set(at("2025-07-01T15:00:00Z"));
  b = nth(3);
  b.amount = 5;
  keep(b);
  EXPECT_EQ(listed(), expected()) << "the next day";
}

}  // namespace
}  // namespace tessary::ap

#include "shared/ap/save.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

// A series bill that can't be written (its record lock held elsewhere past the wait) doesn't undo
// the save: it is answered with the sentence that the other bills need a look.
TEST_F(ApTime, SeriesUpdateThatFailsIsSaid) {
  ApBill first = bill("seriesone", "2025-01-05");
  first.repeat = "monthly";
  first.series = "seriesone";
  ApBill other = first;
  other.id = "seriesone-2025-02-05";
  other.date = "2025-02-05";
  put(first);
  put(other);
  const fs::path held = tmp_.path() / "held";
  // The child leaves the marker file only once it has the lock. If it can't get it, the wait below
  // runs out after 500 times 10 ms and the test fails there.
  tessary::testing::Forked locker([&] {
    auto lock = store::Lock(dir_, store::Bills, other.id);
    if (!lock) return 1;
    writeFile(held, "1");
    ::sleep(30);
    return 0;
  });
  for (int i = 0; i < 500 && !fs::exists(held); ++i) ::usleep(10000);
  ASSERT_TRUE(fs::exists(held));
  // Repeat is left empty, so this save ends the series and has to change the other bill too.
  ApIn in;
  in.id = first.id;
  in.vendor = first.vendor;
  in.date = first.date;
  in.amount = first.amount;
  auto saved = apSave(dir_, in);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->seriesError, "The other bills of the series couldn't all be changed - open them and check Repeats.");
  EXPECT_EQ(read(first.id).repeat, "");
  // Ends the child's long sleep; the bill it held must still be as it was.
  locker.kill();
  EXPECT_EQ(read(other.id).repeat, "monthly");
}

}  // namespace
}  // namespace tessary::ap
