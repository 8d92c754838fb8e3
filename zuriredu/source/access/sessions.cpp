// Sessions and the table of wrong sign-ins. Both live in memory only: a restart signs everybody
// out and forgets the failures.

#include <algorithm>

#include "shared/operators/operators.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

constexpr auto kRemoteIdle = std::chrono::hours(12);
constexpr auto kFailureWindow = std::chrono::minutes(5);

}  // namespace

std::string Sessions::start(const std::string& opID, bool remote) {
  std::string key = operators::opRandHex(24);
  TimePoint t = now();
  std::lock_guard g(mu_);
  if (sessions_.size() >= kMaxSessions) {
    // Browsers drop cookies without signing out; the session used least recently goes first.
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.seen < b.second.seen;
    });
    sessions_.erase(oldest);
  }
  sessions_[key] = Sess{opID, t, remote};
  return key;
}

std::optional<std::string> Sessions::touch(const std::string& key) {
  TimePoint t = now();
  std::lock_guard g(mu_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  if (it->second.remote && t - it->second.seen > kRemoteIdle) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.seen = t;
  return it->second.id;
}

void Sessions::end(const std::string& key) {
  std::lock_guard g(mu_);
  sessions_.erase(key);
}

void Sessions::prune(TimePoint t) {
  for (auto it = failures_.begin(); it != failures_.end();) {
    auto& list = it->second;
    while (!list.empty() && t - list.front() > kFailureWindow) list.pop_front();
    it = list.empty() ? failures_.erase(it) : std::next(it);
  }
}

void Sessions::dropOne(std::deque<TimePoint>& list, TimePoint at) {
  if (auto it = std::find(list.begin(), list.end(), at); it != list.end()) list.erase(it);
}

bool Sessions::begin(Attempt& a) {
  a.at = now();
  std::lock_guard g(mu_);
  prune(a.at);
  auto count = [&](const std::string& key) {
    auto it = failures_.find(key);
    return it == failures_.end() ? 0 : static_cast<int>(it->second.size());
  };
  if (count(a.userKey) >= kMaxUserFailures) return false;
  if (!a.addrKey.empty() && count(a.addrKey) >= kMaxAddressFailures) return false;
  // Counted now, before the password is checked, so parallel guesses can't all slip under the limit.
  for (const std::string* key : {&a.userKey, &a.addrKey}) {
    if (key->empty()) continue;
    if (!failures_.contains(*key) && failures_.size() >= kMaxFailureKeys) {
      // The table is full: the key whose latest failure is oldest goes.
      auto oldest = std::min_element(failures_.begin(), failures_.end(), [](const auto& x, const auto& y) {
        return x.second.back() < y.second.back();
      });
      failures_.erase(oldest);
    }
    failures_[*key].push_back(a.at);
  }
  return true;
}

void Sessions::finish(const Attempt& a, Outcome o) {
  if (o == Outcome::Wrong) return;
  std::lock_guard g(mu_);
  if (o == Outcome::Right) {
    failures_.erase(a.userKey);
  } else if (auto it = failures_.find(a.userKey); it != failures_.end()) {
    dropOne(it->second, a.at);
    if (it->second.empty()) failures_.erase(it);
  }
  // The address keeps its right sign-ins out of the count, but not its failures.
  if (auto it = failures_.find(a.addrKey); !a.addrKey.empty() && it != failures_.end()) {
    dropOne(it->second, a.at);
    if (it->second.empty()) failures_.erase(it);
  }
}

std::size_t Sessions::failureKeys() {
  std::lock_guard g(mu_);
  return failures_.size();
}

}  // namespace tessary::zuriredu::access
