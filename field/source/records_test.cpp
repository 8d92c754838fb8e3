// The small record helpers: reading fields, whole numbers, ids, the time stamp, and patching a
// key-system record so that untouched members and number texts stay exactly as they were.

#include "field/source/records.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "field/source/appstate.h"
#include "shared/core/clock.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

// Text that doesn't decode becomes a null value, so a broken literal shows up as failed field
// checks rather than a crash.
json::Value decoded(std::string_view text) {
  auto v = store::DecodeMap(text);
  return v ? *v : json::Value();
}

TEST(RecordFields, StrAndNum) {
  json::Value rec = decoded(
      R"({"t":"x","n":12.50,"i":3.0,"b":true,"f":false,"z":null,"l":[1,"a"],"o":{"k":1},)"
      R"("big":123456789012345678901,"neg":-3.7,"sp":"  42 ","half":"4.5","plus":"+7","word":"abc","e":1e3})");
  struct StrCase {
    const char* key;
    const char* want;
  };
  // The number cases guard the exact text: 12.50 keeps its last zero and 3.0 keeps its point,
  // which a trip through double would lose.
  const StrCase strs[] = {{"t", "x"},      {"n", "12.50"},      {"i", "3.0"},
                          {"b", "true"},   {"f", "false"},      {"z", ""},
                          {"missing", ""}, {"l", R"([1,"a"])"}, {"o", R"({"k":1})"}};
  for (const auto& c : strs) EXPECT_EQ(str(rec, c.key), c.want) << c.key;

  struct NumCase {
    const char* key;
    int64_t want;
  };
  // "half" is a text and gives 0, while the real number 12.50 truncates to 12. "neg" shows
  // truncation toward zero, -3.7 to -3 and not -4. "big" is above 2^63 and clamps to the maximum.
  const NumCase nums[] = {{"n", 12},   {"i", 3},
                          {"neg", -3}, {"sp", 42},
                          {"half", 0}, {"plus", 7},
                          {"word", 0}, {"b", 0},
                          {"l", 0},    {"o", 0},
                          {"z", 0},    {"missing", 0},
                          {"e", 1000}, {"big", std::numeric_limits<int64_t>::max()}};
  for (const auto& c : nums) EXPECT_EQ(num(rec[c.key]), c.want) << c.key;
}

TEST(RecordStamps, NowISOAndNewID) {
  // The fixed clock makes the stamp and the id's time part predictable; both read the default
  // clock.
  FakeClock clock(TimePoint(std::chrono::milliseconds(1741064767089)));  // 2025-03-04T05:06:07.089Z
  const Clock* old = setDefaultClock(&clock);
  EXPECT_EQ(nowISO(), "2025-03-04T05:06:07.089Z");
  std::string a = newID(), b = newID();
  EXPECT_EQ(a.substr(0, a.size() - 6), "m7u10c4x");  // 1741064767089 in base 36
  EXPECT_EQ(a.substr(0, a.size() - 6), b.substr(0, b.size() - 6));
  // Both ids share one millisecond, so only the three random bytes can tell them apart.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 6).find_first_not_of("0123456789abcdef"), std::string::npos);
  clock.advance(std::chrono::milliseconds(1));
  // The time part moves from m7u10c4x to m7u10c4y at the same length, so plain text order follows
  // time whatever the random tail is.
  EXPECT_GT(newID(), a);
  clock.set(TimePoint{});
  EXPECT_EQ(nowISO().size(), 24u);
  // The default must be put back before clock goes out of scope, or later tests would read a
  // destroyed object.
  setDefaultClock(old);
}

class PatchSystemTest : public ::testing::Test {
 protected:
  fs::path dir() const { return tmp_.path(); }
  fs::path file(const std::string& id) const { return dir() / "systems" / (id + ".json"); }
  // Binary mode keeps the line breaks as given, so comparisons of the file's bytes hold on each
  // platform.
  void write(const std::string& id, const std::string& text) {
    fs::create_directories(dir() / "systems");
    std::ofstream(file(id), std::ios::binary) << text;
  }
  tessary::testing::TempDir tmp_;
};

TEST_F(PatchSystemTest, KeepsUnknownMembersAndNumberTextsExactly) {
  write("sys-1",
        "{\n  \"zeta\": {\"deep\": [1.50, 2e2]},\n  \"price\": 1.50,\n  \"big\": 12345678901234567890,\n"
        "  \"exp\": 2e2,\n  \"name\": \"Old\"\n}\n");
  // patchSystemLocked doesn't take writeMu itself; the caller must hold it for the whole call.
  std::lock_guard lock(writeMu());
  auto done = patchSystemLocked(dir().string(), "sys-1", [](json::Value& rec) -> Status {
    rec.set("name", "New");
    return {};
  });
  ASSERT_TRUE(done) << done.error().message();
  std::string text = readFile(file("sys-1"));
  // The returned data has to be the very bytes on disk, so a caller can use it without reading the
  // file again.
  EXPECT_EQ(text, done->data);
  auto rec = decoded(text);
  std::string stamp = str(rec, "updated");
  // The file began with zeta, but is written compact with its keys sorted. The stamp is cut from
  // the result because the real clock runs here.
  EXPECT_EQ(text, R"({"big":12345678901234567890,"exp":2e2,"name":"New","price":1.50,"updated":")" + stamp +
                      R"(","zeta":{"deep":[1.50,2e2]}})");
  EXPECT_EQ(stamp.size(), 24u);
  auto again = readJSONMap((dir() / "systems" / "sys-1.json").string());
  ASSERT_TRUE(again);
  // This value is above the int64_t maximum and would lose digits as a double, so only kept text
  // can reproduce it.
  EXPECT_EQ((*again)["big"].numberText(), "12345678901234567890");
}

TEST_F(PatchSystemTest, RefusalsLeaveTheFileAsItWas) {
  const std::string original = R"({"name":"Old"})";
  write("sys-2", original);
  std::lock_guard lock(writeMu());
  struct Case {
    const char* name;
    std::string id;
    bool failChange;
    std::string error;
  };
  // The cases stop at three successive points: the id check before the store is called, the store
  // finding no record, and the change function itself.
  const Case cases[] = {
      {"short id", "ab", false, "unknown system"},
      {"id with a slash", "a/b/c", false, "unknown system"},
      {"missing record", "sys-9", false, kSystemMissing},
      {"change fails", "sys-2", true, "no thanks"},
  };
  for (const auto& c : cases) {
    bool ran = false;
    auto done = patchSystemLocked(dir().string(), c.id, [&](json::Value&) -> Status {
      ran = true;
      if (c.failChange) return fail(Error::msg("no thanks"));
      return {};
    });
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().message(), c.error) << c.name;
    // The change function may run only once a record was found, so just the last case reaches it.
    EXPECT_EQ(ran, c.failChange) << c.name;
  }
  EXPECT_EQ(readFile(file("sys-2")), original) << "no `updated` without a successful change";
  EXPECT_FALSE(fs::exists(dir() / "backups")) << "a refused change keeps no backup";
}

}  // namespace
}  // namespace tessary::field
