// Survey saves against the shared case table (the phones' save runs the same table), the
// unchanged-value rule with its short-list quirk, and the openings limit.

#include "shared/survey/merge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/survey/record.h"
#include "shared/survey/testsupport.h"

namespace tessary::survey {
namespace {

using testing::enc;
using testing::parse;

// Each case runs a whole save: fsvMerge reads the stored record first, then fsvApply changes that
// record in place, so the later checks look at stored and not at merged. A case names either an
// error, which ends it there, or the wanted keys and, if need be, keys that must be absent.
TEST(SurveyMerge, CaseTable) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/surveymerge.cases.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json::Value table = parse(text.str());
  std::string actor = table.get("actor").str(), now = table.get("now").str();
  // Without this bound a table with no cases would pass, because the loop below would not run.
  ASSERT_GT(table.get("cases").size(), 10u);
  for (const auto& c : table.get("cases").array()) {
    SCOPED_TRACE(c.get("what").str());
    json::Value stored = c.get("stored");
    json::Value merged = fsvMerge(stored, c.get("incoming"), c.get("base"));
    Status s = fsvApply(stored, merged, actor, now);
    if (const json::Value* e = c.find("error")) {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), e->str());
      continue;
    }
    ASSERT_TRUE(s) << s.error().message();
    // Just the keys named in want are compared, so a difference in another key goes unnoticed
    // until the table names it.
    for (const auto& [key, want] : c.get("want").object()) {
      const json::Value* got = stored.find(key);
      ASSERT_NE(got, nullptr) << key;
      EXPECT_EQ(enc(*got), enc(want)) << key;
    }
    if (const json::Value* absent = c.find("absent")) {
      for (const auto& key : absent->array()) EXPECT_EQ(stored.find(key.str()), nullptr) << key.str();
    }
  }
}

// Both orders of a pair are checked, since the answer must not depend on which side is which. The
// pairs show the length limit: [12] has 4 bytes and equals [{}], while [123] has 5 and differs
// from [124].
TEST(SurveyMerge, UnchangedValues) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"null", "[]", true},
      {"[]", "[{}]", true},
      {"[1]", "[2]", true},  // any two lists of at most 4 bytes: kept as the phones rely on it
      {"[12]", "[{}]", true},
      {"[123]", "[124]", false},
      {"[123]", "[123]", true},
      {"[{\"b\":1,\"a\":2}]", "[{\"a\":2,\"b\":1}]", true},
      {"[\"abc\"]", "null", false},
      {"5", "\"5\"", true},
      {"true", "\"true\"", true},
      {"null", "\"\"", true},
      {"2.50", "\"2.5\"", true},
      {"\"a\"", "\"a \"", false},
      {R"({"name":"A","other":1})", R"({"name":"A","other":2})", true},
      {R"({"name":"A"})", R"({"name":"B"})", false},
      {R"({"name":""})", "\"x\"", true},  // a side that is no object counts as all empty
      {R"({"phone":"1"})", "null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fsvSame(parse(c.a), parse(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(fsvSame(parse(c.b), parse(c.a)), c.same) << c.b << " vs " << c.a;
  }
}

TEST(SurveyMerge, OpeningsLimit) {
  auto withOpenings = [](int n) {
    json::Value s = parse(R"({"id":"sv00000001","title":"x","openings":[]})");
    for (int i = 0; i < n; ++i) {
      json::Value op = json::Value::newObject();
      // Counting from 100000 keeps the ids distinct and 8 characters long for both counts used
      // here.
      op.set("id", "op" + std::to_string(100000 + i));
      s.find("openings")->push(std::move(op));
    }
    return s;
  };
  json::Value stored = parse(R"({"id":"sv00000001","title":"old","openings":[]})");
  Status s = fsvApply(stored, fsvMerge(stored, withOpenings(1001), json::Value()), "Office", "now");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), kTooManyOpenings);

  // A new record, because the failed fsvApply above may have left stored partly changed. Exactly
  // 1000 openings must still pass.
  json::Value fresh = parse(R"({"id":"sv00000001","openings":[]})");
  ASSERT_TRUE(fsvApply(fresh, withOpenings(1000), "Office", "now"));
  EXPECT_EQ(fresh.get("openings").size(), 1000u);
}

}  // namespace
}  // namespace tessary::survey
