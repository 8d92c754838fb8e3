#pragma once
// Route plans worked out away from the requests that ask for them. Planning waits on outside map
// services (up to 12 s a look-up when the shop's internet is down), and a browser keeps only a few
// connections per host, so a request that waited would hold up the board's polls behind it. A
// request is answered at once with the plan when one is known; otherwise the work is queued (or
// joined to the same work already waiting or running) for a small fixed number of workers.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessary::zuriredu {

class PlanQueue {
 public:
  struct Options {
    std::size_t workers = 2;                   // plans worked out at the same time
    std::size_t keep = 64;                     // finished plans kept, and plans that may wait
    std::chrono::seconds fresh{15 * 60};       // a finished plan older than this is worked out again
  };
  explicit PlanQueue(Options o);
  PlanQueue(const PlanQueue&) = delete;
  PlanQueue& operator=(const PlanQueue&) = delete;

  // The finished answer for key; nullopt while it is being worked out (work is queued unless the
  // same key already waits or runs, or the queue is full: the next ask queues it then).
  std::optional<std::string> ask(const std::string& key, std::function<std::string()> work);

  struct State;

 private:
  std::shared_ptr<State> s_;
};

// The program's queue of board route plans (lives as long as the process).
PlanQueue& routePlans();

}  // namespace tessary::zuriredu
