#include "shared/core/counted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessary {
namespace {

std::atomic<int> gone{0};

struct Value : Counted<Value> {
  int n = 0;
  ~Value() { ++gone; }
};

// Holders counted through copies, moves, assignments and the step to a const holder; the value
// goes exactly when its last holder does, also when many threads take and drop it at once.
TEST(Counted, TheLastHolderLetsGoOnce) {
  gone = 0;
  {
    CountedPtr<Value> a(new Value);
    CountedPtr<Value> b = a;
    EXPECT_EQ(a->holders(), 2u);
    CountedPtr<const Value> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->holders(), 2u);
    CountedPtr<const Value> d(new Value);
    d = c;  // the other value's only holder lets it go
    EXPECT_EQ(gone.load(), 1);
    EXPECT_TRUE(d == c);
    d = nullptr;
    EXPECT_EQ(a->holders(), 2u);
  }
  EXPECT_EQ(gone.load(), 2);

  for (int round = 0; round < 50; ++round) {
    gone = 0;
    CountedPtr<const Value> shared(new Value);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([held = shared] {
        for (int i = 0; i < 1000; ++i) {
          CountedPtr<const Value> more = held;
          CountedPtr<const Value> moved = std::move(more);
        }
      });
    }
    shared = nullptr;
    for (auto& t : threads) t.join();
    EXPECT_EQ(gone.load(), 1) << round;
  }
}

}  // namespace
}  // namespace tessary
