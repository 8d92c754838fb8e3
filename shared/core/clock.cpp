/*
 * Keeps one atomic pointer to the clock in force, null standing for the system clock, so reading
 * and swapping it take no lock.
 */
#include "shared/core/clock.h"

namespace tessary {
namespace {

const SystemClock gSystemClock;
std::atomic<const Clock*> gClock{nullptr};

}  // namespace

const Clock& defaultClock() {
  const Clock* c = gClock.load(std::memory_order_acquire);
  return c != nullptr ? *c : gSystemClock;
}

const Clock* setDefaultClock(const Clock* c) { return gClock.exchange(c, std::memory_order_acq_rel); }

TimePoint now() { return defaultClock().now(); }

std::time_t nowSeconds() { return std::chrono::system_clock::to_time_t(now()); }

}  // namespace tessary
