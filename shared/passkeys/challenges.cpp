/*
 * Keeps outstanding challenges in a map guarded by a mutex: newChallenge issues an entry and
 * takeChallenge consumes it. Expired entries are swept out only when a new challenge is made, so
 * takeChallenge tests the expiry itself.
 */
#include "shared/passkeys/challenges.h"

#include <algorithm>

#include "shared/core/random.h"

namespace tessary::passkeys {

std::string Challenges::newChallenge(const std::string& key, Purpose p) {
  std::string bytes = crypto::randomBytes(32);
  TimePoint t = now();
  std::lock_guard g(mu_);
  std::erase_if(entries_, [&](const auto& c) { return c.second.expires <= t; });
  // A key already in the map skips the eviction, because its entry is overwritten below and the
  // map does not grow.
  if (entries_.size() >= kMax && !entries_.contains(key)) {
    // Too many asked for at once: the one closest to expiring makes room.
    auto soonest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.expires < b.second.expires;
    });
    entries_.erase(soonest);
  }
  entries_[key] = Entry{bytes, p, t + kLife};
  return bytes;
}

std::optional<std::string> Challenges::takeChallenge(const std::string& key, Purpose p) {
  TimePoint t = now();
  std::lock_guard g(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  Entry c = std::move(it->second);
  entries_.erase(it);
  if (c.purpose != p || c.expires <= t) return std::nullopt;
  return c.bytes;
}

}  // namespace tessary::passkeys
