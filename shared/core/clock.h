#pragma once
// The wall clock as a seam: code that stamps, expires or dates things asks tessary::now()
// (or a Clock it was given), so tests can fix the moment.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace tessary {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until it is set or advanced; safe to use from several threads.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint t = TimePoint{}) : ns_(toNs(t)) {}
  TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(ns_.load())); }
  void set(TimePoint t) { ns_.store(toNs(t)); }
  void advance(std::chrono::nanoseconds d) { ns_.fetch_add(d.count()); }

 private:
  static int64_t toNs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }
  std::atomic<int64_t> ns_;
};

// The process-wide clock: the system clock unless a test set another.
const Clock& defaultClock();
// Makes c (not owned) the process-wide clock, or restores the system clock with nullptr.
// Returns the previous one (nullptr for the system clock).
const Clock* setDefaultClock(const Clock* c);
// defaultClock().now()
TimePoint now();
// now() in whole seconds since the epoch, for the C time functions (localtime_r, X.509 times).
std::time_t nowSeconds();

// Sets the process-wide clock for the lifetime of the object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& c) : prev_(setDefaultClock(&c)) {}
  ~ScopedClock() { setDefaultClock(prev_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* prev_;
};

}  // namespace tessary
