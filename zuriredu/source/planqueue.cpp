#include "zuriredu/source/planqueue.h"

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shared/core/clock.h"

namespace tessary::zuriredu {

struct PlanQueue::State {
  struct Entry {
    bool done = false;  // false: waiting or running
    std::string answer;
    TimePoint at{};     // when it was finished
    std::function<std::string()> work;
  };
  Options opt;
  std::mutex mu;
  std::map<std::string, Entry> entries;
  std::deque<std::string> waiting;  // keys in the order they were asked
  std::size_t running = 0;          // workers alive

  void dropOldestDone() {
    std::size_t done = 0;
    for (const auto& [k, e] : entries) done += e.done ? 1 : 0;
    while (done > opt.keep) {
      auto oldest = entries.end();
      for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second.done && (oldest == entries.end() || it->second.at < oldest->second.at)) oldest = it;
      entries.erase(oldest);
      --done;
    }
  }
};

namespace {

// A worker takes waiting keys until none is left, then ends; the state is shared so that a worker
// never outlives what it works on.
void workerLoop(std::shared_ptr<PlanQueue::State> s) {
  std::unique_lock lock(s->mu);
  while (!s->waiting.empty()) {
    std::string key = std::move(s->waiting.front());
    s->waiting.pop_front();
    auto it = s->entries.find(key);
    if (it == s->entries.end() || it->second.done) continue;
    std::function<std::string()> work = std::move(it->second.work);
    lock.unlock();
    std::optional<std::string> answer;
    try {
      answer = work();
    } catch (...) {
      // Nothing is kept: the next ask of the key works it out again.
    }
    lock.lock();
    it = s->entries.find(key);
    if (it == s->entries.end()) continue;
    if (!answer) {
      s->entries.erase(it);
      continue;
    }
    it->second = {true, std::move(*answer), tessary::now(), nullptr};
    s->dropOldestDone();
  }
  --s->running;
}

}  // namespace

PlanQueue::PlanQueue(Options o) : s_(std::make_shared<State>()) { s_->opt = o; }

std::optional<std::string> PlanQueue::ask(const std::string& key, std::function<std::string()> work) {
  std::lock_guard lock(s_->mu);
  auto it = s_->entries.find(key);
  if (it != s_->entries.end()) {
    if (!it->second.done) return std::nullopt;
    if (tessary::now() - it->second.at < s_->opt.fresh) return it->second.answer;
    s_->entries.erase(it);
  }
  if (s_->waiting.size() >= s_->opt.keep) return std::nullopt;
  s_->entries[key] = {false, "", {}, std::move(work)};
  s_->waiting.push_back(key);
  if (s_->running < s_->opt.workers) {
    ++s_->running;
    std::thread(workerLoop, s_).detach();
  }
  return std::nullopt;
}

PlanQueue& routePlans() {
  // Never destroyed: a worker may still be planning while the process ends.
  static PlanQueue* q = new PlanQueue(PlanQueue::Options{});
  return *q;
}

}  // namespace tessary::zuriredu
