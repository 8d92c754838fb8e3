#include "shared/core/keptrev.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessary {
namespace {

// A revision comes back as the text it was made from, whether kept as its numbers or as text,
// and is equal to that text alone, through moves either way between the two forms.
TEST(KeptRev, TextsComeBackAsGivenAndCompareExactly) {
  const std::string texts[] = {"",
                               "0-0",
                               "1797710195921892621-543",
                               "18446744073709551615-4294967294",  // the largest as numbers
                               "1-4294967295",                     // a size as big as the text marker
                               "1-18446744073709551615",
                               "18446744073709551616-1",  // past 64 bits
                               "01-2",
                               "1-02",
                               "-1",
                               "1-",
                               "1--2",
                               "abc",
                               "1797710195921892621-543x"};
  for (const auto& t : texts) {
    KeptRev rev(t);
    KeptRev::Buffer buf;
    EXPECT_EQ(rev.text(buf), t);
    EXPECT_TRUE(rev == t) << t;
    for (const auto& other : texts) {
      if (other == t) continue;
      EXPECT_FALSE(rev == other) << t << " against " << other;
    }
    KeptRev moved(std::move(rev));
    EXPECT_EQ(moved.str(), t);
    EXPECT_TRUE(rev == "") << "a moved-from revision is empty";
    for (const auto& other : texts) {
      KeptRev over(other);
      over = std::move(moved);
      EXPECT_EQ(over.str(), t) << t << " over " << other;
      moved = std::move(over);
    }
  }
  EXPECT_TRUE(KeptRev() == "");
  static_assert(sizeof(KeptRev) == 12);
}

}  // namespace
}  // namespace tessary
