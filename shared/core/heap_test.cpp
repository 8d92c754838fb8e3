#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "shared/core/heap.h"

namespace tessary {
namespace {

// The process's resident bytes.
long resident() {
  std::ifstream f("/proc/self/statm");
  long size = 0, rss = 0;
  f >> size >> rss;
  return rss * ::sysconf(_SC_PAGESIZE);
}

constexpr long kMB = 1 << 20;

// As the programs do before any thread starts.
const bool kHeapSetUp = (returnFreedMemory(), true);

// 32 MB in small blocks, written to, then freed below a block that stays: free memory inside the
// heap, which it keeps resident until it is trimmed. The block that stays is returned.
std::unique_ptr<char[]> freeInside() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 32 * 1024; ++i) {
    blocks.emplace_back(new char[1000]);
    std::fill_n(blocks.back().get(), 1000, 'x');
  }
  auto stays = std::make_unique<char[]>(1000);
  blocks.clear();
  return stays;
}

// Whether the resident memory falls below limit within a while.
bool fallsBelow(long limit) {
  for (int i = 0; i < 200; ++i) {
    if (resident() < limit) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Heap, FreedMemoryGoesBackAlsoWhenAskedAgainWithinTheSecond) {
  auto first = freeInside();
  long high = resident();
  trimHeap();
  ASSERT_TRUE(fallsBelow(high - 16 * kMB)) << "not trimmed";
  // Asked again at once, as the last answer of a burst does: trimmed when the second is over.
  auto second = freeInside();
  high = resident();
  trimHeap();
  EXPECT_TRUE(fallsBelow(high - 16 * kMB)) << "the last ask was dropped";
}

TEST(Heap, MemoryFreedWithoutAnAskGoesBackToo) {
  trimHeap();  // as the first big answer does
  // Freed by requests that ask for nothing, in the memory the trims gave back.
  auto kept = freeInside();
  long high = resident();
  EXPECT_TRUE(fallsBelow(high - 16 * kMB)) << "what was freed stayed";
}

TEST(Heap, WhatAThreadFreesGoesBackToo) {
  // In a process of its own, as a program starts, so that the thread has an arena of its own
  // (here the trimming thread of the tests before may have taken it). 900 KB made and freed in
  // small blocks there: less than the heap kept at an arena's top before it gave memory back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        long high = 0;
        std::thread([&] {
          std::vector<std::unique_ptr<char[]>> blocks;
          for (int i = 0; i < 900; ++i) {
            blocks.emplace_back(new char[1000]);
            std::fill_n(blocks.back().get(), 1000, 'x');
          }
          high = resident();
        }).join();
        trimHeap();
        std::_Exit(fallsBelow(high - 600 * 1024) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "the thread's freed memory stayed";
}

}  // namespace
}  // namespace tessary
