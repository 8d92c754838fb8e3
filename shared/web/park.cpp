#include "shared/web/park.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shared/web/conn.h"

namespace tessary::web {

namespace {

using namespace std::chrono_literals;

constexpr uint64_t kWakeId = 0;  // connection ids start at 1
// A connection parked this long without a request goes back to its I/O side, whose idle clock then
// runs: parked time is not counted against the idle limit, so it must stay short.
constexpr auto kMaxParked = 100ms;
// Ready connections one wait takes at most.
constexpr int kBatch = 16;
// How often the watch looks at a set left without its waiter: a request still running after one
// to two of these is taken as a slow one, and the set gets another waiter.
constexpr auto kWatchTick = 1ms;

}  // namespace

SpinningMutex::SpinningMutex() {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&m_, &a);
  pthread_mutexattr_destroy(&a);
}
SpinningMutex::~SpinningMutex() { pthread_mutex_destroy(&m_); }
void SpinningMutex::lock() { pthread_mutex_lock(&m_); }
void SpinningMutex::unlock() { pthread_mutex_unlock(&m_); }

std::unique_ptr<ParkSet::Set> ParkSet::makeSet(int wake) {
  auto s = std::make_unique<Set>();
  s->ep = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;  // level-triggered: every waiter sees it once the set is stopped
  ev.data.u64 = kWakeId;
  if (s->ep >= 0 && (wake < 0 || ::epoll_ctl(s->ep, EPOLL_CTL_ADD, wake, &ev) != 0)) {
    ::close(s->ep);
    s->ep = -1;
  }
  return s;
}

ParkSet::ParkSet() {
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  sets_.push_back(makeSet(wake_));
}

ParkSet::~ParkSet() {
  stop();
  for (auto& s : sets_)
    if (s->ep >= 0) ::close(s->ep);
  if (wake_ >= 0) ::close(wake_);
}

void ParkSet::setMaxWaiters(size_t n) {
  n = std::max<size_t>(n, 1);
  if (n == sets_.size()) return;
  for (auto& s : sets_)
    if (s->ep >= 0) ::close(s->ep);
  sets_.clear();
  for (size_t i = 0; i < n; ++i) sets_.push_back(makeSet(wake_));
}

void ParkSet::setStarter(std::function<void(size_t)> start) {
  std::lock_guard lk(watchMu_);
  start_ = std::move(start);
  if (!watcher_.joinable() && !stopped_) watcher_ = std::thread([this] { watch(); });
}

ParkSet::Parked ParkSet::waiterLocked(Set& s) {
  if (s.waiters >= 1) return Parked::Leave;
  ++s.waiters;
  return Parked::Wait;
}

ParkSet::Parked ParkSet::park(std::shared_ptr<ConnBase> c, int fd) {
  uint64_t id = c->id;
  Set& s = *sets_[setOf(id)];
  {
    std::lock_guard lk(s.mu);
    if (s.ep < 0 || stopped_) return Parked::No;
    if (auto it = s.conns.find(id); it != s.conns.end()) {  // in the set's wait already: no system call
      Entry& e = it->second;
      if (e.readyOut) {  // its edge came and went while it was out: nobody else will see it again
        e.readyOut = false;
        return Parked::Ready;
      }
      if (e.conn) return Parked::Leave;
      e.conn = std::move(c);
      e.since = Clock::now();
      ++s.parked;
      return waiterLocked(s);
    }
    s.conns.emplace(id, Entry{std::move(c), fd, Clock::now()});
    ++s.parked;
  }
  // Added outside the lock (which every request's thread takes), after it is in the set: no waiter
  // can see its event before. Bytes already there are reported at once. The caller holds the
  // connection's own lock, so its socket stays open.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  ev.data.u64 = id;
  int rc = ::epoll_ctl(s.ep, EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0 && errno == EEXIST) rc = ::epoll_ctl(s.ep, EPOLL_CTL_MOD, fd, &ev);
  std::lock_guard lk(s.mu);
  auto it = s.conns.find(id);
  if (it == s.conns.end()) {  // given up meanwhile (stopped): its I/O side has it
    if (rc == 0) (void)::epoll_ctl(s.ep, EPOLL_CTL_DEL, fd, nullptr);
    return Parked::Leave;
  }
  if (rc != 0) {
    if (it->second.conn) --s.parked;
    s.conns.erase(it);
    return Parked::No;
  }
  return waiterLocked(s);
}

void ParkSet::join(size_t i) {
  Set& s = *sets_[i];
  std::lock_guard lk(s.mu);
  ++s.waiters;
}

bool ParkSet::adopt(size_t first, size_t& out) {
  if (stopped_) return false;
  for (size_t k = 0; k < sets_.size(); ++k) {
    size_t i = (first + k) % sets_.size();
    Set& s = *sets_[i];
    std::lock_guard lk(s.mu);
    if (!s.bareLocked()) continue;
    ++s.waiters;
    out = i;
    return true;
  }
  return false;
}

void ParkSet::evictLocked(Set& s, std::vector<std::shared_ptr<ConnBase>>& out, bool all, Clock::time_point now) {
  for (auto it = s.conns.begin(); it != s.conns.end();) {
    Entry& e = it->second;
    // Out ones belong to the thread serving them; ready ones have a thread coming unless all go.
    bool go = e.conn && (all || (!e.queued && now - e.since >= kMaxParked));
    if (!go) {
      ++it;
      continue;
    }
    (void)::epoll_ctl(s.ep, EPOLL_CTL_DEL, e.fd, nullptr);
    out.push_back(std::move(e.conn));
    --s.parked;
    it = s.conns.erase(it);
  }
  if (all) s.ready.clear();
}

