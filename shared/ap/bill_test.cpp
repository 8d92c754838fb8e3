// The bill record's stored form and reading rules, and the categories file.

#include "shared/ap/bill.h"
#include "shared/ap/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a path inside an empty temporary folder.
// Binary mode keeps the bytes exactly as given, which the later comparisons with readFile rely on.
void writeFile(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(ApBill, StoredFormKeepsFieldOrderAndLeavesOutEmptyMembers) {
  ApBill b;
  b.id = "b250304101112abcdef";
  b.vendor = "ACME";
  b.date = "2025-03-04";
  b.amount = 10825;
  b.category = "Parts";
  // The whole text is compared, so a member written out of order, or an empty one such as `billNo`
  // written at all, fails here. An unpaid bill still carries `"paid":null`.
  EXPECT_EQ(encodeBill(b), R"({"id":"b250304101112abcdef","vendor":"ACME","date":"2025-03-04","amount":10825,)"
                           R"("category":"Parts","paid":null})");
  b.void_ = true;
  b.paid = ApPaid{.date = "2025-03-05", .method = "check", .ref = "1001"};
  b.payFrom = ApPayAcct{.name = "Checking"};
  b.history = {{"2025-03-04T10:11:12Z", "Ann", "Entered"}};
  // A decoded bill also holds payFromJSON and payFromRead, which b was never given, so the two
  // bills are compared by their encoded text and not member by member.
  auto back = decodeBillText(encodeBill(b));
  ASSERT_TRUE(back);
  EXPECT_EQ(encodeBill(*back), encodeBill(b));
  // Pins the order void, paid, payFrom, history. They are neighbours here only because the
  // work-order and receipt members that come between payFrom and history are empty.
  EXPECT_NE(encodeBill(b).find(R"("void":true,"paid":{"date":"2025-03-05","method":"check","ref":"1001"},)"
                               R"("payFrom":{"name":"Checking"},"history":[)"),
            std::string::npos)
      << encodeBill(b);
}

TEST(ApBill, UnknownOrEmptyTermsAreDueOnReceipt) {
  // "NET30" falls to the first row because keys match by exact case; "due" is that first row
  // itself.
  for (std::string key : {"", "net60", "NET30", "due"}) {
    EXPECT_EQ(termOf(key).label, "Due on Receipt") << key;
    EXPECT_EQ(termOf(key).days, 0) << key;
  }
  EXPECT_EQ(termOf("net30").days, 30);
}

// A bill the first list's one pass can't read (here a link to itself) is still listed, as torn,
// and a bill added after that list is in the next one.
TEST(ApBill, FirstListKeepsWhatItCouldNotRead) {
  testing::TempDir dir;
  const auto ap = dir.path() / "zuriredu" / "ap";
  writeFile(ap / "b250304101112aaaaaa.json", R"({"id":"b250304101112aaaaaa","vendor":"A","date":"2025-03-04","amount":5,"paid":null})");
  // The link's target is relative to its own folder, so it names itself: the entry appears in the
  // listing but opening it fails.
  std::filesystem::create_symlink("b250304101112eeeeee.json", ap / "b250304101112eeeeee.json");
  const std::string d = dir.path().string();
  auto listed = apListBills(d);
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)->bills.size(), 1u);
  ASSERT_EQ((*listed)->unreadable.size(), 1u);
  EXPECT_EQ((*listed)->unreadable[0].id, "b250304101112eeeeee");
  // The name sorts after the first bill's, so the new bill must come second. The second call has
  // to notice the changed folder and not hand back the list it kept.
  writeFile(ap / "b250304101112ffffff.json", R"({"id":"b250304101112ffffff","vendor":"F","date":"2025-03-04","amount":7,"paid":null})");
  listed = apListBills(d);
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)->bills.size(), 2u);
  EXPECT_EQ((*listed)->bills[1].id, "b250304101112ffffff");
}

