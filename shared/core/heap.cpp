#include "shared/core/heap.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessary {

void returnFreedMemory() {
  // Fixed values: the library's own raise of the mapping threshold after a big block is freed is
  // what keeps answers' worth of memory on the heap.
  ::mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 4);
}

void trimHeap() {
  // At most once a second: the walk over the heap costs more than an answer when polls after
  // changes come one after another, and the memory waits that long at most.
  static std::atomic<int64_t> last{0};
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  int64_t was = last.load();
  if (now - was < 1000 || !last.compare_exchange_strong(was, now)) return;
  ::malloc_trim(0);
}

}  // namespace tessary