std::shared_ptr<ConnBase> ParkSet::takeReadyLocked(Set& s) {
  while (!s.ready.empty()) {
    uint64_t id = s.ready.front();
    s.ready.pop_front();
    auto it = s.conns.find(id);
    if (it == s.conns.end() || !it->second.queued || !it->second.conn) continue;  // removed meanwhile
    it->second.queued = false;
    --s.parked;
    return std::move(it->second.conn);
  }
  return nullptr;
}

ParkSet::Got ParkSet::wait(size_t i, Clock::duration d, std::vector<std::shared_ptr<ConnBase>>& evicted) {
  Set& s = *sets_[i];
  auto until = Clock::now() + d;
  for (;;) {
    Got g;
    int batch = 1;
    {
      std::lock_guard lk(s.mu);
      g.conn = takeReadyLocked(s);
      // Beside another waiter each takes one, as the kernel wakes one per event; the only waiter
      // takes all that are ready and serves them in turn.
      if (s.waiters <= 1) batch = kBatch;
    }
    epoll_event evs[kBatch];
    int n = 0;
    if (!g.conn && s.ep >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      n = ::epoll_wait(s.ep, evs, batch, static_cast<int>(std::max<long>(left, 0)));
    }
    bool broken = n < 0 && errno != EINTR;
    auto now = Clock::now();
    bool bare = false;
    {
      std::lock_guard lk(s.mu);
      for (int k = 0; k < n; ++k) {
        uint64_t id = evs[k].data.u64;
        auto it = id == kWakeId ? s.conns.end() : s.conns.find(id);
        if (it == s.conns.end()) continue;
        Entry& e = it->second;
        if (!e.conn) {
          e.readyOut = true;  // being served: its thread reads the bytes when it parks it again
        } else if (e.queued) {
          // taken by an earlier wait already
        } else if (!g.conn) {
          g.conn = std::move(e.conn);
          --s.parked;
        } else {
          e.queued = true;  // for the set's next wait
          s.ready.push_back(id);
        }
      }
      if (!g.conn) g.conn = takeReadyLocked(s);  // found by another waiter meanwhile
      if (stopped_) {
        evictLocked(s, evicted, true, now);
      } else if (now - s.lastSweep >= kMaxParked / 2) {
        s.lastSweep = now;
        evictLocked(s, evicted, false, now);
      }
      bool timedOut = now >= until || broken || stopped_;
      if (!g.conn && !timedOut) continue;
      --s.waiters;
      if (!g.conn) {
        if (s.waiters == 0) evictLocked(s, evicted, true, now);  // nobody is left to wait for them
      } else {
        ++s.taken;
        bare = s.bareLocked();
      }
    }
    if (bare) arm();  // the others wait for this thread to come back, or for the watch
    return g;
  }
}

void ParkSet::arm() {
  if (armed_.load() || armed_.exchange(true)) return;
  { std::lock_guard lk(watchMu_); }  // a watch about to sleep sees armed_ or gets the notice
  watchCv_.notify_one();
}

void ParkSet::watch() {
  std::unique_lock lk(watchMu_);
  for (;;) {
    watchCv_.wait(lk, [&] { return armed_.load() || stopped_; });
    if (stopped_) return;
    // Cleared before looking: a set left bare after its look arms the watch again.
    armed_ = false;
    auto start = start_;
    lk.unlock();
    bool any = false;
    std::vector<size_t> slow;
    for (size_t i = 0; i < sets_.size(); ++i) {
      Set& s = *sets_[i];
      std::lock_guard sl(s.mu);
      bool bare = s.bareLocked();
      if (bare && s.seenBare && s.seenTaken == s.taken && !stopped_) {
        // Bare since the last look and the same request still running: another waiter.
        ++s.waiters;
        slow.push_back(i);
        bare = false;
      }
      s.seenBare = bare;
      s.seenTaken = s.taken;
      any = any || bare;
    }
    for (size_t i : slow) start(i);
    if (any) std::this_thread::sleep_for(kWatchTick);
    lk.lock();
    if (any) armed_ = true;
  }
}

std::shared_ptr<ConnBase> ParkSet::remove(uint64_t id) {
  Set& s = *sets_[setOf(id)];
  std::lock_guard lk(s.mu);
  auto it = s.conns.find(id);
  if (it == s.conns.end() || !it->second.conn) return nullptr;
  (void)::epoll_ctl(s.ep, EPOLL_CTL_DEL, it->second.fd, nullptr);
  auto c = std::move(it->second.conn);
  --s.parked;
  s.conns.erase(it);
  return c;
}

void ParkSet::release(uint64_t id) {
  Set& s = *sets_[setOf(id)];
  std::lock_guard lk(s.mu);
  auto it = s.conns.find(id);
  if (it == s.conns.end()) return;
  (void)::epoll_ctl(s.ep, EPOLL_CTL_DEL, it->second.fd, nullptr);
  if (it->second.conn) --s.parked;
  s.conns.erase(it);
}

void ParkSet::stop() {
  {
    std::lock_guard lk(watchMu_);
    stopped_ = true;
  }
  watchCv_.notify_all();
  if (wake_ >= 0) (void)::eventfd_write(wake_, 1);  // left readable: every waiter sees it
  std::call_once(joined_, [&] {
    if (watcher_.joinable()) watcher_.join();
  });
}

}  // namespace tessary::web
