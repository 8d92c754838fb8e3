#pragma once
// Wrong-PIN and wrong-password limits. Each attempt is counted as a failure before the secret is
// checked, under the limiter's one lock, so a burst of parallel guesses can never get more checked
// than the limit allows; the caller then says how the check went. Counts live in memory only, and
// the table is bounded: when it is full, the key whose latest failure is oldest makes room.

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/clock.h"

namespace tessary::attempts {

using Duration = std::chrono::nanoseconds;

// How one kind of key (a user name, a client address, everybody) is limited.
struct Rule {
  // Failures that lock the key out.
  int limit = 5;
  // Failures older than this stop counting; zero keeps them until a success clears the key.
  Duration window{};
  // The lock-out that failure number n (n >= limit) starts. Without it, the key stays locked until
  // enough failures have left the window.
  std::function<Duration(int n)> lockFor;
  // The count starts again from zero when a lock-out begins.
  bool restartAfterLock = false;
  // A success forgets every failure of the key; otherwise it takes back only its own attempt.
  bool successClears = true;
};

class Limiter {
 public:
  // One rule per kind of key; begin takes the keys in the same order.
  explicit Limiter(std::vector<Rule> rules, std::size_t maxKeys = 20000);

  struct Attempt {
    std::vector<std::string> keys;  // one per rule; an empty key is not counted
    TimePoint at{};
    std::vector<bool> startedLock;
  };
  // The wait left when any key is locked out; otherwise the attempt, already counted as a failure
  // for every key.
  std::expected<Attempt, Duration> begin(std::vector<std::string> keys);

  enum class Outcome {
    Wrong,    // the guess was wrong: it stays counted
    Right,    // the guess was right: each key does what its rule's successClears says
    Neither,  // nothing was guessed after all (the store couldn't be read...): taken back
  };
  void finish(const Attempt& a, Outcome o);

  // Forgets everything (tests).
  void reset();
  // Keys in the table (tests).
  std::size_t size();

 private:
  struct Entry {
    int n = 0;                    // failures that count
    std::deque<TimePoint> times;  // their times, for rules with a window
    TimePoint last{};             // the latest failure
    TimePoint until{};            // locked out before this
    TimePoint lockedBy{};         // the attempt that started the lock-out
  };
  using Key = std::pair<std::size_t, std::string>;

  void prune(const Rule& rule, Entry& e, TimePoint t);
  Duration waitOf(const Rule& rule, Entry& e, TimePoint t);
  bool idle(const Rule& rule, Entry& e, TimePoint t);
  void sweep(TimePoint t);
  void makeRoom();
  void takeBack(std::size_t kind, const std::string& key, TimePoint at, bool startedLock);

  std::vector<Rule> rules_;
  std::size_t maxKeys_;
  std::mutex mu_;
  std::map<Key, Entry> table_;
};

// An attempt that is taken back when it goes out of scope, unless the caller has said how the check
// went: for handlers with many ways out before the secret is checked.
class Held {
 public:
  Held(Limiter& lim, Limiter::Attempt a) : lim_(&lim), a_(std::move(a)) {}
  Held(Held&& o) noexcept : lim_(std::exchange(o.lim_, nullptr)), a_(std::move(o.a_)) {}
  Held& operator=(Held&&) = delete;
  ~Held() { done(Limiter::Outcome::Neither); }
  void done(Limiter::Outcome o) {
    if (lim_ != nullptr) std::exchange(lim_, nullptr)->finish(a_, o);
  }

 private:
  Limiter* lim_;
  Limiter::Attempt a_;
};

// begin, held.
std::expected<Held, Duration> hold(Limiter& lim, std::vector<std::string> keys);

}  // namespace tessary::attempts
