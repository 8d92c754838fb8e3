#pragma once
// What the benchmarks share: the two sides of a comparison measured in turns (each round starts
// with the other side), several rounds, the median ratio with its spread, CPU time next to wall
// time, CPU sets for a server and its clients, and a keep-alive HTTP/1.1 client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/cpu.h"
#include "tests/support/conn.h"

namespace tessary::bench {

using Clock = std::chrono::steady_clock;

// One measurement of one side: operations done, wall seconds, CPU seconds spent on them.
struct Sample {
  double ops = 0;
  double wall = 0;
  double cpu = 0;
  long errors = 0;
  double perOp() const { return ops > 0 ? wall / ops : 0; }
  double cpuPerOp() const { return ops > 0 ? cpu / ops : 0; }
};

// Seconds per sample and rounds, from BENCH_SECONDS and BENCH_ROUNDS (defaults 1 s and 5).
inline double sampleSeconds() {
  const char* v = std::getenv("BENCH_SECONDS");
  double s = v != nullptr ? std::atof(v) : 0;
  return s > 0 ? s : 1.0;
}
inline int rounds() {
  const char* v = std::getenv("BENCH_ROUNDS");
  int n = v != nullptr ? std::atoi(v) : 0;
  return n >= 1 ? n : 5;
}

// The positive numbers of the environment variable env, comma-separated ("1,1000"); else fallback.
inline std::vector<int> numbersFrom(const char* env, std::vector<int> fallback) {
  std::vector<int> out;
  const char* v = std::getenv(env);
  for (std::string_view rest = v != nullptr ? v : ""; !rest.empty();) {
    size_t comma = rest.find(',');
    if (int n = std::atoi(std::string(rest.substr(0, comma)).c_str()); n > 0) out.push_back(n);
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  }
  return out.empty() ? fallback : out;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU seconds of this process (all threads, not its children), counted as procCpu counts a program's.
inline double selfCpu() { return cpuOwn(::getpid()); }

// Resident memory of a process in bytes: "VmRSS" now or "VmHWM" (its peak so far).
inline double procMemory(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) * 1024;
  }
  return 0;
}

// The CPUs this process may use, split into a set for the server side and one for the clients
// (the last CPUs of the machine, which take less of its other work; everything for both when
// there are too few).
struct CpuSets {
  cpu_set_t server{}, client{};
  int serverCount = 0;
};
inline CpuSets splitCpus(int serverN = 4, int clientN = 4) {
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  std::vector<int> ids;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &all)) ids.push_back(i);
  CpuSets s;
  CPU_ZERO(&s.server);
  CPU_ZERO(&s.client);
  size_t n = ids.size();
  if (n < static_cast<size_t>(serverN + clientN)) {
    s.server = s.client = all;
    s.serverCount = static_cast<int>(n);
    return s;
  }
  for (size_t i = n - serverN; i < n; ++i) CPU_SET(ids[i], &s.server);
  for (size_t i = n - serverN - clientN; i < n - serverN; ++i) CPU_SET(ids[i], &s.client);
  s.serverCount = serverN;
  return s;
}
inline void pinThisThread(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }

// ---- the comparison ----

struct Pair {
  std::string name;
  std::string oursName, baseName;
  std::function<Sample()> ours, base;
};

struct PairResult {
  std::vector<Sample> ours, base;
  double ratio() const {  // ours' time per operation over the base's, median of the rounds
    std::vector<double> r;
    for (size_t i = 0; i < ours.size() && i < base.size(); ++i)
      if (base[i].perOp() > 0) r.push_back(ours[i].perOp() / base[i].perOp());
    return median(r);
  }
  std::pair<double, double> spread() const {
    double lo = 0, hi = 0;
    bool any = false;
    for (size_t i = 0; i < ours.size() && i < base.size(); ++i) {
      if (base[i].perOp() <= 0) continue;
      double x = ours[i].perOp() / base[i].perOp();
      lo = any ? std::min(lo, x) : x;
      hi = any ? std::max(hi, x) : x;
      any = true;
    }
    return {lo, hi};
  }
  double cpuRatio() const {
    std::vector<double> r;
    for (size_t i = 0; i < ours.size() && i < base.size(); ++i)
      if (base[i].cpuPerOp() > 0) r.push_back(ours[i].cpuPerOp() / base[i].cpuPerOp());
    return median(r);
  }
  static double medianOf(const std::vector<Sample>& s, double (*f)(const Sample&)) {
    std::vector<double> v;
    for (const auto& x : s) v.push_back(f(x));
    return median(v);
  }
  double oursRate() const {
    return medianOf(ours, [](const Sample& s) { return s.wall > 0 ? s.ops / s.wall : 0; });
  }
  double baseRate() const {
    return medianOf(base, [](const Sample& s) { return s.wall > 0 ? s.ops / s.wall : 0; });
  }
  double oursCpuUs() const {
    return medianOf(ours, [](const Sample& s) { return s.cpuPerOp() * 1e6; });
  }
  double baseCpuUs() const {
    return medianOf(base, [](const Sample& s) { return s.cpuPerOp() * 1e6; });
  }
};