TEST(ApBill, IdsAndReading) {
  testing::TempDir dir;
  const auto ap = dir.path() / "zuriredu" / "ap";
  writeFile(ap / "b250304101112aaaaaa.json", R"({"id":"b250304101112aaaaaa","vendor":"A","date":"2025-03-04","amount":5,"paid":null})");
  // This one decodes, its types being right, but has no id: the list leaves it out of both `bills`
  // and `unreadable`, while apRead below refuses it as unreadable.
  writeFile(ap / "b250304101112bbbbbb.json", R"({"vendor":"no id","amount":5})");
  // The amount is text instead of a number, and a wrong type makes the whole bill torn.
  writeFile(ap / "b250304101112cccccc.json", R"({"id":"b250304101112cccccc","amount":"5"})");
  writeFile(ap / "b250304101112dddddd.json", "{not json");
  const std::string d = dir.path().string();
  auto all = apLoadAll(d);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, "b250304101112aaaaaa");
  EXPECT_EQ(readFile(ap / "b250304101112dddddd.json"), "{not json");
  // The two that don't decode stay in the list as rows that say so; the one without an id is left out.
  auto listed = apListBills(d);
  ASSERT_TRUE(listed);
  ASSERT_EQ((*listed)->bills.size(), 1u);
  ASSERT_EQ((*listed)->unreadable.size(), 2u);
  EXPECT_EQ((*listed)->unreadable[0].id, "b250304101112cccccc");
  EXPECT_EQ((*listed)->unreadable[1].id, "b250304101112dddddd");
  EXPECT_EQ((*listed)->unreadable[1].error,
            "Bill b250304101112dddddd can't be read (zuriredu/ap/b250304101112dddddd.json in the data folder). Its "
            "file is kept as it is and nothing is saved over it.");

  // A null kind means only the message is checked, as for "bad id".
  struct Read {
    std::string id;
    const ErrorKind* kind;
    std::string error;
  } reads[] = {
      {"B250304", nullptr, "bad id"},
      {"../x", nullptr, "bad id"},
      {"b250304101112zzzzzz", &ErrNotFound, "That bill isn't on file anymore."},
      {"b250304101112cccccc", &ErrUnreadable, "Bill b250304101112cccccc can't be read, so nothing was changed."},
      {"b250304101112dddddd", &ErrUnreadable, "Bill b250304101112dddddd can't be read, so nothing was changed."},
      {"b250304101112bbbbbb", &ErrUnreadable, "Bill b250304101112bbbbbb can't be read, so nothing was changed."},
  };
  for (const auto& c : reads) {
    auto got = apRead(d, c.id);
    ASSERT_FALSE(got) << c.id;
    EXPECT_EQ(got.error().message(), c.error) << c.id;
    EXPECT_TRUE(c.kind == nullptr || got.error().is(*c.kind)) << c.id;
  }
  EXPECT_TRUE(apRead(d, "b250304101112aaaaaa"));

  // A folder that can't be listed is an error, never a shop without bills.
  fs::remove_all(ap);
  fs::create_directory_symlink("ap", ap);  // a loop: opening it fails, and not as a missing folder
  // The same folder was listed successfully above, so this also shows that a list kept from then
  // doesn't hide the failure.
  auto failed = apListBills(d);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(ErrApRead));
  // apLoadAll turns the same failure into an empty list, so its callers can't tell an outage from
  // a shop without bills.
  EXPECT_TRUE(apLoadAll(d).empty());
  EXPECT_TRUE(apIDOK("series1-2025-03-04"));
  EXPECT_FALSE(apIDOK("series1-2025-3-4"));

  auto id = apNewID();
  // 19 is "b", 12 digits of local time and 6 random characters, well inside the 4 to 40 that
  // apIDOK allows.
  EXPECT_EQ(id.size(), 19u);
  EXPECT_TRUE(apIDOK(id)) << id;
}

// The bill ids and scan tokens a request names: checked by hand, with the rules the patterns
// ^[a-z0-9]{4,40}(-yyyy-mm-dd)?$ and ^[a-z0-9]{20}\.(pdf|jpg|png)$ had.
TEST(ApBill, IdAndTokenChecks) {
  // The limit of 40 counts only the part before the date, so 40 letters plus "-2025-03-04" pass at
  // 51 characters, while "abc-2025-03-04" fails on its three-letter series.
  const std::pair<std::string, bool> ids[] = {
      {"abcd", true}, {"abc", false}, {std::string(40, 'a'), true}, {std::string(41, 'a'), false},
      {"series1-2025-03-04", true}, {"series1-2025-3-4", false}, {"abc-2025-03-04", false},
      {"series1-2025-03-04-", false}, {"series1-2025-03-0x", false}, {"series1-2025_03-04", false},
      {"series1-", false}, {"-2025-03-04", false}, {"Series1", false}, {"a1b2c3\n", false},
      {std::string(40, 'a') + "-2025-03-04", true}, {"ser/es1", false},
  };
  for (const auto& [id, ok] : ids) EXPECT_EQ(apIDOK(id), ok) << id;
  const std::string t20(20, 'a');
  // The "xpdf" case has the length of a good token, so it fails only if the dot itself is checked.
  const std::pair<std::string, bool> tokens[] = {
      {t20 + ".pdf", true}, {t20 + ".jpg", true}, {t20 + ".png", true}, {t20 + ".gif", false},
      {t20 + ".PDF", false}, {t20 + "xpdf", false}, {std::string(19, 'a') + ".pdf", false},
      {std::string(21, 'a') + ".pdf", false}, {"aaaaaaaaaaaaaaaaaaA1.pdf", false}, {t20 + ".pdf\n", false},
      {"a1b2c3d4e5f6g7h8i9j0.png", true}, {t20 + ".pd", false},
  };
  for (const auto& [t, ok] : tokens) EXPECT_EQ(apScanTokOK(t), ok) << t;
}

