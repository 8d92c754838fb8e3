/*
 * Runs submitted tasks on threads that start on demand and end after idling. What the threads
 * share sits in State behind one mutex: submit queues a task and then wakes a waiting worker or,
 * below the cap, starts another, while workerLoop takes tasks from the front and runs them with
 * the mutex released. A worker cannot join itself, so one that idles out leaves its id in exited,
 * and the next submit or the destructor joins it.
 */
#include "shared/web/pool.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary::web {

struct HandlerPool::State {
  std::mutex mu;
  std::condition_variable work;  // tasks or stop
  std::condition_variable idle;  // a task finished
  std::deque<std::function<void()>> tasks;
  std::map<std::thread::id, std::thread> threads;
  std::vector<std::thread::id> exited;  // ended threads not yet joined
  size_t waiting = 0;
  size_t active = 0;
  size_t maxThreads;
  std::chrono::milliseconds idleExit;
  bool stop = false;

  void joinExited(std::unique_lock<std::mutex>& lk) {
    std::vector<std::thread> done;
    for (auto id : exited) {
      auto it = threads.find(id);
      if (it == threads.end()) continue;
      done.push_back(std::move(it->second));
      threads.erase(it);
    }
    exited.clear();
    // Joining can block, so it is done without the mutex; the handles have already left the map,
    // so no other caller can join them too.
    lk.unlock();
    for (auto& t : done) t.join();
    lk.lock();
  }
};

namespace {

void workerLoop(std::shared_ptr<HandlerPool::State> s);

}  // namespace

HandlerPool::HandlerPool(size_t maxThreads, std::chrono::milliseconds idleExit)
    : s_(std::make_shared<State>()) {
  s_->maxThreads = maxThreads ? maxThreads : 1;
  s_->idleExit = idleExit;
}

HandlerPool::~HandlerPool() {
  std::unique_lock lk(s_->mu);
  s_->stop = true;
  s_->work.notify_all();
  std::vector<std::thread> all;
  for (auto& [id, t] : s_->threads) all.push_back(std::move(t));
  s_->threads.clear();
  s_->exited.clear();
  // Workers need the mutex to drain the queue; joining while holding it would deadlock.
  lk.unlock();
  for (auto& t : all) t.join();
}

void HandlerPool::submit(std::function<void()> task) {
  std::unique_lock lk(s_->mu);
  if (!s_->exited.empty()) s_->joinExited(lk);
  s_->tasks.push_back(std::move(task));
  // A woken worker counts as waiting until it takes its task off the queue, so the two are
  // compared: 2 waiting and 2 queued need only a wake-up, 1 waiting and 2 queued call for another
  // thread.
  if (s_->waiting >= s_->tasks.size()) {
    s_->work.notify_one();
    return;
  }
  if (s_->threads.size() - s_->exited.size() < s_->maxThreads) {
    // The new thread blocks on the mutex held here, so its id is in the map before it can list
    // itself as exited.
    std::thread t(workerLoop, s_);
    auto id = t.get_id();
    s_->threads.emplace(id, std::move(t));
  }
}

size_t HandlerPool::active() const {
  std::lock_guard lk(s_->mu);
  return s_->active;
}

size_t HandlerPool::threads() const {
  std::lock_guard lk(s_->mu);
  return s_->threads.size() - s_->exited.size();
}

size_t HandlerPool::queued() const {
  std::lock_guard lk(s_->mu);
  return s_->tasks.size();
}

bool HandlerPool::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lk(s_->mu);
  return s_->idle.wait_for(lk, timeout, [&] { return s_->active == 0 && s_->tasks.empty(); });
}

namespace {

void workerLoop(std::shared_ptr<HandlerPool::State> s) {
  std::unique_lock lk(s->mu);
  for (;;) {
    if (s->tasks.empty()) {
      if (s->stop) return;
      ++s->waiting;
      bool got = s->work.wait_for(lk, s->idleExit, [&] { return s->stop || !s->tasks.empty(); });
      --s->waiting;
      if (!got) {  // idle too long: end this thread; the next submit joins it
        s->exited.push_back(std::this_thread::get_id());
        return;
      }
      continue;
    }
    auto task = std::move(s->tasks.front());
    s->tasks.pop_front();
    ++s->active;
    lk.unlock();
    try {
      task();
    } catch (...) {
      // Tasks report their own failures; a stray one must not end the thread.
    }
    // Destroys the task's captures outside the mutex and before active drops, so waitIdle cannot
    // report idle while they still live.
    task = nullptr;
    lk.lock();
    --s->active;
    if (s->active == 0 && s->tasks.empty()) s->idle.notify_all();
  }
}

}  // namespace

}  // namespace tessary::web
