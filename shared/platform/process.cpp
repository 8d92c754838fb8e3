#include "shared/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace tessary::platform {

const ErrorKind ErrTimedOut{"timed out"};

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
  bool open() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    read.reset(p[0]);
    write.reset(p[1]);
    return true;
  }
};

// The spawn attributes every child gets: default signal handling and an empty signal mask,
// whatever this process set up for itself.
class SpawnAttr {
 public:
  explicit SpawnAttr(short flags) {
    posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

Status checkArgv(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return failMsg("no program to run");
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) return failMsg("a program argument holds a NUL byte");
  }
  return ok();
}

std::vector<char*> cStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Our environment with the given "NAME=value" entries added or replacing.
std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto nameOf = [](std::string_view e) { return e.substr(0, e.find('=')); };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view cur(*e);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || nameOf(x) == nameOf(cur);
    if (!replaced) env.emplace_back(cur);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

Error spawnError(const std::string& prog, int rc) {
  return Error::wrap("start " + prog, errnoError("exec", prog, rc));
}

// Writes to a pipe whose reader may be gone, without this process dying of SIGPIPE.
ssize_t writeNoSigpipe(int fd, const char* data, std::size_t len) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = ::write(fd, data, len);
  int e = errno;
  if (n < 0 && e == EPIPE && !wasPending) {
    struct timespec zero {};
    sigtimedwait(&pipeSet, nullptr, &zero);  // take back the SIGPIPE our write raised
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return n;
}

// Reads what is there; false at end of file or on an error.
bool readSome(int fd, std::string& into, bool& cut, std::size_t cap) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    std::size_t room = cap > into.size() ? cap - into.size() : 0;
    std::size_t take = std::min(room, static_cast<std::size_t>(n));
    into.append(buf, take);
    if (take < static_cast<std::size_t>(n)) cut = true;
  }
}

void fillResult(int status, RunResult& r) {
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
}

}  // namespace

