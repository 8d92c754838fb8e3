// The crash log: one append-only file per program. Entries are opened, written in one write and
// closed under one lock; the fatal-failure report goes to a descriptor kept open for it.

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

#include "shared/core/clock.h"
#include "shared/web/server.h"
#include "shared/webguard/backtrace.h"
#include "shared/webguard/webguard.h"

namespace tessary::webguard {

namespace {

std::mutex crashMu;
std::string crashPath;
int fatalFd = -1;  // the fatal-failure report's file; set once, never closed
std::terminate_handler previousTerminate = nullptr;

void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

std::string stamp() {
  std::time_t t = nowSeconds();
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Writes the report to standard error and, when set, to the crash log.
void fatalReport(std::string_view text) {
  writeAll(2, text);
  if (fatalFd >= 0) writeAll(fatalFd, text);
}

void onTerminate() {
  std::string what = "unknown failure";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  fatalReport(stamp() + "  fatal: " + what + "\r\n" + stackTrace() + "\r\n");
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void onFatalSignal(int sig) {
  // Only async-signal-safe calls here: the fixed text, then the raw frames.
  char head[96];
  int n = std::snprintf(head, sizeof head, "fatal signal %d\r\n", sig);
  void* frames[64];
  int count = backtrace(frames, 64);
  for (int fd : {2, fatalFd}) {
    if (fd < 0) continue;
    if (n > 0) writeAll(fd, std::string_view(head, static_cast<size_t>(n)));
    backtrace_symbols_fd(frames, count, fd);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void setCrashOutput(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (fatalFd >= 0) ::close(fatalFd);
  fatalFd = fd;
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
  if (!previousTerminate) previousTerminate = std::set_terminate(onTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onFatalSignal);
}

}  // namespace

void logCrash(std::string_view text) {
  std::string entry = stamp() + "  ";
  entry += text;
  entry += "\r\n";
  std::lock_guard lk(crashMu);
  if (!crashPath.empty()) {
    int fd = ::open(crashPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // One write, so entries never interleave. A failed one is dropped: the crash log is where
      // failures are reported, so there is nowhere left to report its own.
      if (::write(fd, entry.data(), entry.size()) < 0) {
      }
      ::close(fd);
      return;
    }
  }
  writeAll(2, entry);
}

void logRequestFailure(const web::Request& r, std::string_view what, std::string_view stack) {
  std::string entry = "request " + r.method + " " + r.path + " failed: ";
  entry += what;
  entry += "\r\n";
  entry += stack;
  logCrash(entry);
}

void CrashLog(const std::string& path) {
  {
    std::lock_guard lk(crashMu);
    crashPath = path;
  }
  setCrashOutput(path);
  // Failures in handlers that run without the guard still reach the crash log.
  web::setFailureReporter(
      [](const web::Request& r, std::string_view what) { logRequestFailure(r, what, stackTrace()); });
}

}  // namespace tessary::webguard