// Whether a pair runs: BENCH_ONLY, when set, keeps the pairs whose name holds it, or one of its
// parts between '|' (for profiling one case, or a ratio and its reference).
inline bool chosen(const Pair& p) {
  const char* only = std::getenv("BENCH_ONLY");
  if (only == nullptr) return true;
  for (std::string_view rest = only;;) {
    size_t bar = rest.find('|');
    if (p.name.find(rest.substr(0, bar)) != std::string::npos) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

// The machine's load average over 1, 5 and 15 minutes, as a text for a bench's report.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char buf[96];
  std::snprintf(buf, sizeof buf, "load average %.1f %.1f %.1f on %u CPUs", a, b, c, std::thread::hardware_concurrency());
  return buf;
}

// Whether a target of this run was missed: the bench then exits non-zero (main returns exitCode()).
inline bool missed = false;
inline int exitCode() { return missed ? 1 : 0; }

// One target's verdict on a line of its own: value against the most it may be (or, atLeast, the
// least); a miss says MISSED.
inline void verdict(const std::string& what, double value, double target, const char* unit = "x",
                    bool atLeast = false) {
  bool ok = atLeast ? value >= target : value <= target;
  if (!ok) missed = true;
  std::printf("%-52s %8.2f%s (target %.2f%s or %s)%s\n", what.c_str(), value, unit, target, unit,
              atLeast ? "more" : "less", ok ? "" : "  MISSED");
}

// Runs every pair in every round, in turns: odd rounds start with the base side. Prints a table.
inline std::vector<PairResult> runPairs(const std::vector<Pair>& pairs, int nRounds) {
  std::vector<PairResult> out(pairs.size());
  for (int r = 0; r < nRounds; ++r) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (!chosen(pairs[i])) continue;
      if (r % 2 == 0) {
        out[i].ours.push_back(pairs[i].ours());
        out[i].base.push_back(pairs[i].base());
      } else {
        out[i].base.push_back(pairs[i].base());
        out[i].ours.push_back(pairs[i].ours());
      }
    }
    std::fprintf(stderr, "  round %d of %d done\n", r + 1, nRounds);
  }
  std::printf("%d rounds, sides in turns; ratio = our time per operation / the base's (median, min-max); %s\n",
              nRounds, loadAverage().c_str());
  std::printf("%-34s %11s %11s %8s %15s %11s %11s %8s\n", "case", "ours op/s", "base op/s", "ratio", "spread",
              "ours cpu us", "base cpu us", "cpu x");
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (!chosen(pairs[i])) continue;
    const auto& p = out[i];
    auto [lo, hi] = p.spread();
    long errors = 0;
    for (const auto& s : p.ours) errors += s.errors;
    for (const auto& s : p.base) errors += s.errors;
    std::printf("%-34s %11.0f %11.0f %8.2f %7.2f-%-7.2f %11.1f %11.1f %8.2f%s\n", pairs[i].name.c_str(),
                p.oursRate(), p.baseRate(), p.ratio(), lo, hi, p.oursCpuUs(), p.baseCpuUs(), p.cpuRatio(),
                errors ? "  (errors!)" : "");
  }
  std::fflush(stdout);
  return out;
}

// Runs work on n threads (pinned to set) for about seconds; each call is one operation. CPU is
// this process's.
inline Sample runThreads(int n, const cpu_set_t& set, double seconds, const std::function<bool(int)>& work) {
  std::atomic<bool> stop{false};
  std::atomic<long> ops{0}, errors{0};
  double cpu0 = selfCpu();
  auto t0 = Clock::now();
  std::vector<std::thread> ts;
  for (int i = 0; i < n; ++i) {
    ts.emplace_back([&, i] {
      pinThisThread(set);
      long mine = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        if (!work(i)) {
          ++errors;
          break;
        }
        ++mine;
      }
      ops += mine;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : ts) t.join();
  Sample s;
  s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  s.cpu = selfCpu() - cpu0;
  s.ops = static_cast<double>(ops);
  s.errors = errors;
  return s;
}

// ---- HTTP ----

inline int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One keep-alive connection (the tests' loopback client). ask() sends a request and reads the whole
// answer; false on any failure or on a status other than wantStatus.
class Conn {
 public:
  explicit Conn(uint16_t port) : c_(port) {}
  bool ok() const { return c_.ok(); }
  const std::string& body() const { return last_.body; }
  int status() const { return last_.status; }
  // A header of the last answer ("" when absent).
  std::string header(const std::string& name) const { return last_.header(name); }

  bool ask(const std::string& request, int wantStatus = 200) {
    auto a = c_.roundTrip(request, false, 60000);
    last_ = a ? std::move(*a) : tessary::testing::RawAnswer{};
    return a && last_.status == wantStatus;
  }

 private:
  tessary::testing::Conn c_;
  tessary::testing::RawAnswer last_;
};

}  // namespace tessary::bench