TEST(ApBill, TodayIsChicagosDateAndIdsTakeLocalTime) {
  // 03:00 UTC on 5 March 2025: still the 4th in Chicago, already noon of the 5th in Tokyo.
  FakeClock clock(std::chrono::sys_days(std::chrono::year(2025) / 3 / 5) + std::chrono::hours(3));
  ScopedClock useClock(clock);
  // TZ belongs to the whole process and is put back at the end for the tests that follow. It is
  // copied because a later setenv may invalidate the pointer getenv returned.
  const std::string savedTZ = getenv("TZ") != nullptr ? getenv("TZ") : "";
  struct Case {
    // 03:00 UTC is 21:00 on the 4th in Chicago (six hours behind in early March) and 12:00 on the
    // 5th in Tokyo (nine ahead).
    std::string tz, idStart;
  } cases[] = {{"America/Chicago", "b250304210000"}, {"Asia/Tokyo", "b250305120000"}};
  for (const auto& c : cases) {
    setenv("TZ", c.tz.c_str(), 1);
    tzset();
    // A new source for each pass starts its sequence over, so both ids end in "abcdef".
    crypto::FakeRandom rnd;
    crypto::ScopedRandomSource useRandom(rnd);
    // apToday must ignore TZ while apNewID follows it: in the Tokyo pass the bill date is the 4th
    // and the id says the 5th.
    EXPECT_EQ(apToday(), std::chrono::sys_days(std::chrono::year(2025) / 3 / 4)) << c.tz;
    EXPECT_EQ(apNewID(), c.idStart + "abcdef") << c.tz;
  }
  if (savedTZ.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", savedTZ.c_str(), 1);
  }
  tzset();
}

TEST(ApBill, PayFromAccountCleaning) {
  struct Case {
    ApPayAcct in;
    // No label means the account must be dropped; an empty one means it is kept with nothing to
    // show. A listID alone keeps an account, though its type "Savings" comes out empty, and a bare
    // name loses its type "Bank".
    std::optional<std::string> type, label;
  } cases[] = {
      {{.listID = "", .fullName = "", .type = "Bank", .name = "  "}, std::nullopt, std::nullopt},
      {{.type = "Bank", .name = " Shop card "}, "", "Shop card"},
      {{.fullName = "Checking", .type = "Bank"}, "Bank", "Checking"},
      {{.listID = "80-1", .type = "Savings"}, "", ""},
  };
  for (const auto& c : cases) {
    auto got = apCleanPayAcct(c.in);
    // Stops the test on a mismatch, since the lines below dereference the expected type and label
    // whenever an account came back.
    ASSERT_EQ(got.has_value(), c.label.has_value()) << c.in.name;
    if (got) {
      EXPECT_EQ(got->type, *c.type);
      EXPECT_EQ(got->label(), *c.label);
    }
  }
}

TEST(ApCategories, NormalisingTheStoredList) {
  using L = std::vector<std::string>;
  // In the first case no "Parts" exists, so the first match becomes it in place and the later one
  // goes. In the second " parts " already counts as "Parts", blanks and case ignored, and stays as
  // typed.
  struct Case {
    L in, want;
  } cases[] = {
      {{"Rent", "parts FOR a job", "Fuel", "Parts for a job"}, {"Rent", "Parts", "Fuel"}},
      {{" parts ", "Parts for a job", "Fuel"}, {" parts ", "Fuel"}},
      {{"Rent"}, {"Rent"}},
  };
  for (const auto& c : cases) EXPECT_EQ(apCatNorm(c.in), c.want);
}

