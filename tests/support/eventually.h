#pragma once
// Waiting for something a program does by itself: the condition is checked every 50 ms until it
// holds or the limit has passed, and once more at the end.

#include <chrono>
#include <thread>

namespace tessary::testing {

template <class F>
bool eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

}  // namespace tessary::testing
