#include "shared/core/smalltext.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tessary {
namespace {

// Texts of every length around what fits in place come back as they went in, through copies,
// moves and assignments either way between in place and on the heap.
TEST(SmallText, EveryLengthKeptThroughCopiesAndMoves) {
  std::vector<std::string> texts;
  for (size_t n : {0, 1, 14, 15, 16, 17, 31, 32, 33, 100}) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    SmallText<16> a(t);
    EXPECT_EQ(a.view(), t) << t.size();
    SmallText<16> copy(a), moved(std::move(copy));
    EXPECT_EQ(moved.view(), t) << t.size();
    EXPECT_TRUE(copy.empty()) << "a moved-from text is empty";
    for (const auto& other : texts) {
      SmallText<16> b(other), c(other);
      b = a;
      c = std::move(moved);
      EXPECT_EQ(b.view(), t) << t.size() << " over " << other.size();
      EXPECT_EQ(c.view(), t) << t.size() << " over " << other.size();
      moved = std::move(c);
    }
    SmallText<32> wide(t);
    EXPECT_TRUE(wide == t) << t.size();
  }
  static_assert(sizeof(SmallText<16>) == 16 && sizeof(SmallText<32>) == 32);
}

}  // namespace
}  // namespace tessary
