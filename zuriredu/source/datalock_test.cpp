#include "zuriredu/source/datalock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace tessary::zuriredu {
namespace {

TEST(DataLock, ReadersShareAndAChangeHoldsItAlone) {
  DataLock l;
  std::shared_lock a(l);
  std::shared_lock b(l, std::try_to_lock);
  EXPECT_TRUE(b.owns_lock()) << "two feeds run side by side";
  EXPECT_FALSE(l.try_lock()) << "no change while a feed runs";
  a.unlock();
  b.unlock();
  std::unique_lock w(l);
  EXPECT_FALSE(l.try_lock_shared()) << "no feed while a change runs";
}

// Two feeds that always overlap (each starts before the other ends) must not keep a waiting
// change out: once it waits, no new feed starts.
TEST(DataLock, OverlappingFeedsLetAWaitingChangeIn) {
  DataLock l;
  std::atomic<bool> changed{false}, trying{false};
  l.lock_shared();
  std::thread writer([&] {
    trying = true;
    std::unique_lock w(l);
    changed = true;
  });
  int handOvers = 0;
  bool holding = true;
  // Counted from the moment the change is about to wait; each hand-over gives it time to.
  while (holding && handOvers < 100000) {
    bool next = l.try_lock_shared();  // the next feed starts while this one still runs
    l.unlock_shared();
    holding = next;
    if (trying) ++handOvers;
    std::this_thread::yield();
  }
  bool starved = holding;
  if (holding) l.unlock_shared();
  writer.join();
  EXPECT_TRUE(changed);
  EXPECT_FALSE(starved) << "the change waited behind " << handOvers << " overlapping feeds";
}

}  // namespace
}  // namespace tessary::zuriredu
