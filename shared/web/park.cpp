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

ParkSet::ParkSet() {
  ep_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;  // level-triggered: every waiter sees it once the set is stopped
  ev.data.u64 = kWakeId;
  if (ep_ < 0 || wake_ < 0 || ::epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
    if (ep_ >= 0) ::close(ep_);
    if (wake_ >= 0) ::close(wake_);
    ep_ = wake_ = -1;
  }
}

ParkSet::~ParkSet() {
  if (ep_ >= 0) ::close(ep_);
  if (wake_ >= 0) ::close(wake_);
}

void ParkSet::setMaxWaiters(size_t n) {
  std::lock_guard lk(mu_);
  maxWaiters_ = std::max<size_t>(n, 1);
}

ParkSet::Parked ParkSet::waiterLocked() {
  if (waiters_ >= maxWaiters_) return Parked::Leave;
  ++waiters_;
  return Parked::Wait;
}

ParkSet::Parked ParkSet::park(std::shared_ptr<ConnBase> c, int fd) {
  uint64_t id = c->id;
  {
    std::lock_guard lk(mu_);
    if (ep_ < 0 || stopped_) return Parked::No;
    if (auto it = conns_.find(id); it != conns_.end()) {  // in the set's wait already: no system call
      Entry& e = it->second;
      if (e.readyOut) {  // its edge came and went while it was out: nobody else will see it again
        e.readyOut = false;
        return Parked::Ready;
      }
      if (e.conn) return Parked::Leave;
      e.conn = std::move(c);
      e.since = Clock::now();
      ++parked_;
      return waiterLocked();
    }
    conns_.emplace(id, Entry{std::move(c), fd, Clock::now()});
    ++parked_;
  }
  // Added outside the lock (which every request's thread takes), after it is in the set: no waiter
  // can see its event before. Bytes already there are reported at once. The caller holds the
  // connection's own lock, so its socket stays open.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  ev.data.u64 = id;
  int rc = ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0 && errno == EEXIST) rc = ::epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
  std::lock_guard lk(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) {  // given up meanwhile (stopped): its I/O side has it
    if (rc == 0) (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    return Parked::Leave;
  }
  if (rc != 0) {
    if (it->second.conn) --parked_;
    conns_.erase(it);
    return Parked::No;
  }
  return waiterLocked();
}

void ParkSet::join() {
  std::lock_guard lk(mu_);
  ++waiters_;
}

void ParkSet::evictLocked(std::vector<std::shared_ptr<ConnBase>>& out, bool all, Clock::time_point now) {
  for (auto it = conns_.begin(); it != conns_.end();) {
    Entry& e = it->second;
    // Out ones belong to the thread serving them; ready ones have a thread coming unless all go.
    bool go = e.conn && (all || (!e.queued && now - e.since >= kMaxParked));
    if (!go) {
      ++it;
      continue;
    }
    (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, e.fd, nullptr);
    out.push_back(std::move(e.conn));
    --parked_;
    it = conns_.erase(it);
  }
  if (all) ready_.clear();
}

std::shared_ptr<ConnBase> ParkSet::takeReadyLocked() {
  while (!ready_.empty()) {
    uint64_t id = ready_.front();
    ready_.pop_front();
    auto it = conns_.find(id);
    if (it == conns_.end() || !it->second.queued || !it->second.conn) continue;  // removed meanwhile
    it->second.queued = false;
    --parked_;
    return std::move(it->second.conn);
  }
  return nullptr;
}

ParkSet::Got ParkSet::wait(Clock::duration d, std::vector<std::shared_ptr<ConnBase>>& evicted) {
  auto until = Clock::now() + d;
  for (;;) {
    Got g;
    int batch = 1;
    {
      std::lock_guard lk(mu_);
      g.conn = takeReadyLocked();
      // Beside other waiters each takes one, as the kernel wakes one per event; the only waiter
      // takes all that are ready, and its replacement or the next thread to come takes the rest.
      if (waiters_ <= 1) batch = kBatch;
    }
    epoll_event evs[kBatch];
    int n = 0;
    if (!g.conn && ep_ >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      n = ::epoll_wait(ep_, evs, batch, static_cast<int>(std::max<long>(left, 0)));
    }
    bool broken = n < 0 && errno != EINTR;
    auto now = Clock::now();
    std::lock_guard lk(mu_);
    for (int i = 0; i < n; ++i) {
      uint64_t id = evs[i].data.u64;
      auto it = id == kWakeId ? conns_.end() : conns_.find(id);
      if (it == conns_.end()) continue;
      Entry& e = it->second;
      if (!e.conn) {
        e.readyOut = true;  // being served: its thread reads the bytes when it parks it again
      } else if (e.queued) {
        // taken by an earlier wait already
      } else if (!g.conn) {
        g.conn = std::move(e.conn);
        --parked_;
      } else {
        e.queued = true;  // for the next thread that comes to this set
        ready_.push_back(id);
      }
    }
    if (!g.conn) g.conn = takeReadyLocked();  // found by another waiter meanwhile
    if (stopped_) {
      evictLocked(evicted, true, now);
    } else if (now - lastSweep_ >= kMaxParked / 2) {
      lastSweep_ = now;
      evictLocked(evicted, false, now);
    }
    bool timedOut = now >= until || broken || stopped_;
    if (g.conn || timedOut) {
      --waiters_;
      if (!g.conn) {
        if (waiters_ == 0) evictLocked(evicted, true, now);  // nobody is left to wait for them
      } else if (parked_ > 0 && waiters_ == 0) {
        // Parked and ready ones are never left without a waiter.
        ++waiters_;
        g.replace = true;
      }
      return g;
    }
  }
}

std::shared_ptr<ConnBase> ParkSet::remove(uint64_t id) {
  std::lock_guard lk(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end() || !it->second.conn) return nullptr;
  (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  auto c = std::move(it->second.conn);
  --parked_;
  conns_.erase(it);
  return c;
}

void ParkSet::release(uint64_t id) {
  std::lock_guard lk(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  if (it->second.conn) --parked_;
  conns_.erase(it);
}

void ParkSet::stop() {
  stopped_ = true;
  if (wake_ >= 0) (void)::eventfd_write(wake_, 1);  // left readable: every waiter sees it
}

}  // namespace tessary::web
