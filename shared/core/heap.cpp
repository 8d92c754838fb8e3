#include "shared/core/heap.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tessary {

void returnFreedMemory() {
  // Fixed values: the library's own raise of the mapping threshold after a big block is freed is
  // what keeps answers' worth of memory on the heap.
  ::mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  // A trim gives back the free memory at the top of the main heap only: a thread arena gives
  // back its top itself when it passes this, so this much stays resident per arena at most.
  ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // Two arenas: one would keep the least, but the serving threads then wait on its lock (10-20%
  // more CPU per small poll with eight clients).
  ::mallopt(M_ARENA_MAX, 2);
}

namespace {

using Clock = std::chrono::steady_clock;

// The process's resident memory that isn't mapped from files (the heap and the stacks).
long residentAnon() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long size = 0, resident = 0, shared = 0;
  int got = std::fscanf(f, "%ld %ld %ld", &size, &resident, &shared);
  std::fclose(f);
  return got == 3 ? (resident - shared) * ::sysconf(_SC_PAGESIZE) : 0;
}

// One thread does the trims: the walk over the heap costs more than an answer when polls after
// changes come one after another, so it runs at most once a second; a trim asked for within that
// second runs when it is over, so that the memory of the last answers of a burst goes back too.
// Requests that free as they go (saves, small answers) ask for nothing, but they write again into
// the free memory a trim gave back: once a second the thread also trims when the resident heap
// has grown by a megabyte since the last trim left it.
struct Trimmer {
  static constexpr long kGrowth = 1 << 20;

  std::mutex mu;
  std::condition_variable cv;
  bool asked = false;
  Clock::time_point last{};
  long left = 0;  // the resident heap after the last trim

  void ask() {
    {
      std::lock_guard g(mu);
      if (asked) return;
      asked = true;
    }
    cv.notify_one();
  }

  [[noreturn]] void run() {
    std::unique_lock l(mu);
    for (;;) {
      if (!cv.wait_for(l, std::chrono::seconds(1), [&] { return asked; }) && residentAnon() < left + kGrowth)
        continue;
      Clock::time_point due = last + std::chrono::seconds(1);
      if (Clock::now() < due) {
        l.unlock();
        std::this_thread::sleep_until(due);
        l.lock();
      }
      asked = false;  // what is freed from here on asks again
      l.unlock();
      ::malloc_trim(0);
      long now = residentAnon();
      l.lock();
      last = Clock::now();
      left = now;
    }
  }
};

}  // namespace

void trimHeap() {
  static Trimmer* t = [] {
    auto* made = new Trimmer;  // used until the process ends
    std::thread([made] { made->run(); }).detach();
    return made;
  }();
  t->ask();
}

}  // namespace tessary
