/*
 * Checks the change log on disk from both ends: Write stores an entry as a JSON file in a month
 * folder below "changelog", and Months and List read it back. The plain tests pin the exact text
 * of moments and entries in both directions, and the fixture tests run on a temporary data folder
 * of their own. Some tests swap process-wide state (the TZ variable, the clock, the mount routing)
 * and must put it back before they end, or later tests in the same process would see it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "shared/changelog/changelog.h"
#include "shared/core/clock.h"
#include "shared/store/mount.h"
#include "tests/support/elsewherefs.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::changelog {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

// Text that does not parse is reported as a failure, but the test goes on with a default Moment,
// so an empty result is never dereferenced.
Moment at(std::string_view text) {
  auto m = parseMoment(text);
  EXPECT_TRUE(m.has_value()) << text;
  return m.value_or(Moment{});
}

using tessary::testing::readFile;

using tessary::testing::writeFile;

// GoogleTest builds a new fixture for each test, so no log entries carry over from one to the
// next. The "changelog" folder does not exist until a test writes something.
class ChangelogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running with an empty dir_, which Write
    // refuses as "no data folder".
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path().string();
  }

  // Leaves id, computer and changes empty, so that what List later returns for id and computer was
  // filled in by Write.
  Entry entry(std::string_view when, std::string target) {
    Entry e;
    e.at = at(when);
    e.who = "Ann Smith";
    e.user = "ann";
    e.program = "Tessary Zuriredu";
    e.area = "Employees";
    e.action = "changed";
    e.target = std::move(target);
    return e;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

// The stand-in for the shop database's mount, counting its writes.
class ElsewhereFS : public tessary::testing::ElsewhereFS {
 public:
  using tessary::testing::ElsewhereFS::ElsewhereFS;
  // Counts the call before passing it on, so a write that fails is counted too.
  Status WriteFile(const std::string& p, std::string_view data, bool excl) override {
    ++writes;
    return tessary::testing::ElsewhereFS::WriteFile(p, data, excl);
  }
  int writes = 0;
};

// The offset is kept beside the instant, so the original text can be rebuilt. 23:30 at -05:00 is
// 04:30 UTC on the next day, second 1717216200; the second case is half a second later at offset 0
// and must come back with "Z" and ".5", without padding zeros.
TEST(MomentTest, FormatsAndParses) {
  struct {
    const char* text;
    int64_t unixNs;
    int offset;
  } cases[] = {
      {"2024-05-31T23:30:00-05:00", 1717216200'000000000, -5 * 3600},
      {"2024-06-01T04:30:00.5Z", 1717216200'500000000, 0},
      {"1999-12-31T23:59:59.123456789+05:30", 946664999'123456789, 19800},
  };
  for (const auto& c : cases) {
    Moment m = at(c.text);
    EXPECT_EQ(m.time.time_since_epoch().count(), c.unixNs) << c.text;
    EXPECT_EQ(m.offsetSeconds, c.offset) << c.text;
    EXPECT_EQ(formatMoment(m), c.text);
  }
  // In turn: empty text, no time of day, February 30, hour 24, no zone, a decimal point without
  // digits, and an offset hour of one digit.
  for (const char* bad : {"", "2024-05-31", "2024-02-30T00:00:00Z", "2024-05-31T24:00:00Z",
                          "2024-05-31T23:30:00", "2024-05-31T23:30:00.Z", "2024-05-31T23:30:00+5:00"}) {
    EXPECT_FALSE(parseMoment(bad).has_value()) << bad;
  }
}

// Compares the whole text, so member order, indentation and escapes are all fixed. The empty user,
// computer and target leave no member behind, and neither does an empty from or to within a
// change.
TEST(EntryTest, StoredFormIsFixed) {
  Entry e;
  e.id = "1717216200000000000-0a1b2c3d";
  e.at = at("2024-05-31T23:30:00-05:00");
  e.who = "Ann <A&B>";
  e.program = "Tessary Zuriredu";
  e.area = "Pricing";
  e.action = "changed";
  e.changes = {{"parts[Bolt].price", "2.5", "3"}, {"parts[Nut]", "", "added: id: 4"}, {"x", "1", ""}};
  e.more = 2;
  const char* want = R"({
 "id": "1717216200000000000-0a1b2c3d",
 "at": "2024-05-31T23:30:00-05:00",
 "who": "Ann \u003cA\u0026B\u003e",
 "program": "Tessary Zuriredu",
 "area": "Pricing",
 "action": "changed",
 "changes": [
  {
   "field": "parts[Bolt].price",
   "from": "2.5",
   "to": "3"
  },
  {
   "field": "parts[Nut]",
   "to": "added: id: 4"
  },
  {
   "field": "x",
   "from": "1"
  }
 ],
 "more": 2
})";
  EXPECT_EQ(encodeEntry(e), want);

  auto back = decodeEntry(want);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(encodeEntry(*back), want);
  EXPECT_EQ(back->at, e.at);

  // In turn: a root that is not an object, cut-off JSON, a time that does not parse, a number
  // given as text, and changes given as an object.
  for (const char* bad : {"[]", "{", R"({"at":"yesterday"})", R"({"more":"2"})", R"({"changes":{}})"}) {
    EXPECT_FALSE(decodeEntry(bad).has_value()) << bad;
  }
}

TEST_F(ChangelogTest, WriteMonthsListRoundTrip) {
  // 23:30 on the last day of May in Chicago is already June in UTC: it stays in May.
  ASSERT_TRUE(Write(dir_, entry("2024-05-31T23:30:00-05:00", "late May")));
  // The entries are written out of time order on purpose, so the newest-first order checked below
  // cannot come from the order of writing.
  ASSERT_TRUE(Write(dir_, entry("2024-06-01T00:10:00-05:00", "early June")));
  ASSERT_TRUE(Write(dir_, entry("2024-06-15T09:00:00.25-05:00", "mid June")));
  ASSERT_TRUE(Write(dir_, entry("2024-05-02T08:00:00Z", "early May")));

  EXPECT_EQ(Months(dir_), (std::vector<std::string>{"2024-06", "2024-05"}));

  auto june = List(dir_, "");  // the newest month
  ASSERT_TRUE(june.has_value());
  ASSERT_EQ(june->size(), 2u);
  EXPECT_EQ((*june)[0].target, "mid June");
  EXPECT_EQ((*june)[1].target, "early June");

  auto may = List(dir_, "2024-05");
  ASSERT_TRUE(may.has_value());
  ASSERT_EQ(may->size(), 2u);
  const Entry& late = (*may)[0];
  EXPECT_EQ(late.target, "late May");
  EXPECT_EQ(late.at, at("2024-05-31T23:30:00-05:00"));
  EXPECT_EQ(late.who, "Ann Smith");
  EXPECT_EQ(late.user, "ann");
  EXPECT_FALSE(late.computer.empty());  // this computer's host name
  // The id starts with the entry's instant in nanoseconds since 1970, followed by eight hex
  // digits.
  EXPECT_TRUE(std::regex_match(late.id, std::regex("1717216200000000000-[0-9a-f]{8}")));
  EXPECT_EQ((*may)[1].target, "early May");

  // One file per entry, named after its id, and nothing else left in the folder.
  std::vector<std::string> names;
  for (const auto& de : fs::directory_iterator(dir_ + "/changelog/2024-05")) {
    names.push_back(de.path().filename());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> ids = {(*may)[1].id + ".json", late.id + ".json"};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(names, ids);
  // The file holds exactly the encoded entry, without even a final newline.
  EXPECT_EQ(readFile(dir_ + "/changelog/2024-05/" + late.id + ".json"), encodeEntry(late));
}

// Pins the local zone for one test.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // An unset TZ differs from an empty one, so a variable that was absent is removed again
      // instead of being set to "".
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(ChangelogTest, WriteFillsAndLimits) {
  // 04:30 UTC on June 1 is still May 31 in Chicago: the entry belongs to May.
  LocalZone zone("America/Chicago");
  // The extra 42 nanoseconds show that full precision reaches both the stored time and the id.
  FakeClock clock(TimePoint(chr::seconds(1717216200) + chr::nanoseconds(42)));
  ScopedClock scoped(clock);

  Entry e = entry("1970-01-01T00:00:00Z", "t");  // zero: now
  e.id = "caller's id";
  e.computer = "a device at 10.0.0.7 (through OFFICE)";
  // The fields run from f100 to f194. Write keeps the first 80, f100 to f179, and records the
  // other 95 - 80 = 15 in more.
  for (int i = 0; i < 95; ++i) e.changes.push_back({"f" + std::to_string(100 + i), "a", "b"});
  ASSERT_TRUE(Write(dir_, e));

  EXPECT_EQ(Months(dir_), std::vector<std::string>{"2024-05"});
  auto got = List(dir_, "2024-05");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  const Entry& g = (*got)[0];
  EXPECT_EQ(formatMoment(g.at), "2024-05-31T23:30:00.000000042-05:00");
  EXPECT_TRUE(g.id.starts_with("1717216200000000042-"));
  EXPECT_EQ(g.computer, e.computer);
  ASSERT_EQ(g.changes.size(), 80u);
  EXPECT_EQ(g.changes.back().field, "f179");
  EXPECT_EQ(g.more, 15);
  EXPECT_EQ(e.changes.size(), 95u);  // the caller's entry is untouched
}

TEST_F(ChangelogTest, WriteFailures) {
  auto st = Write("", entry("2024-05-01T00:00:00Z", "t"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "no data folder");

  // A plain file now stands where the log folder has to be, so the failure must come back in the
  // Status.
  writeFile(dir_ + "/changelog", "not a folder");
  EXPECT_FALSE(Write(dir_, entry("2024-05-01T00:00:00Z", "t")));
}

TEST_F(ChangelogTest, ListingEdges) {
  // No log at all.
  EXPECT_TRUE(Months(dir_).empty());
  auto none = List(dir_, "");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  ASSERT_TRUE(Write(dir_, entry("2024-05-03T10:00:00Z", "good")));
  const std::string may = dir_ + "/changelog/2024-05/";
  // One unreadable entry must not hide the good ones. The "{}" in notes.txt would decode as an
  // entry, so only the file's name keeps it out.
  writeFile(may + "damaged.json", "{\"at\":");
  writeFile(may + "notes.txt", "{}");
  fs::create_directories(may + "folder.json");
  // Only seven-character folder names are months.
  fs::create_directories(dir_ + "/changelog/notes");
  fs::create_directories(dir_ + "/changelog/2024-1");
  writeFile(dir_ + "/changelog/2024-07", "a file");
  EXPECT_EQ(Months(dir_), (std::vector<std::string>{"2024-05"}));

  auto got = List(dir_, "2024-05");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].target, "good");

  // Only the last element of the month is used: nothing outside the log folder is read.
  writeFile(dir_ + "/x/stray.json", encodeEntry((*got)[0]));
  writeFile(dir_ + "/stray.json", encodeEntry((*got)[0]));
  // Followed literally, the first path would reach x/stray.json and ".." the stray.json beside the
  // log, both of them readable entries. An unknown month gives an empty list, not an error.
  for (const char* month : {"2024-05/../../x", "..", "../", "2099-01"}) {
    auto r = List(dir_, month);
    ASSERT_TRUE(r.has_value()) << month;
    EXPECT_TRUE(r->empty()) << month;
  }
  // With a folder x inside the log, the same month text now finds its entry, which shows that the
  // path is reduced to "x" and not refused.
  fs::create_directories(dir_ + "/changelog/x");
  fs::copy_file(dir_ + "/x/stray.json", dir_ + "/changelog/x/e.json");
  auto x = List(dir_, "2024-05/../../x");
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->size(), 1u);
}

TEST_F(ChangelogTest, MountedDataFolder) {
  const std::string data = dir_ + "/data", backing = dir_ + "/db";
  fs::create_directories(data);
  fs::create_directories(backing);
  auto mounted = std::make_shared<ElsewhereFS>(backing);
  store::Mount(data, mounted);

  Entry e = entry("2024-05-31T23:30:00-05:00", "mounted");
  e.changes = {{"a", "1", "2"}};
  auto written = Write(data, e);
  auto got = List(data, "");
  // The routing is reset before the first ASSERT, because a failed ASSERT leaves the test at once
  // and the mount would stay in place for later tests.
  store::resetRoutingForTest();

  ASSERT_TRUE(written) << written.error().message();

  EXPECT_EQ(mounted->writes, 1);  // one whole write, as the database makes it
  EXPECT_FALSE(fs::exists(data + "/changelog"));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].changes, e.changes);
  EXPECT_TRUE(fs::exists(backing + "/changelog/2024-05/" + (*got)[0].id + ".json"));
}

}  // namespace
}  // namespace tessary::changelog
