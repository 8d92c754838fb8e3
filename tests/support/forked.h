#pragma once
// Work done in forked processes, for tests of what the store's locks keep apart and of what a
// process leaves when it ends or is killed. Every test forks through here.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace tessary::testing {

// The exit status waitpid reported: the process's exit code, or 128 + the signal that ended it.
inline int exitStatusOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

// body run in a forked process; what body returns is that process's exit code. A process still
// running when the object goes is killed and waited for.
class Forked {
 public:
  explicit Forked(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) std::_Exit(body());
  }
  ~Forked() { kill(); }
  Forked(Forked&& o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;
  Forked& operator=(Forked&&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits for its end: its exit status (-1 when it never started).
  int wait() {
    if (pid_ > 0 && status_ < 0) {
      int st = 0;
      if (::waitpid(pid_, &st, 0) == pid_) status_ = exitStatusOf(st);
    }
    return status_;
  }
  // Its exit status once it has ended; nothing while it runs.
  std::optional<int> ended() {
    if (pid_ > 0 && status_ < 0) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = exitStatusOf(st);
    }
    if (status_ < 0) return std::nullopt;
    return status_;
  }
  // Kills it (unless it ended already) and waits: its exit status.
  int kill() {
    if (pid_ > 0 && !ended()) ::kill(pid_, SIGKILL);
    return wait();
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // -1 until it has been waited for
};

// Runs body in a forked process and waits for it: its exit status.
inline int inProcess(const std::function<int()>& body) { return Forked(body).wait(); }

// Runs body(i) for i in 0..n-1, each in a forked process, all at once, while this process runs
// meanwhile: each one's exit status, in order (-1 for one that couldn't be started).
inline std::vector<int> exitsOf(int n, const std::function<int(int)>& body,
                                const std::function<void()>& meanwhile = {}) {
  std::vector<Forked> kids;
  kids.reserve(n);
  for (int i = 0; i < n; ++i) kids.emplace_back([&] { return body(i); });
  if (meanwhile) meanwhile();
  std::vector<int> codes;
  for (auto& k : kids) codes.push_back(k.wait());
  return codes;
}

// The same for a body that succeeds or fails: true when every process gave true.
inline bool inProcesses(int n, const std::function<bool(int)>& body, const std::function<void()>& meanwhile = {}) {
  bool ok = true;
  for (int code : exitsOf(n, [&](int i) { return body(i) ? 0 : 1; }, meanwhile)) ok = ok && code == 0;
  return ok;
}

}  // namespace tessary::testing