std::filesystem::path findOnPath(const std::string& name) {
  if (name.empty()) return {};
  auto usable = [](const std::filesystem::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return usable(name) ? std::filesystem::path(name) : "";
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::filesystem::path cand = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
    if (usable(cand)) return cand;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

Result<RunResult> run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (auto st = checkArgv(argv); !st) return fail(st.error());
  const std::string& prog = argv[0];
  Pipe in, out, err;
  if ((options.input && !in.open()) || !out.open() || !err.open()) {
    return fail(errnoError("pipe", prog, errno));
  }
  FileActions fa;
  if (options.input) {
    posix_spawn_file_actions_adddup2(fa.get(), in.read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(fa.get(), out.write.get(), 1);
  posix_spawn_file_actions_adddup2(fa.get(), err.write.get(), 2);
  // Descriptors opened elsewhere without close-on-exec must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(fa.get(), options.dir.c_str());

  SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
  auto args = cStrings(argv);
  std::vector<std::string> envStore = mergedEnv(options.env);
  auto envp = cStrings(envStore);
  pid_t pid = -1;
  if (int rc = posix_spawnp(&pid, prog.c_str(), fa.get(), attr.get(), args.data(), envp.data()); rc != 0) {
    return fail(spawnError(prog, rc));
  }
  in.read.reset();
  out.write.reset();
  err.write.reset();
  for (int fd : {in.write.get(), out.read.get(), err.read.get()}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // A pidfd wakes the loop when the child ends; without one (old kernels) the loop polls.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  RunResult r;
  std::size_t inputPos = 0;
  const std::string* input = options.input ? &*options.input : nullptr;
  if (input != nullptr && input->empty()) in.write.reset();
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int status = 0;
  bool exited = false;
  while (!exited) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[4];
    nfds_t n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (out.read.get() >= 0) fds[outIdx = n++] = {out.read.get(), POLLIN, 0};
    if (err.read.get() >= 0) fds[errIdx = n++] = {err.read.get(), POLLIN, 0};
    if (in.write.get() >= 0) fds[inIdx = n++] = {in.write.get(), POLLOUT, 0};
    if (pidfd.get() >= 0) fds[n++] = {pidfd.get(), POLLIN, 0};
    int wait = static_cast<int>(std::min<long long>(left.count(), pidfd.get() >= 0 ? 1000 : 20));
    if (::poll(fds, n, wait) < 0 && errno != EINTR) break;
    if (outIdx >= 0 && fds[outIdx].revents != 0 &&
        !readSome(out.read.get(), r.out, r.outCut, options.maxOutput)) {
      out.read.reset();
    }
    if (errIdx >= 0 && fds[errIdx].revents != 0 &&
        !readSome(err.read.get(), r.err, r.errCut, options.maxOutput)) {
      err.read.reset();
    }
    if (inIdx >= 0 && fds[inIdx].revents != 0) {
      ssize_t w = writeNoSigpipe(in.write.get(), input->data() + inputPos, input->size() - inputPos);
      if (w > 0) inputPos += static_cast<std::size_t>(w);
      // A child that stops reading early simply doesn't get the rest.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || inputPos == input->size()) in.write.reset();
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) exited = true;
  }
  if (!exited) {
    // Over time: the whole group goes, so helpers the child started don't linger.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto secs = std::chrono::duration<double>(options.timeout).count();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g s", secs);
    return fail(Error::wrap(
        prog, Error(ErrTimedOut, std::string("did not finish within ") + limit + " and was stopped")));
  }
  // What the child wrote before it ended is in the pipes; a helper it left behind holding them
  // open must not keep us waiting.
  if (out.read.get() >= 0) readSome(out.read.get(), r.out, r.outCut, options.maxOutput);
  if (err.read.get() >= 0) readSome(err.read.get(), r.err, r.errCut, options.maxOutput);
  fillResult(status, r);
  return r;
}

Result<pid_t> start(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  if (auto st = checkArgv(argv); !st) return fail(st.error());
  FileActions fa;
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(fa.get(), dir.c_str());
  posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(fa.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  SpawnAttr attr(POSIX_SPAWN_SETSID);
  auto args = cStrings(argv);
  pid_t pid = -1;
  if (int rc = posix_spawnp(&pid, argv[0].c_str(), fa.get(), attr.get(), args.data(), environ); rc != 0) {
    return fail(spawnError(argv[0], rc));
  }
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace tessary::platform

namespace tessary::platform {

const ErrorKind ErrEndOfOutput{"the output ended"};

namespace {

// Milliseconds left until the deadline for poll(); 0 when it has passed.
int msLeft(PipedChild::Deadline d) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d - std::chrono::steady_clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

}  // namespace

Result<std::unique_ptr<PipedChild>> PipedChild::start(const std::vector<std::string>& argv,
                                                       const std::filesystem::path& dir) {
  if (auto st = checkArgv(argv); !st) return fail(st.error());
  Pipe in, out;
  if (!in.open() || !out.open()) return fail(errnoError("pipe", argv[0], errno));
  FileActions fa;
  posix_spawn_file_actions_adddup2(fa.get(), in.read.get(), 0);
  posix_spawn_file_actions_adddup2(fa.get(), out.write.get(), 1);
  posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(fa.get(), dir.c_str());
  SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
  auto args = cStrings(argv);
  pid_t pid = -1;
  if (int rc = posix_spawn(&pid, argv[0].c_str(), fa.get(), attr.get(), args.data(), environ); rc != 0) {
    return fail(errnoError("exec", argv[0], rc));
  }
  std::unique_ptr<PipedChild> c(new PipedChild());
  c->pid_ = pid;
  c->in_ = ::fcntl(in.write.get(), F_DUPFD_CLOEXEC, 0);
  c->out_ = ::fcntl(out.read.get(), F_DUPFD_CLOEXEC, 0);
  for (int fd : {c->in_, c->out_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return c;
}

PipedChild::~PipedChild() {
  closeInput();
  if (!reaped()) kill();
  if (out_ >= 0) ::close(out_);
}

Status PipedChild::write(std::string_view data, Deadline deadline) {
  if (in_ < 0) return failMsg("the input is closed");
  std::size_t at = 0;
  while (at < data.size()) {
    ssize_t n = writeNoSigpipe(in_, data.data() + at, data.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return fail(errnoError("write", "child input", errno));
    if (std::chrono::steady_clock::now() >= deadline) return fail(ErrTimedOut, "the child didn't read its input in time");
    pollfd p{in_, POLLOUT, 0};
    ::poll(&p, 1, msLeft(deadline));
  }
  return ok();
}

bool PipedChild::outputWaiting() {
  if (!ahead_.empty()) return true;
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

Result<std::string> PipedChild::readLine(Deadline deadline) {
  char buf[65536];
  for (;;) {
    if (auto nl = ahead_.find('\n'); nl != std::string::npos) {
      std::string line = ahead_.substr(0, nl + 1);
      ahead_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return fail(ErrEndOfOutput, "the output ended");
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      ahead_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ::close(out_);
      out_ = -1;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) return fail(ErrTimedOut, "no answer in time");
    pollfd p{out_, POLLIN, 0};
    ::poll(&p, 1, msLeft(deadline));
  }
}

void PipedChild::closeInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool PipedChild::reaped() {
  if (done_ || pid_ < 0) return true;
  int status = 0;
  pid_t w = ::waitpid(pid_, &status, WNOHANG);
  done_ = w == pid_ || (w < 0 && errno == ECHILD);
  return done_;
}

bool PipedChild::waitOrKill(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  while (!reaped()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill();
      return false;
    }
    pollfd p{pidfd.get(), POLLIN, 0};
    int wait = std::min(msLeft(deadline), pidfd.get() >= 0 ? 1000 : 10);
    if (pidfd.get() >= 0) {
      ::poll(&p, 1, wait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
  }
  return true;
}

void PipedChild::kill() {
  if (reaped()) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  done_ = true;
}

}  // namespace tessary::platform
