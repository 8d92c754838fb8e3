#include "shared/core/heap.h"

#include <malloc.h>

namespace tessary {

void returnFreedMemory() {
  // Fixed values: the library's own raise of the mapping threshold after a big block is freed is
  // what keeps answers' worth of memory on the heap.
  ::mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 4);
}

void trimHeap() { ::malloc_trim(0); }

}  // namespace tessary
