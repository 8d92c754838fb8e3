#pragma once
// Inside the HTTP server (not for handlers): plain keep-alive connections waiting for their next
// request in one shared readiness wait, and the handler threads that wait on it. A socket stays in
// the wait, edge-triggered, from its first park until the I/O side takes it back, so parking again
// costs no system call; the only waiter takes every connection that is ready at once. A thread
// that answered a request parks its connection and takes whichever parked connection is ready
// first, so a busy thread picks up the next ready request without sleeping, and a request wakes at
// most one thread rather than the one tied to its connection.

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "shared/web/request.h"

namespace tessary::web {

struct ConnBase;

// A request ready for its handler, with the connection it came on.
struct Work {
  std::shared_ptr<ConnBase> conn;
  Request req;
  bool keepAlive = false;
};

// A mutex that spins a moment before it sleeps: the set's lock is held for a few instructions by
// threads that each come by once a request, and sleeping on it costs more than the wait.
class SpinningMutex {
 public:
  SpinningMutex();
  ~SpinningMutex();
  SpinningMutex(const SpinningMutex&) = delete;
  SpinningMutex& operator=(const SpinningMutex&) = delete;
  void lock();
  void unlock();

 private:
  pthread_mutex_t m_;
};

class ParkSet {
 public:
  using Clock = std::chrono::steady_clock;

  ParkSet();
  ~ParkSet();
  ParkSet(const ParkSet&) = delete;
  ParkSet& operator=(const ParkSet&) = delete;

  // Waiters are kept to about one a CPU: more would each sleep and be woken for one request.
  void setMaxWaiters(size_t n);

  enum class Parked {
    No,     // the set can't take it or is stopped: nothing changed
    Wait,   // parked, and the caller counted as a waiter
    Leave,  // parked; enough threads wait already, the caller is free
    Ready,  // not parked: bytes came while it was out, the caller reads them
  };
  // Puts c (its socket fd) in the set; the caller holds c's I/O lock, under which alone it closes.
  Parked park(std::shared_ptr<ConnBase> c, int fd);
  // Counts the caller as a waiter without a connection of its own.
  void join();

  struct Got {
    std::shared_ptr<ConnBase> conn;  // taken out of the set with bytes (or its end) ready
    bool replace = false;            // the caller was the last waiter: start another, already counted as one
  };
  // The caller, counted as a waiter, waits up to d. With nothing got, it is no longer one.
  // Parked connections the set gives up on (the last waiter left, parked too long, stopped) go to
  // evicted, for their I/O side to wait on.
  Got wait(Clock::duration d, std::vector<std::shared_ptr<ConnBase>>& evicted);
  // Takes the connection out of the set; null when it was not parked there.
  std::shared_ptr<ConnBase> remove(uint64_t id);
  // The I/O side takes the connection back: its socket leaves the wait.
  void release(uint64_t id);
  // From now on nothing parks and every waiter returns; the parked go to the next wait's evicted.
  void stop();

 private:
  struct Entry {
    std::shared_ptr<ConnBase> conn;  // while parked
    int fd = -1;
    Clock::time_point since{};
    bool readyOut = false;  // bytes came while it was out of the set (being served)
    bool queued = false;    // ready, in the set's ready list for the next thread
  };
  void evictLocked(std::vector<std::shared_ptr<ConnBase>>& out, bool all, Clock::time_point now);
  Parked waiterLocked();
  std::shared_ptr<ConnBase> takeReadyLocked();

  SpinningMutex mu_;
  int ep_ = -1;    // the readiness wait
  int wake_ = -1;  // eventfd in it: readable once the set is stopped
  size_t waiters_ = 0;
  size_t maxWaiters_ = 4;
  std::atomic<bool> stopped_{false};
  std::unordered_map<uint64_t, Entry> conns_;  // every socket in the wait, parked or out
  size_t parked_ = 0;                          // entries holding their connection
  std::deque<uint64_t> ready_;                 // ready ones a wait found beside the waiter's own
  Clock::time_point lastSweep_{};
};

}  // namespace tessary::web
