// Sessions and the table of wrong sign-ins. Both live in memory only: a restart signs everybody
// out and forgets the failures.

#include <algorithm>

#include "shared/operators/operators.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

// touch compares with a strict greater-than, so a remote session idle for exactly 12 hours still
// lives. Every touch that succeeds starts the span again.
constexpr auto kRemoteIdle = std::chrono::hours(12);
constexpr auto kFailureWindow = std::chrono::minutes(5);

}  // namespace

// The limits pair by position with the keys that begin passes: user name first, address second.
// Swapping one list alone would give names 30 failures and addresses 8.
Sessions::Sessions()
    : failures_({{.limit = kMaxUserFailures, .window = kFailureWindow},
                 {.limit = kMaxAddressFailures, .window = kFailureWindow, .successClears = false}},
                kMaxFailureKeys) {}

std::string Sessions::start(const std::string& opID, bool remote, const std::string& pwTag) {
  std::string key = operators::opRandHex(24);
  TimePoint t = now();
  std::lock_guard g(mu_);
  // Making room before the insert, under the same lock, keeps the table from growing past
  // kMaxSessions. The linear search runs only when the table is full.
  if (sessions_.size() >= kMaxSessions) {
    // Browsers drop cookies without signing out; the session used least recently goes first.
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.seen < b.second.seen;
    });
    sessions_.erase(oldest);
  }
  sessions_[key] = Sess{opID, t, remote, pwTag};
  return key;
}

std::optional<std::string> Sessions::touch(const std::string& key,
                                           const std::function<std::string(const std::string&)>& pwTag) {
  TimePoint t = now();
  std::lock_guard g(mu_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  // pwTag runs while mu_ is held, and mu_ isn't recursive, so the callback must not call start,
  // touch, retag or end.
  if ((it->second.remote && t - it->second.seen > kRemoteIdle) || pwTag(it->second.id) != it->second.pwTag) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.seen = t;
  return it->second.id;
}

void Sessions::retag(const std::string& key, const std::string& pwTag) {
  std::lock_guard g(mu_);
  if (auto it = sessions_.find(key); it != sessions_.end()) it->second.pwTag = pwTag;
}

void Sessions::end(const std::string& key) {
  std::lock_guard g(mu_);
  sessions_.erase(key);
}

std::optional<Sessions::Attempt> Sessions::begin(const std::string& userKey, const std::string& addrKey) {
  auto a = failures_.begin({userKey, addrKey});
  if (!a) return std::nullopt;
  return std::move(*a);
}

}  // namespace tessary::zuriredu::access
