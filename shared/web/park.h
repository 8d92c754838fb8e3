#pragma once
// Inside the HTTP server (not for handlers): plain keep-alive connections waiting for their next
// request, spread over a few readiness waits ("sets"), each with one thread waiting on it. A
// socket stays in its set's wait, edge-triggered, from its first park until the I/O side takes it
// back, so parking again costs no system call. The set's waiter takes every connection that is
// ready at once and serves them in turn: a thread that answered a request parks its connection
// and becomes its set's waiter again, so a busy set is served without a hand-over between threads
// and no two threads queue on one wait. Should a request take long while its set has others
// parked, a watch starts another waiter for the set, so a slow handler holds up no other
// connection's request for more than a moment.

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
  size_t set = 0;  // the park's set the thread running it waits on next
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
  ~ParkSet();  // stop()
  ParkSet(const ParkSet&) = delete;
  ParkSet& operator=(const ParkSet&) = delete;

  // Before the first park: n sets, one waiter each (more would each sleep and be woken for one
  // request). One until then.
  void setMaxWaiters(size_t n);
  // Starts a thread that waits on set s, already counted as its waiter: run for a set whose
  // waiter has been out serving one request for a while, with others parked there. Without one
  // nothing is started.
  void setStarter(std::function<void(size_t s)> start);

  // The set a connection parks in.
  size_t setOf(uint64_t id) const { return id % sets_.size(); }

  enum class Parked {
    No,     // the set can't take it or is stopped: nothing changed
    Wait,   // parked, and the caller counted as the waiter of its set
    Leave,  // parked; its set has its waiter, the caller is free
    Ready,  // not parked: bytes came while it was out, the caller reads them
  };
  // Puts c (its socket fd) in its set; the caller holds c's I/O lock, under which alone it closes.
  Parked park(std::shared_ptr<ConnBase> c, int fd);
  // Counts the caller as a waiter of set s without a connection of its own.
  void join(size_t s);
  // A free thread takes up a set that has parked or ready connections and no waiter (s first):
  // true with out naming it, the caller counted as its waiter.
  bool adopt(size_t s, size_t& out);

  struct Got {
    std::shared_ptr<ConnBase> conn;  // taken out of the set with bytes (or its end) ready
  };
  // The caller, counted as a waiter of set s, waits up to d. With nothing got, it is no longer
  // one. Parked connections the set gives up on (its last waiter left, parked too long, stopped)
  // go to evicted, for their I/O side to wait on.
  Got wait(size_t s, Clock::duration d, std::vector<std::shared_ptr<ConnBase>>& evicted);
  // Takes the connection out of its set; null when it was not parked there.
  std::shared_ptr<ConnBase> remove(uint64_t id);
  // The I/O side takes the connection back: its socket leaves the wait.
  void release(uint64_t id);
  // From now on nothing parks, nothing is started and every waiter returns; the parked go to the
  // next wait's evicted.
  void stop();

 private:
  struct Entry {
    std::shared_ptr<ConnBase> conn;  // while parked
    int fd = -1;
    Clock::time_point since{};
    bool readyOut = false;  // bytes came while it was out of the set (being served)
    bool queued = false;    // ready, in the set's ready list for its next wait
  };
  struct Set {
    SpinningMutex mu;
    int ep = -1;  // the readiness wait
    size_t waiters = 0;
    std::unordered_map<uint64_t, Entry> conns;  // every socket in the wait, parked or out
    size_t parked = 0;                          // entries holding their connection
    std::deque<uint64_t> ready;                 // ready ones a wait found beside the one it took
    Clock::time_point lastSweep{};
    uint64_t taken = 0;  // connections taken out to be served
    // What the watch saw last: the set without a waiter while it had others, and taken then.
    bool seenBare = false;
    uint64_t seenTaken = 0;
    bool bareLocked() const { return waiters == 0 && (parked > 0 || !ready.empty()); }
  };
  static std::unique_ptr<Set> makeSet(int wake);
  void evictLocked(Set& s, std::vector<std::shared_ptr<ConnBase>>& out, bool all, Clock::time_point now);
  Parked waiterLocked(Set& s);
  std::shared_ptr<ConnBase> takeReadyLocked(Set& s);
  void arm();
  void watch();

  int wake_ = -1;  // eventfd in every set's wait: readable once stopped
  std::vector<std::unique_ptr<Set>> sets_;
  std::atomic<bool> stopped_{false};

  // The watch: while a set is without its waiter and has others parked, it looks every moment
  // whether the request its waiter took is still running, and starts another waiter then.
  std::function<void(size_t)> start_;
  std::mutex watchMu_;
  std::condition_variable watchCv_;
  std::atomic<bool> armed_{false};  // a set may be bare: the watch looks
  std::thread watcher_;
  std::once_flag joined_;
};

}  // namespace tessary::web
