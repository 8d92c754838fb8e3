#include "shared/core/boxed.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

// A copy is a value of its own: changing or emptying one never shows in the other, and equality
// is by value (two empty ones are equal, an empty one never equals a set one).
TEST(Boxed, CopiesAreValuesAndCompareByValue) {
  Boxed<std::string> a = std::string("paid by check 1042");
  Boxed<std::string> b = a;
  EXPECT_EQ(a, b);
  *b = "paid by card";
  EXPECT_EQ(*a, "paid by check 1042");
  EXPECT_FALSE(a == b);
  b = std::nullopt;
  EXPECT_FALSE(b.has_value());
  EXPECT_FALSE(a == b);
  EXPECT_EQ(Boxed<std::string>(), b);
  EXPECT_TRUE(b == std::nullopt);
  a = b;
  EXPECT_FALSE(a);

  // Set over a set one, from an optional, and back out as one.
  a = std::string("first");
  a = std::string("second");
  EXPECT_EQ(*a, "second");
  Boxed<std::string> fromOpt = std::optional<std::string>("kept");
  EXPECT_EQ(fromOpt.optional(), std::optional<std::string>("kept"));
  EXPECT_EQ(Boxed<std::string>(std::optional<std::string>()).optional(), std::nullopt);
}

}  // namespace
}  // namespace tessary
