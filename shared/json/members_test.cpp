#include "shared/json/members.h"

#include <gtest/gtest.h>

namespace tessary::json {
namespace {

struct Rec {
  std::string name, note, city;
  bool on = false;
  std::int64_t count = 0, price = 0;
};

const Members<Rec>& recMembers() {
  static const Members<Rec> list{
      textMember("name", &Rec::name, Emit::Always), trimmedMember("city", &Rec::city),
      boolMember("on", &Rec::on),                   wholeMember("count", &Rec::count),
      centsMember("price", &Rec::price),            textMember("note", &Rec::note),
  };
  return list;
}

std::string written(const Rec& r) {
  Writer w;
  writeMembers(w, r, recMembers());
  return w.take();
}

// One list reads and writes: a record comes back as it was written, in the list's order, and
// only the members set are written (name always).
TEST(Members, WritesInListOrderAndReadsBack) {
  EXPECT_EQ(written(Rec{}), R"({"name":""})");
  Rec r{.name = "Door", .note = "n", .city = "Bern", .on = true, .count = 3, .price = 1250};
  std::string text = written(r);
  EXPECT_EQ(text, R"({"name":"Door","city":"Bern","on":true,"count":3,"price":1250,"note":"n"})");
  Rec back;
  ASSERT_TRUE(readMembers(parse(text).value(), back, recMembers()));
  EXPECT_EQ(written(back), text);
}

// Each member keeps its own rule; the first failing member is named, and every other member is
// still read, so one bad member loses nothing else.
TEST(Members, RulesAndTheFailingMemberNamed) {
  const struct {
    const char* json;
    const char* record;  // the record as read, written again
    const char* error;   // "" when it reads whole
  } cases[] = {
      {R"({"name":"a","city":"  Bern\u00a0","price":12.5})", R"({"name":"a","city":"Bern","price":13})", ""},
      {R"({"name":7,"on":true})", R"({"name":"","on":true})", R"(member "name" must be a string, not a number)"},
      {R"({"on":"true","note":"x"})", R"({"name":"","note":"x"})", R"(member "on" must be true or false, not a string)"},
      {R"({"count":2.5,"on":1,"note":"x"})", R"({"name":"","note":"x"})",
       R"(member "on" must be true or false, not a number)"},
      {R"({"count":2.5})", R"({"name":""})", R"(member "count": the number 2.5 is not a whole number)"},
      {R"({"count":"3","price":null,"Name":"x"})", R"({"name":""})", R"(member "count" must be a number, not a string)"},
      {R"({"count":1e3,"city":null})", R"({"name":"","count":1000})", ""},
  };
  for (const auto& c : cases) {
    Rec r;
    Status s = readMembers(parse(c.json).value(), r, recMembers());
    EXPECT_EQ(s ? "" : s.error().message(), c.error) << c.json;
    EXPECT_EQ(written(r), c.record) << c.json;
  }
}

TEST(Members, NamesMatchIgnoringCaseOnlyWhenAsked) {
  auto v = parse(R"({"NAME":"upper","On":true})").value();
  Rec exact, folded;
  ASSERT_TRUE(readMembers(v, exact, recMembers()));
  ASSERT_TRUE(readMembers(v, folded, recMembers(), Value::NameCase::Ignore));
  EXPECT_EQ(written(exact), R"({"name":""})");
  EXPECT_EQ(written(folded), R"({"name":"upper","on":true})");
}

struct Tokens {
  std::map<std::string, std::string> byCode;
};

bool readText(const Value& v, std::string& out) {
  if (!v.isString()) return false;
  out = v.str();
  return true;
}
void writeText(Writer& w, const std::string& t) { w.value(t); }

// Entries by key: each read on its own (one of another type is left out), written only when
// there are any.
TEST(Members, KeyedEntries) {
  const Members<Tokens> list{keyedMember("tokens", &Tokens::byCode, readText, writeText)};
  auto text = [&list](const Tokens& t) {
    Writer w;
    writeMembers(w, t, list);
    return w.take();
  };
  EXPECT_EQ(text({}), "{}");
  Tokens t;
  ASSERT_TRUE(readMembers(parse(R"({"tokens":{"qb":"a","x":1,"sage":"b"}})").value(), t, list));
  EXPECT_EQ(text(t), R"({"tokens":{"qb":"a","sage":"b"}})");
  Tokens bad;
  EXPECT_EQ(readMembers(parse(R"({"tokens":["a"]})").value(), bad, list).error().message(),
            R"(member "tokens" must be an object, not an array)");
}

// The single readers beside memberText.
TEST(Members, TrimmedAndShownMembers) {
  auto v = parse(R"({"s":" a b\u00a0","n":12.50,"t":true,"f":false,"o":{},"z":null})").value();
  const struct {
    const char* key;
    const char* trimmed;
    const char* shown;
  } cases[] = {
      {"s", "a b", " a b\u00a0"}, {"n", "", "12.50"}, {"t", "", "true"}, {"f", "", ""},
      {"o", "", ""},               {"z", "", ""},      {"missing", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.memberTrimmed(c.key), c.trimmed) << c.key;
    EXPECT_EQ(v.memberShown(c.key), c.shown) << c.key;
  }
  EXPECT_EQ(v.memberShown("N", Value::NameCase::Ignore), "12.50");
  auto w = parse(R"({"s":"26-1","n":12,"h":2.5,"u":3.5,"t":true,"o":{}})").value();
  for (auto [key, want] : {std::pair{"s", "26-1"}, {"n", "12"}, {"h", "2"}, {"u", "4"}, {"t", ""}, {"o", ""}, {"x", ""}})
    EXPECT_EQ(w.memberTextOrWhole(key), want) << key;
}

}  // namespace
}  // namespace tessary::json
