/*
 * Checks the stored form of records at three levels: the encoded text alone, the clock text, and
 * the files that the put and write calls leave on disk. The encoding and clock tests need no
 * folder. The disk test runs in a temporary folder and reads each file back as bytes, mostly
 * comparing it with qEncode of the same value, so it relies on the encoding cases to pin the text
 * itself. Its steps build on one another: each put starts from the record left by the one before.
 */
#include "shared/records/recordfile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/core/timefmt.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::records {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

TEST(QFile, EncodesTheOneFileForm) {
  struct Case {
    const char* name;
    json::Value in;
    const char* want;
  } cases[] = {
      {"members sorted by bytes, two-blank indent", parsed(R"({"b":1,"B":2,"a":{"z":[1,2],"e":{},"l":[]}})"),
       "{\n  \"B\": 2,\n  \"a\": {\n    \"e\": {},\n    \"l\": [],\n    \"z\": [\n      1,\n      2\n    ]\n "
       " },\n"
       "  \"b\": 1\n}"},
      {"html and line separators escaped", json::Value("a<b>&c\u2028d\u2029"),
       R"("a\u003cb\u003e\u0026c\u2028d\u2029")"},
      {"numbers in their shortest form",
       parsed(R"([1.50, 2.0, 1e3, 0.0000005, 12345678901234567, 1e21, -0.25])"),
       "[\n  1.5,\n  2,\n  1000,\n  5e-7,\n  12345678901234567,\n  1e+21,\n  -0.25\n]"},
      {"computed numbers", json::Value(json::Array{0.1 + 0.2, 0.0825, 3.0}),
       "[\n  0.30000000000000004,\n  0.0825,\n  3\n]"},
      {"empty containers stay on one line", parsed("{}"), "{}"},
      {"declared order kept from raw text", json::Value::raw(R"({"z":"<x>","a":[1.50,{"k":true}],"m":null})"),
       "{\n  \"z\": \"\\u003cx\\u003e\",\n  \"a\": [\n    1.5,\n    {\n      \"k\": true\n    }\n  ],\n  "
       "\"m\": null\n}"},
      {"raw nested in a map", json::Value(json::Object{{"r", json::Value::raw(R"({"b":[],"a":"x"})")}}),
       "{\n  \"r\": {\n    \"b\": [],\n    \"a\": \"x\"\n  }\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(qEncode(c.in), c.want) << c.name;

  // A fixed-member record written with qWriter comes out the same through raw.
  auto w = qWriter();
  // The writer's text is already indented, so equality also shows that laying it out a second time
  // changes nothing.
  w.beginObject().member("id", "Q-1").member("qty", 2.5).key("lines").beginArray().endArray().endObject();
  EXPECT_EQ(qEncode(json::Value::raw(w.str())), w.str());
}

// Digits past the millisecond are cut, not rounded: 23:59:59.9999 on the last day of 1999 stays
// .999 and doesn't roll over into 2000. Missing digits are filled with zeros, so the length holds.
TEST(QFile, ClockIsAlways24Characters) {
  const char* moments[] = {"2025-03-04T15:06:07.089Z", "2025-03-04T15:06:07Z",
                           "2026-01-01T00:00:00.000000001Z", "1999-12-31T23:59:59.9999Z",
                           "2030-07-09T01:02:03.100Z"};
  const char* want[] = {"2025-03-04T15:06:07.089Z", "2025-03-04T15:06:07.000Z", "2026-01-01T00:00:00.000Z",
                        "1999-12-31T23:59:59.999Z", "2030-07-09T01:02:03.100Z"};
  for (std::size_t i = 0; i < std::size(moments); ++i) {
    // Declared before scoped, so it is destroyed after it and outlives its use as the process
    // clock.
    FakeClock clock(timefmt::parseRfc3339(moments[i]).value());
    ScopedClock scoped(clock);
    std::string now = qNow();
    EXPECT_EQ(now.size(), 24u) << moments[i];
    EXPECT_EQ(now, want[i]);
  }
}

class QFileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    // A fatal failure in SetUp keeps the test body from running, so nothing is written under an
    // empty path.
    ASSERT_FALSE(dir_.empty());
  }
  // Binary mode keeps line breaks as stored. A missing file reads as an empty string, which fails
  // the comparisons below.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  tessary::testing::TempDir tmp_;
  fs::path dir_;
};

TEST_F(QFileDisk, PutMakesTheFolderAndIgnoresRevisionsWhileQWriteNeedsItsFolder) {
  std::string data = dir_.string();
  json::Value rec = parsed(R"({"id":"Q-25-1000","n":1})");
  ASSERT_TRUE(qPut(data, store::Quotes, "Q-25-1000", rec));
  EXPECT_EQ(slurp(dir_ / "zuriredu/quotes/Q-25-1000.json"), qEncode(rec));
  // A second writer with no revision test always lands.
  rec.set("n", 2);
  ASSERT_TRUE(qPut(data, store::Quotes, "Q-25-1000", rec));
  EXPECT_EQ(slurp(dir_ / "zuriredu/quotes/Q-25-1000.json"), qEncode(rec));

  // The revision form refuses a stale revision and writes nothing.
  std::string rev = store::RevOf(data, store::Quotes, "Q-25-1000");
  ASSERT_TRUE(qPutIf(data, store::Quotes, "Q-25-1000", parsed(R"({"n":3})"), rev));
  // rev was current for the put just before, which changed the stored revision, so using it a
  // second time must conflict.
  auto stale = qPutIf(data, store::Quotes, "Q-25-1000", parsed(R"({"n":4})"), rev);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().is(ErrConflict));
  EXPECT_EQ(slurp(dir_ / "zuriredu/quotes/Q-25-1000.json"), "{\n  \"n\": 3\n}");

  EXPECT_FALSE(qWrite((dir_ / "missing/types.json").string(), rec));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  ASSERT_TRUE(qWrite((dir_ / "types.json").string(), rec));
  EXPECT_EQ(slurp(dir_ / "types.json"), qEncode(rec));
}

}  // namespace
}  // namespace tessary::records
