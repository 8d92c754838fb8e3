// The survey record's value rules: text forms, the cleaning of opening fields, hardware lines and
// lock lists, the stored form, and new ids.

#include "shared/survey/record.h"

#include <gtest/gtest.h>

#include <set>

#include "shared/core/random.h"
#include "shared/survey/testsupport.h"

namespace tessary::survey {
namespace {

using testing::enc;
using testing::parse;

// A string passes through untrimmed while null becomes empty, and numbers print as plain decimals:
// 2.0 loses its fraction and 1e21 is written out in full digits. In the list case the inner object
// comes back with its keys sorted and "<" left as it is.
TEST(SurveyRecord, TextForm) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {R"("x ")", "x "}, {"true", "true"}, {"false", "false"}, {"null", ""}, {"2", "2"}, {"2.0", "2"},
      {"0.5", "0.5"}, {"1e21", "1000000000000000000000"}, {"-1.25", "-1.25"}, {"[1, {\"b\":1,\"a\":\"<\"}]", "[1,{\"a\":\"<\",\"b\":1}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(fsvStr(parse(c.json)), c.want) << c.json;
  json::Value obj = parse(R"({"a": 5})");
  // The pointer form answers "" for an absent member and for a null object alike, so the result of
  // a find can be passed straight in.
  EXPECT_EQ(fsvStr(&obj, "a"), "5");
  EXPECT_EQ(fsvStr(&obj, "missing"), "");
  EXPECT_EQ(fsvStr(nullptr, "a"), "");
}

TEST(SurveyRecord, HardwareLines) {
  struct Case {
    const char* what;
    std::string in, want;
  } cases[] = {
      {"quantities raised, rounded half away from zero, capped; text counts as none",
       R"([{"text":"a","qty":0.4},{"text":"b","qty":2.5},{"text":"c","qty":1000},{"text":"d","qty":"2"},{"text":"e"}])",
       R"([{"qty":1,"text":"a"},{"qty":3,"text":"b"},{"qty":999,"text":"c"},{"qty":1,"text":"d"},{"qty":1,"text":"e"}])"},
      {"prices below 0, from 1,000,000,000 or as text are left out; others rounded",
       R"([{"text":"a","price":-1},{"text":"b","price":1000000000},{"text":"c","price":"5"},{"text":"d","price":250.5},{"text":"e","price":999999999.4}])",
       R"([{"qty":1,"text":"a"},{"qty":1,"text":"b"},{"qty":1,"text":"c"},{"price":251,"qty":1,"text":"d"},{"price":999999999,"qty":1,"text":"e"}])"},
      {"blank text and non-objects dropped, number kept only when not empty, texts trimmed and cut",
       R"([{"text":"   "},7,{"text":" x ","no":"  "},{"text":"y","no":" P-1 "}])",
       R"([{"qty":1,"text":"x"},{"no":"P-1","qty":1,"text":"y"}])"},
      {"not a list", R"({"text":"a"})", "[]"},
  };
  // A quantity of 0.4 rounds to 0 and is raised to 1, 2.5 goes to 3, and 1000 stops at 999. A
  // price of 999999999.4 is still under the limit and rounds down to 999999999.
  for (const auto& c : cases) EXPECT_EQ(enc(svPartsClean(parse(c.in))), c.want) << c.what;

  // 60 lines give the first 50; a blank line among them doesn't count.
  json::Value many = json::Value::newArray();
  many.push(parse(R"({"text":" "})"));
  for (int i = 0; i < 60; ++i) many.push(parse("{\"text\":\"l" + std::to_string(i) + "\"}"));
  json::Value kept = svPartsClean(many);
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.at(0).get("text").str(), "l0");
  // With the blank line at the front, counting it would end the list at l48 instead.
  EXPECT_EQ(kept.at(49).get("text").str(), "l49");
  // Trimming comes before cutting: cut first, the leading space would use up one place and leave
  // 199 characters.
  EXPECT_EQ(clip(" " + std::string(201, 'x'), 200), std::string(200, 'x'));
}

TEST(SurveyRecord, LockLists) {
  // A lock without fields still counts as a lock, while entries that aren't objects drop out.
  EXPECT_EQ(enc(svLocksClean(parse(R"([{}])"))), "[{}]");
  EXPECT_EQ(enc(svLocksClean(parse(R"([5,"x"])"))), "[]");
  // The empty finish and the key that is no lock field go, the type is trimmed, and the number
  // 2.75 turns into text.
  EXPECT_EQ(enc(svLocksClean(parse(R"([{"lockType":" Mortise ","finish":"","other":"x","backset":2.75}])"))),
            R"([{"backset":"2.75","lockType":"Mortise"}])");
  json::Value eleven = json::Value::newArray();
  for (int i = 0; i < 11; ++i) eleven.push(json::Value::newObject());
  EXPECT_EQ(svLocksClean(eleven).size(), 10u);
}

TEST(SurveyRecord, OpeningFieldValues) {
  std::string n3500(3500, 'n');
  struct Case {
    std::string key, in;
    std::optional<std::string> want;  // nullopt: the key is left out
  } cases[] = {
      {"codeMeets", "true", "true"},
      {"addParts", "false", "false"},  // a boolean stays a boolean whatever the key
      {"door", "12", R"("12")"},
      {"door", "null", R"("")"},
      {"door", "\" " + std::string(250, 'd') + "\"", "\"" + std::string(200, 'd') + "\""},
      {"notes", "\"" + n3500 + "\"", "\"" + n3500.substr(0, 3000) + "\""},
      {"lockNotes", "\"" + n3500 + "\"", "\"" + n3500.substr(0, 2000) + "\""},
      {"newHardware", "\"" + n3500 + "\"", "\"" + n3500.substr(0, 2000) + "\""},
      {"extraLocks", "[{}]", "[{}]"},
      {"extraLocks", R"([5,"x"])", std::nullopt},
      {"labor", R"([{"text":""}])", std::nullopt},
      {"hinges", R"(["a"])", R"("[\"a\"]")"},
  };
  for (const auto& c : cases) {
    // Null for a text field stores "", which empties it, but a list that cleans down to nothing
    // gives no value at all. A list sent for a plain text field such as hinges is kept as its JSON
    // text.
    auto got = cleanOpeningValue(c.key, parse(c.in));
    // A mismatch has to end the test here, since both values are dereferenced next. The input is
    // cut to 40 characters to keep the 3500-character cases out of the message.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.key << " " << c.in.substr(0, 40);
    if (got) {
      EXPECT_EQ(enc(*got), *c.want) << c.key << " " << c.in.substr(0, 40);
    }
  }
  // Characters are code points: 200 of them, not 200 bytes.
  std::string accents;
  for (int i = 0; i < 201; ++i) accents += "\xC3\xA9";
  // Each of the 201 characters takes two bytes, so the 200 kept make 400 bytes.
  EXPECT_EQ(cleanOpeningValue("door", json::Value(accents))->str().size(), 400u);
  // The set drops repeats, so equal sizes mean that no field is listed twice.
  EXPECT_EQ(fsvOpeningFields.size(), std::set<std::string_view>(fsvOpeningFields.begin(), fsvOpeningFields.end()).size());
}

TEST(SurveyRecord, StoredForm) {
  auto bytes = fsvEncode(parse(R"({"z":1,"a":"<b>&","m":[{"y":1,"x":2}]})"));
  ASSERT_TRUE(bytes);
  // Keys are sorted at both levels and the markup characters stay unescaped.
  EXPECT_EQ(*bytes, R"({"a":"<b>&","m":[{"x":2,"y":1}],"z":1})");
  // Valid JSON that isn't an object gets the same sentence as broken text.
  for (std::string_view bad : {"null", "[]", "\"x\"", "{"}) {
    auto v = fsvDecode(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().message(), "the survey file could not be read");
  }
  EXPECT_TRUE(fsvDecode(R"({"id":"abcdef"})"));
}

TEST(SurveyRecord, Ids) {
  for (std::string_view ok : std::initializer_list<std::string_view>{
           "abcdef", "a1b2c3d4e5", "0123456789012345678901234567890123456789"}) {
    EXPECT_TRUE(fieldID(ok)) << ok;
  }
  // The first and last entries sit just outside the allowed length, at 5 and 41 characters; 6 and
  // 40 pass above.
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "abcde", "Abcdef", "abc-def", "abc def", "../abcdef", "01234567890123456789012345678901234567890"}) {
    EXPECT_FALSE(fieldID(bad)) << bad;
  }
  // Key system ids follow looser rules than survey ids: capitals, underscores and hyphens are
  // allowed.
  EXPECT_TRUE(fsvSysID("SYS_1-a"));
  EXPECT_FALSE(fsvSysID("ab"));
  EXPECT_FALSE(fsvSysID("bad id!"));

  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = fsvNewID();
    EXPECT_EQ(id.size(), 14u);
    EXPECT_TRUE(fieldID(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Every character can come up: bytes 0..255 in turn cover all 36 (the rejected top bytes aside).
  crypto::FakeRandom fake(0);
  crypto::ScopedRandomSource use(fake);
  std::set<char> chars;
  // Twenty ids of 14 characters give 280 characters to collect from.
  for (int i = 0; i < 20; ++i) {
    for (char c : fsvNewID()) chars.insert(c);
  }
  EXPECT_EQ(chars.size(), 36u);
}

}  // namespace
}  // namespace tessary::survey