TEST(ApCategories, ReadingFallsBackToTheDefaults) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  const auto file = dir.path() / "zuriredu" / "apcategories.json";
  EXPECT_EQ(apCatList(d), apCatDefaults());
  EXPECT_EQ(apCatDefaults().size(), 16u);
  EXPECT_EQ(apCatDefaults().back(), "Other");
  // Broken JSON, an empty list and a member that isn't text all give the defaults.
  for (std::string s : {"{broken", R"({"categories":[]})", R"({"categories":[1]})"}) {
    writeFile(file, s);
    EXPECT_EQ(apCatList(d), apCatDefaults()) << s;
  }
  // The stored list is normalised on reading, so the old name comes back as "Parts".
  writeFile(file, R"({"categories":["Rent","parts for a job"]})");
  EXPECT_EQ(apCatList(d), (std::vector<std::string>{"Rent", "Parts"}));
}

TEST(ApCategories, Adding) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  const auto file = dir.path() / "zuriredu" / "apcategories.json";

  EXPECT_EQ(apCatAdd(d, " \t ").error().message(), "Type the category's name.");
  // A refused name must not create the file.
  EXPECT_FALSE(fs::exists(file));

  // A new list keeps "Other" last; blanks are folded and trimmed.
  auto added = apCatAdd(d, "  Shop   rent \t deposit ");
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(added->size(), 17u);
  // Index 15 is where "Other" stood among the 16 defaults; the new name takes its place and
  // "Other" moves to 16.
  EXPECT_EQ((*added)[15], "Shop rent deposit");
  EXPECT_EQ(added->back(), "Other");
  EXPECT_EQ(apCatList(d), *added);

  // The same name in other letters gives the list back and writes nothing.
  auto before = fs::last_write_time(file);
  auto stamp = readFile(file);
  auto same = apCatAdd(d, "RENT");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *added);
  EXPECT_EQ(readFile(file), stamp);
  // Writing the same bytes again would pass the text comparison, so the file's time is compared
  // too.
  EXPECT_EQ(fs::last_write_time(file), before);

  // Without "Other" last, the name is appended; cut to 60 characters.
  writeFile(file, R"({"categories":["Other","Rent"]})");
  auto appended = apCatAdd(d, std::string(70, 'x'));
  ASSERT_TRUE(appended);
  EXPECT_EQ(appended->back(), std::string(60, 'x'));

  // 199 names take one more; 200 refuse.
  for (int n : {199, 200}) {
    json::Value arr = json::Value::newArray();
    for (int i = 0; i < n; ++i) arr.push("c" + std::to_string(i));
    json::Value doc = json::Value::newObject();
    doc.set("categories", arr);
    writeFile(file, json::encode(doc));
    auto r = apCatAdd(d, "New one");
    if (n == 199) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->size(), 200u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "That's a lot of categories already - use one of them.");
    }
  }

  // A file that doesn't decode is never replaced.
  writeFile(file, "{broken");
  // apCatList answers a broken file with the defaults; an add that did the same would save them
  // over the shop's own list.
  auto refused = apCatAdd(d, "Fuel 2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The bill categories file couldn't be read - nothing was changed.");
  EXPECT_EQ(readFile(file), "{broken");
}

// Programs on two computers add to one file: the file's store lock keeps every add.
TEST(ApCategories, AddsFromSeveralProcessesAreAllKept) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  constexpr int kKids = 4, kEach = 8;
  // Separate processes don't share apCatMu, so only a lock on the stored file can keep one add
  // from overwriting another.
  EXPECT_TRUE(testing::inProcesses(kKids, [&](int k) {
    for (int i = 0; i < kEach; ++i) {
      if (!apCatAdd(d, "kid " + std::to_string(k) + " no " + std::to_string(i))) return false;
    }
    return true;
  }));
  auto list = apCatList(d);
  // 16 defaults and 4 times 8 adds make 48; every name is different, so a smaller count means an
  // add was lost.
  EXPECT_EQ(list.size(), apCatDefaults().size() + kKids * kEach);
  EXPECT_EQ(list.back(), "Other");
}

TEST(ApCategories, CategoriesOfBillsFollowTheList) {
  testing::TempDir dir;
  std::vector<ApBill> bills(4);
  bills[0].category = " Snow removal ";
  bills[1].category = "fuel";
  bills[2].category = "PARTS FOR A JOB";
  bills[3].category = "snow REMOVAL";
  auto got = apCatsFor(dir.path().string(), bills);
  // Only "Snow removal" joins the 16 defaults: "fuel" is already listed, the old parts name is
  // dropped, and the last bill repeats the first in other letters. It is trimmed and goes after
  // "Other", unlike a name added by apCatAdd.
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got.back(), "Snow removal");
}

}  // namespace
}  // namespace tessary::ap
