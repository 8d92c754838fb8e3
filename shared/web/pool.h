#pragma once
// The threads that run handlers. Handlers may block (PIN delays, database calls), so the pool grows
// as needed up to its cap instead of letting one slow request stall the others; threads that stay
// idle for a while end.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessary::web {

class HandlerPool {
 public:
  explicit HandlerPool(size_t maxThreads = 4096,
                       std::chrono::milliseconds idleExit = std::chrono::seconds(30));
  ~HandlerPool();  // runs the queued tasks, then joins every thread
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  void submit(std::function<void()> task);
  size_t active() const;   // tasks running now
  size_t threads() const;  // threads alive
  size_t queued() const;
  // Waits until nothing runs or waits; false when the timeout passed first.
  bool waitIdle(std::chrono::milliseconds timeout);

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace tessary::web
