/*
 * Counts an attempt in begin and settles it in finish, with the lock free in between while the
 * caller checks the secret. Entries are keyed by rule index and key text, so the same text under
 * two rules counts separately. The private helpers expect mu_ to be held already.
 */
#include "shared/attempts/attempts.h"

#include <algorithm>

namespace tessary::attempts {

Limiter::Limiter(std::vector<Rule> rules, std::size_t maxKeys) : rules_(std::move(rules)), maxKeys_(maxKeys) {}

void Limiter::prune(const Rule& rule, Entry& e, TimePoint t) {
  // Without a window no times are kept, and n alone is the count.
  if (rule.window <= Duration::zero()) return;
  while (!e.times.empty() && t - e.times.front() > rule.window) e.times.pop_front();
  e.n = static_cast<int>(e.times.size());
}

Duration Limiter::waitOf(const Rule& rule, Entry& e, TimePoint t) {
  prune(rule, e, t);
  if (e.until > t) return e.until - t;
  // With lockFor only until blocks. Once it passes, one more attempt gets in even though n is
  // still at or over the limit.
  if (rule.lockFor || e.n < rule.limit) return Duration::zero();
  if (rule.window <= Duration::zero()) return Duration::max();
  // Locked until the failure that reached the limit leaves the window.
  auto left = e.times[e.times.size() - rule.limit] + rule.window - t;
  // A failure exactly as old as the window still counts, which leaves zero here. begin takes zero
  // as free, so at least a nanosecond is returned.
  return std::max(left, Duration(1));
}

bool Limiter::idle(const Rule& rule, Entry& e, TimePoint t) {
  prune(rule, e, t);
  // After restartAfterLock n is zero while the lock still runs, so n alone would drop the lock.
  return e.n == 0 && e.until <= t;
}

void Limiter::sweep(TimePoint t) {
  for (auto it = table_.begin(); it != table_.end();)
    it = idle(rules_[it->first.first], it->second, t) ? table_.erase(it) : std::next(it);
}

void Limiter::makeRoom() {
  while (table_.size() >= maxKeys_ && !table_.empty()) {
    auto oldest = std::min_element(table_.begin(), table_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    table_.erase(oldest);
  }
}

std::expected<Limiter::Attempt, Duration> Limiter::begin(std::vector<std::string> keys) {
  // Missing keys become empty and aren't counted, and each index fits rules_.
  keys.resize(rules_.size());
  TimePoint t = now();
  std::lock_guard g(mu_);
  sweep(t);
  Duration wait = Duration::zero();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].empty()) continue;
    if (auto it = table_.find({i, keys[i]}); it != table_.end())
      wait = std::max(wait, waitOf(rules_[i], it->second, t));
  }
  // Nothing has been counted yet, so tries during a lock-out don't lengthen it.
  if (wait > Duration::zero()) return std::unexpected(wait);

  Attempt a{.keys = std::move(keys), .at = t, .startedLock = std::vector<bool>(rules_.size(), false)};
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    if (a.keys[i].empty()) continue;
    const Rule& rule = rules_[i];
    // Room is made before the insert, so the table never passes maxKeys_ and e isn't the entry
    // erased.
    if (!table_.contains({i, a.keys[i]})) makeRoom();
    Entry& e = table_[{i, a.keys[i]}];
    e.n++;
    if (rule.window > Duration::zero()) e.times.push_back(t);
    e.last = t;
    if (rule.lockFor && e.n >= rule.limit) {
      e.until = t + rule.lockFor(e.n);
      a.startedLock[i] = true;
      if (rule.restartAfterLock) {
        e.n = 0;
        e.times.clear();
      }
    }
  }
  return a;
}

void Limiter::takeBack(std::size_t kind, const std::string& key, TimePoint at, bool startedLock) {
  auto it = table_.find({kind, key});
  if (it == table_.end()) return;
  const Rule& rule = rules_[kind];
  Entry& e = it->second;
  if (startedLock) {
    e.until = {};
    // The lock had reset the count. With limit 5, 0 + 5 - 1 gives the 4 from before the attempt.
    if (rule.restartAfterLock) e.n += rule.limit;
  }
  e.n = std::max(0, e.n - 1);
  if (auto t = std::find(e.times.begin(), e.times.end(), at); t != e.times.end()) e.times.erase(t);
  if (e.n == 0 && e.until <= at) table_.erase(it);
}

void Limiter::finish(const Attempt& a, Outcome o) {
  // begin has already counted it, so an attempt never finished also stays a failure.
  if (o == Outcome::Wrong) return;
  std::lock_guard g(mu_);
  for (std::size_t i = 0; i < a.keys.size() && i < rules_.size(); ++i) {
    if (a.keys[i].empty()) continue;
    if (o == Outcome::Right && rules_[i].successClears) {
      table_.erase({i, a.keys[i]});
    } else {
      takeBack(i, a.keys[i], a.at, a.startedLock[i]);
    }
  }
}

void Limiter::reset() {
  std::lock_guard g(mu_);
  table_.clear();
}

std::size_t Limiter::size() {
  std::lock_guard g(mu_);
  return table_.size();
}

std::expected<Held, Duration> hold(Limiter& lim, std::vector<std::string> keys) {
  auto a = lim.begin(std::move(keys));
  if (!a) return std::unexpected(a.error());
  return Held(lim, std::move(*a));
}

}  // namespace tessary::attempts
