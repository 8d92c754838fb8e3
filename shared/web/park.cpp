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

ParkSet::Parked ParkSet::park(std::shared_ptr<ConnBase> c, int fd) {
  uint64_t id = c->id;
  ConnBase* raw = c.get();
  bool known;
  {
    std::lock_guard lk(mu_);
    if (ep_ < 0 || stopped_) return Parked::No;
    known = raw->parkRegistered;
    raw->parkRegistered = true;
    conns_[id] = Entry{std::move(c), fd, Clock::now()};
  }
  // Armed outside the lock (which every request's thread takes), after it is in the set: no waiter
  // can see its event before. The caller holds the connection's own lock, so its socket stays open.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.u64 = id;
  int rc = ::epoll_ctl(ep_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0 && errno == ENOENT) rc = ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0 && errno == EEXIST) rc = ::epoll_ctl(ep_, EPOLL_CTL_MOD, fd, &ev);
  std::lock_guard lk(mu_);
  if (rc != 0) {
    raw->parkRegistered = false;
    // Still in the set: back to the caller. Gone: closed meanwhile, nothing is left to do.
    return conns_.erase(id) > 0 ? Parked::No : Parked::Leave;
  }
  if (waiters_ >= maxWaiters_) return Parked::Leave;
  ++waiters_;
  return Parked::Wait;
}

void ParkSet::setMaxWaiters(size_t n) {
  std::lock_guard lk(mu_);
  maxWaiters_ = std::max<size_t>(n, 1);
}

void ParkSet::join() {
  std::lock_guard lk(mu_);
  ++waiters_;
}

void ParkSet::evictLocked(std::vector<std::shared_ptr<ConnBase>>& out, bool all, Clock::time_point now) {
  for (auto it = conns_.begin(); it != conns_.end();) {
    if (all || now - it->second.since >= kMaxParked) {
      (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
      it->second.conn->parkRegistered = false;
      out.push_back(std::move(it->second.conn));
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

ParkSet::Got ParkSet::wait(Clock::duration d, std::vector<std::shared_ptr<ConnBase>>& evicted) {
  auto until = Clock::now() + d;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    epoll_event ev{};
    int n = ep_ >= 0 ? ::epoll_wait(ep_, &ev, 1, static_cast<int>(std::max<long>(left, 0))) : 0;
    bool broken = n < 0 && errno != EINTR;
    auto now = Clock::now();
    std::lock_guard lk(mu_);
    Got g;
    if (n == 1 && ev.data.u64 != kWakeId) {
      if (auto it = conns_.find(ev.data.u64); it != conns_.end()) {  // left registered, disarmed
        g.conn = std::move(it->second.conn);
        conns_.erase(it);
      }
    }
    if (stopped_) {
      evictLocked(evicted, true, now);
    } else if (now - lastSweep_ >= kMaxParked / 2) {
      lastSweep_ = now;
      evictLocked(evicted, false, now);
    }
    bool timedOut = now >= until || broken || stopped_;
    if (g.conn || timedOut) {
      --waiters_;
      if (waiters_ == 0) {
        if (!g.conn) {
          evictLocked(evicted, true, now);  // nobody is left to wait for them
        } else if (!conns_.empty()) {
          ++waiters_;
          g.replace = true;
        }
      }
      return g;
    }
  }
}

std::shared_ptr<ConnBase> ParkSet::remove(uint64_t id) {
  std::lock_guard lk(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return nullptr;
  (void)::epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
  auto c = std::move(it->second.conn);
  c->parkRegistered = false;
  conns_.erase(it);
  return c;
}

void ParkSet::stop() {
  std::lock_guard lk(mu_);
  stopped_ = true;
  if (wake_ >= 0) (void)::eventfd_write(wake_, 1);  // left readable: every waiter sees it
}

}  // namespace tessary::web
