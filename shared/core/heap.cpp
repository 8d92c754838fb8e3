#include "shared/core/heap.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessary {

void returnFreedMemory() {
  // Fixed values: the library's own raise of the mapping threshold after a big block is freed is
  // what keeps answers' worth of memory on the heap.
  ::mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 4);
}

namespace {

using Clock = std::chrono::steady_clock;

// One thread does the trims: the walk over the heap costs more than an answer when polls after
// changes come one after another, so it runs at most once a second; a trim asked for within that
// second runs when it is over, so that the memory of the last answers of a burst goes back too.
struct Trimmer {
  std::mutex mu;
  std::condition_variable cv;
  bool asked = false;
  Clock::time_point last{};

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
      cv.wait(l, [&] { return asked; });
      Clock::time_point due = last + std::chrono::seconds(1);
      if (Clock::now() < due) {
        l.unlock();
        std::this_thread::sleep_until(due);
        l.lock();
      }
      asked = false;  // what is freed from here on asks again
      l.unlock();
      ::malloc_trim(0);
      l.lock();
      last = Clock::now();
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
