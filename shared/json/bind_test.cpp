/*
 * Checks member lookup and both styles of member reading on small parsed objects. The lookup cases
 * come first, since both styles depend on them, then the lenient readers, which answer with empty
 * or false, and last the strict getters, whose exact messages are compared.
 */
#include <gtest/gtest.h>

#include "shared/json/json.h"

namespace tessary::json {
namespace {

TEST(Bind, FindIgnoresLetterCaseButPrefersAnExactMatch) {
  // Keys are held in byte order, so "NAME" comes before "Name": 'A' is 0x41 and 'a' is 0x61.
  auto body = parse(R"({"NAME":"upper","Name":"exact","ÉTÉ":1,"straSSe":2})");
  ASSERT_TRUE(body.has_value());
  const struct {
    const char* name;
    const char* want;  // the member's encoded value, or "" when none matches
  } cases[] = {
      {"Name", R"("exact")"},
      {"NAME", R"("upper")"},
      {"name", R"("upper")"},  // no exact match: the first folded match in byte order
      {"été", "1"},            // folding is not limited to ASCII
      {"strasse", "2"},
      {"straße", ""},  // simple folding only: ß does not become ss
      {"nam", ""},
  };
  for (const auto& c : cases) {
    const Value* v = findCI(*body, c.name);
    // Comparing encoded text lets strings and numbers share one table; no encoded value is empty,
    // so "" can stand for no match.
    EXPECT_EQ(v ? encode(*v) : "", c.want) << c.name;
  }
  EXPECT_EQ(findCI(Value("not an object"), "x"), nullptr);
}

// Each accessor takes its own type only; letter case is ignored only when asked.
TEST(Bind, TypedMemberReading) {
  // 12.50 keeps its last zero because memberNumber returns the text as written. "Up" and "up" are
  // both present to show that an exact match wins even when case is ignored.
  auto v = parse(R"({"s":"text","n":12.50,"b":true,"f":false,"z":null,
                    "Up":"case","up":"exact","UP2":7,"l":[1],"o":{}})")
               .value();
  using C = Value::NameCase;
  struct Case {
    const char* key;
    C c;
    std::string text, number;
    bool flag;
  };
  const Case cases[] = {
      {"s", C::Exact, "text", "", false},    {"n", C::Exact, "", "12.50", false},
      {"b", C::Exact, "", "", true},         {"f", C::Exact, "", "", false},
      {"z", C::Exact, "", "", false},        {"l", C::Exact, "", "", false},
      {"o", C::Exact, "", "", false},        {"missing", C::Exact, "", "", false},
      {"S", C::Exact, "", "", false},        {"S", C::Ignore, "text", "", false},
      {"up", C::Ignore, "exact", "", false}, {"Up", C::Exact, "case", "", false},
      {"up2", C::Exact, "", "", false},      {"up2", C::Ignore, "", "7", false},
      {"B", C::Ignore, "", "", true},
  };
  for (const auto& c : cases) {
    // All three readers run on every row, so a row also proves that the readers for other types
    // stay empty or false.
    EXPECT_EQ(v.memberText(c.key, c.c), c.text) << c.key;
    EXPECT_EQ(v.memberNumber(c.key, c.c), c.number) << c.key;
    EXPECT_EQ(v.memberBool(c.key, c.c), c.flag) << c.key;
  }
  EXPECT_EQ(Value("s").memberText("s"), "");  // not an object
  EXPECT_EQ(Value::newArray().memberText("0", C::Ignore), "");
}

TEST(Bind, TypedGetters) {
  auto body =
      parse(R"({"Title":"Door","qty":3,"half":2.5,"price":19.995,"paid":true,"note":null,"extra":[1]})");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*getString(*body, "title"), "Door");
  EXPECT_EQ(*getInt(*body, "QTY"), 3);
  EXPECT_EQ(*getDouble(*body, "half"), 2.5);
  // 19.995 dollars is 1999.5 cents, which is expected to round up to 2000.
  EXPECT_EQ(*getDollarsAsCents(*body, "price"), 2000);
  EXPECT_TRUE(*getBool(*body, "paid"));
  // Absent and null members.
  EXPECT_EQ(*optString(*body, "note"), std::nullopt);
  // The outer result is a success and only the optional is empty; the getter on the next line
  // turns the same emptiness into an error.
  EXPECT_EQ(*optInt(*body, "missing"), std::nullopt);
  EXPECT_EQ(getString(*body, "note").error().message(), "member \"note\" is missing");
  // Type mismatches and failed conversions name the member.
  const struct {
    Result<std::string> (*fn)(const Value&, std::string_view);
    const char* name;
    const char* message;
  } strCases[] = {
      {getString, "qty", "member \"qty\" must be a string, not a number"},
      {getString, "extra", "member \"extra\" must be a string, not an array"},
  };
  for (const auto& c : strCases) EXPECT_EQ(c.fn(*body, c.name).error().message(), c.message);
  // The member has the right type but the wrong value, so the message has a colon and a cause; the
  // title below has the wrong type and gets the "must be" form.
  EXPECT_EQ(getInt(*body, "half").error().message(), "member \"half\": the number 2.5 is not a whole number");
  EXPECT_EQ(getInt(*body, "title").error().message(), "member \"title\" must be a number, not a string");
  EXPECT_EQ(optBool(*body, "qty").error().message(), "member \"qty\" must be true or false, not a number");
}

}  // namespace
}  // namespace tessary::json
