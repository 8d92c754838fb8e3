/*
 * Exercises the JSON Value type through number formatting, number parsing, conversion to integers,
 * doubles and cents, and object access. Numbers are checked as decimal text as well as by value,
 * since a Value keeps the text it was given and compares by it. Conversions return a result that
 * is tested before it is read, and the failing inputs sit beside the passing ones so that each
 * range limit is pinned from both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "shared/json/json.h"

namespace tessary::json {
namespace {

// Dereferences unchecked, so the text must be a valid JSON number; refused texts go to
// Value::number directly.
Value num(std::string_view text) { return *Value::number(text); }

TEST(Value, DoubleTextIsShortestJavaScriptForm) {
  const struct {
    double in;
    const char* want;
  } cases[] = {
      {0.1, "0.1"},
      {100, "100"},
      {123456789, "123456789"},
      {-0.0, "-0"},
      {0, "0"},
      {1e20, "100000000000000000000"},
      {std::ldexp(1.0, 60), "1152921504606847000"},  // shortest digits, not all 19 exact ones
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-9, "-1.5e-9"},
      {1.5e-10, "1.5e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  // Both routes to text must agree. The table straddles the switches to exponent form: 1e20 is
  // written out but 1e21 is not, and 0.000001 is but 1e-7 is not.
  for (const auto& c : cases) {
    EXPECT_EQ(formatDouble(c.in), c.want) << c.want;
    EXPECT_EQ(Value(c.in).numberText(), c.want) << c.want;
  }
  // No JSON form: null.
  EXPECT_TRUE(Value(std::nan("")).isNull());
  EXPECT_TRUE(Value(-std::numeric_limits<double>::infinity()).isNull());
}

TEST(Value, IntegersKeepExactText) {
  // Through a double these two limits would print as -9223372036854776000 and
  // 18446744073709552000.
  EXPECT_EQ(Value(std::numeric_limits<std::int64_t>::min()).numberText(), "-9223372036854775808");
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).numberText(), "18446744073709551615");
  EXPECT_EQ(Value(0).numberText(), "0");
}

TEST(Value, NumberTextIsValidated) {
  // Only the syntax counts here: the last text exceeds int64 and is still accepted, as range is
  // left to the conversions.
  for (const char* ok : {"0", "-0", "1.50", "1e3", "1E+3", "2e-2", "12345678901234567890"}) {
    EXPECT_TRUE(Value::number(ok).has_value()) << ok;
  }
  // The whole text must match, so a space at either end is refused rather than trimmed.
  for (const char* bad : {"", "-", "01", "1.", ".5", "+1", "1e", "1e+", "NaN", "0x10", " 1", "1 "}) {
    EXPECT_FALSE(Value::number(bad).has_value()) << bad;
  }
}

TEST(Value, AsIntAcceptsOnlyIntegralValuesThatFit) {
  const struct {
    const char* text;
    std::int64_t want;
  } good[] = {
      {"42", 42},
      {"-0", 0},
      {"2.0", 2},
      {"1e3", 1000},
      {"1.5e1", 15},
      {"12000e-3", 12},
      {"0.0e999999999999999999999", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : good) {
    auto r = num(c.text).asInt();
    // ASSERT leaves the test on failure, so the dereference below never meets an empty result.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.text;
  }
  for (const char* bad :
       {"2.5", "1e-1", "9223372036854775808", "-9223372036854775809", "1e19", "1e999999999999999"}) {
    EXPECT_FALSE(num(bad).asInt().has_value()) << bad;
  }
  EXPECT_EQ(num("2.5").asInt().error().message(), "the number 2.5 is not a whole number");
  EXPECT_EQ(Value("7").asInt().error().message(), "expected a number, found a string");
}

TEST(Value, AsDouble) {
  EXPECT_EQ(*num("1.50").asDouble(), 1.5);
  // Holds for -0.0 as well, since the two zeros compare equal.
  EXPECT_EQ(*num("-1e-400").asDouble(), 0.0);  // underflow reads as zero
  EXPECT_FALSE(num("1e400").asDouble().has_value());
}

TEST(Value, AsCentsRoundsTheDecimalTextHalfAwayFromZero) {
  const struct {
    const char* dollars;
    std::int64_t cents;
  } cases[] = {
      {"0.285", 29},   // 28.499999... as a double
      {"1.005", 101},  // 100.49999... as a double
      {"-12.125", -1213},
      {"0.004", 0},
      {"0.005", 1},
      {"-0.005", -1},
      {"0.0049999", 0},
      {"12", 1200},
      {"12.50", 1250},
      {"1e2", 10000},
      {"1.2345e2", 12345},
      {"-0", 0},
      {"92233720368547758.07", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    auto r = num(c.dollars).dollarsAsCents();
    ASSERT_TRUE(r.has_value()) << c.dollars << ": " << r.error().message();
    EXPECT_EQ(*r, c.cents) << c.dollars;
  }
  // 9223372036854775807.5 cents rounds up to one more than int64 holds, while .07 above lands
  // exactly on the maximum.
  EXPECT_FALSE(num("92233720368547758.075").dollarsAsCents().has_value());  // rounds past the range
  EXPECT_FALSE(num("1e30").dollarsAsCents().has_value());
  EXPECT_EQ(*dollarTextAsCents("19.999"), 2000);
  EXPECT_FALSE(dollarTextAsCents("12,50").has_value());
}

TEST(Value, MemberAccess) {
  Value v = Value::newObject();
  v.set("b", 1);
  v.set("a", "x");
  v.set("b", true);  // replaces
  // set hands back the stored member, so the push lands in v's own array.
  v.set("list", Value::newArray()).push(nullptr);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_TRUE(v["b"].asBool());
  EXPECT_EQ(v["a"].str(), "x");
  EXPECT_TRUE(v["missing"].isNull());
  EXPECT_TRUE(v["a"]["deeper"].isNull());  // lookups on non-objects are harmless
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_TRUE(v["list"].at(0).isNull());
  // An index past the end reads as null just like the stored null; the comparison with parsed text
  // below proves the push.
  EXPECT_TRUE(v["list"].at(5).isNull());
  EXPECT_TRUE(v.erase("a"));
  // Two, not three: looking up "missing" added no member.
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v, *parse(R"({"b":true,"list":[null]})"));
  EXPECT_NE(Value(1), num("1.0"));  // numbers compare by text
}

}  // namespace
}  // namespace tessary::json
