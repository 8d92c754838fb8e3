/*
 * Keeps two process-wide maps behind one mutex: when each session key was last active, and the
 * lock id its latest unlock answered. The second lets lockUnlessAnswered ignore a lock request
 * that arrives after the unlock that answered it.
 */
#include "field/source/unlocks.h"

#include <map>
#include <mutex>

#include "shared/core/clock.h"

namespace tessary::field {
namespace {

constexpr size_t kMaxLockId = 64;

// Lock order: cfgMu before this one; nothing takes cfgMu while holding it.
std::mutex& unlMu() {
  static std::mutex mu;
  return mu;
}
std::map<std::string, TimePoint>& active() {
  static std::map<std::string, TimePoint> m;
  return m;
}
std::map<std::string, std::string>& done() {
  static std::map<std::string, std::string> m;
  return m;
}

}  // namespace

bool stillUnlocked(const std::string& key, std::chrono::seconds limit) {
  TimePoint t = now();
  std::lock_guard held(unlMu());
  auto it = active().find(key);
  if (it == active().end()) return false;
  // The limit slides, as each successful check restarts it: with 300 s, a check after exactly 300
  // s still passes and one after 301 s locks the key.
  if (t - it->second > limit) {
    active().erase(it);
    return false;
  }
  it->second = t;
  return true;
}

void setUnlocked(const std::string& key) {
  if (key.empty()) return;
  TimePoint t = now();
  std::lock_guard held(unlMu());
  active()[key] = t;
}

void setLocked(const std::string& key) {
  std::lock_guard held(unlMu());
  active().erase(key);
}

void unlockedFor(const std::string& key, const std::string& lockId) {
  // An id that is too long leaves the earlier recorded one in place.
  if (key.empty() || lockId.size() > kMaxLockId) return;
  std::lock_guard held(unlMu());
  if (lockId.empty()) {
    done().erase(key);
  } else {
    done()[key] = lockId;
  }
}

void lockUnlessAnswered(const std::string& key, const std::string& lockId) {
  std::lock_guard held(unlMu());
  auto it = done().find(key);
  // A lock sent before the unlock that already answered it must not lock again.
  bool late = !lockId.empty() && it != done().end() && it->second == lockId;
  // A lock without an id always locks.
  if (!late) active().erase(key);
}

void lockAll() {
  std::lock_guard held(unlMu());
  active().clear();
  done().clear();
}

}  // namespace tessary::field
