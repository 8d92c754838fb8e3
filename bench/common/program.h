#pragma once
// What the benchmarks of a running program share: its start on offset ports (the tests' runner),
// sign-in, a data folder of work orders, keep-alive clients driving it, its feeds against nginx
// serving the same bytes, and the bare file operations its cold feeds rest on (each file relative
// to the open folder, as the store does).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "bench/common/freshfs.h"
#include "bench/common/nginx.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::bench {

// A work order of about 540 bytes for tech; id defaults to the n-th order's own.
inline std::string orderJSON(int n, std::string id = "", const std::string& tech = "Sam") {
  if (id.empty()) id = "o25-" + std::to_string(100000 + n);
  std::string s = R"({"id":")" + id +
                  R"(","status":"scheduled","created":"2025-03-14T09:26:53-05:00","by":"Dispatcher",)"
                  R"("customer":{"name":"Acme Hardware )" +
                  std::to_string(n) +
                  R"(","phone":"(312) 555-0142","address":"1200 W Lake St, Chicago, IL 60607"},)"
                  R"("tech":")" +
                  tech +
                  R"(","date":"2025-03-17","time":"09:00","lines":[{"what":"Rekey front door",)"
                  R"("qty":2,"price":"45.00"},{"what":"Master key system update","qty":1,"price":"120.00"}],)"
                  R"("note":")";
  while (s.size() < 520) s += "call ahead, side entrance ";
  s += R"("})";
  return s;
}

inline void writeFile(const std::string& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

// The work orders (of tech) and 20 key systems of a data folder.
inline void fillData(const std::string& data, int orders, const std::string& tech) {
  const std::string ordersDir = data + "/zuriredu/orders";
  std::filesystem::create_directories(ordersDir);
  for (int i = 0; i < orders; ++i)
    writeFile(ordersDir + "/o25-" + std::to_string(100000 + i) + ".json", orderJSON(i, "", tech));
  for (int i = 0; i < 20; ++i)
    writeFile(data + "/systems/s" + std::to_string(i) + ".json",
              R"({"id":"s)" + std::to_string(i) + R"(","name":"Lake St"})");
}

// Makes fresh for a run of bench with n orders (or invoices: what; files of them, n when 0) and
// says which it is; a failure says so and counts as a missed target.
inline bool freshRun(FreshFS& fresh, const char* bench, int n, const char* what, int files = 0) {
  if (!fresh.make(std::string(bench) + "-" + std::to_string(n), (files > 0 ? files : n) * 9000.0 + 200e6)) {
    std::fprintf(stderr, "%s: no file system for the run\n", bench);
    missed = true;
    return false;
  }
  std::printf("\n== %d %s on %s\n", n, what, fresh.said().c_str());
  return true;
}

// A request's whole text; a change carries the program's request mark and a JSON body.
inline std::string request(uint16_t port, const std::string& method, const std::string& target,
                           const std::string& cookie, const std::string& body = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!cookie.empty()) r += "Cookie: " + cookie + "\r\n";
  if (method != "GET") {
    r += "X-WDL: 1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n";
  }
  return r + "\r\n" + body;
}

// The numbers of work orders a feed bench runs with: BENCH_SIZES ("1000,10000"), else 1,000,
// 10,000 and 50,000.
inline std::vector<int> sizes() { return numbersFrom("BENCH_SIZES", {1000, 10000, 50000}); }

inline std::string cookieOf(const Conn& c) {
  std::string set = c.header("set-cookie");
  return set.substr(0, set.find(';'));
}

// A program started through the tests' launcher on a free offset of its base port (a
// shared/web/baseports.h constant), with its folders under root (it inherits this thread's CPU
// set), and the session the bench uses; stopped when it goes.
struct Running {
  std::unique_ptr<tessary::testing::Program> proc;
  uint16_t port = 0;
  std::string cookie;

  pid_t pid() const { return proc ? proc->pid() : -1; }
  // True once it answers.
  bool start(const std::string& bin, const std::filesystem::path& root, int base) {
    int offset = tessary::testing::freePortAbove(base) - base;
    port = static_cast<uint16_t>(base + offset);
    proc = std::make_unique<tessary::testing::Program>(root, offset, std::vector<std::string>{}, bin, base);
    return proc->waitReady();
  }
  void stop() { proc.reset(); }
};

// The session cookie of the first-start admin of the dispatch program on port; "" on failure.
inline std::string adminSignIn(uint16_t port, const char* who) {
  Conn c(port);
  if (!c.ask(
          request(port, "POST", "/api/login", "",
                  std::string(R"({"user":"admin","pw":")") + tessary::testing::kTestAdminPassword + "\"}"))) {
    std::fprintf(stderr, "%s: sign-in failed (%d %s)\n", who, c.status(), c.body().c_str());
    return "";
  }
  return cookieOf(c);
}

// k keep-alive clients asking for one request each turn; CPU is the program's (pid).
inline Sample drive(pid_t pid, uint16_t port, const CpuSets& cpus, int k, double seconds,
                    const std::function<std::string(int)>& next,
                    const std::function<void(int, const Conn&)>& seen = {}) {
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < k; ++i) conns.push_back(std::make_unique<Conn>(port));
  double cpu0 = procCpu(pid);
  Sample s = runThreads(k, cpus.client, seconds, [&](int i) {
    if (!conns[i]->ask(next(i))) return false;
    if (seen) seen(i, *conns[i]);
    return true;
  });
  s.cpu = procCpu(pid) - cpu0;
  return s;
}

// How many programs are started afresh for a cold figure (their median): BENCH_COLD_STARTS, else 3.
inline int coldStarts() {
  const char* v = std::getenv("BENCH_COLD_STARTS");
  int n = v != nullptr ? std::atoi(v) : 0;
  return n >= 1 ? n : 3;
}

// The program's answer to req now, as the file www/file that nginx serves; the request for it.
inline std::string servedAs(uint16_t port, const std::string& req, const std::filesystem::path& www,
                            const std::string& file) {
  Conn c(port);
  c.ask(req);
  writeFile((www / (file + ".part")).string(), c.body());
  std::filesystem::rename(www / (file + ".part"), www / file);
  return "GET /" + file + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The CPU sets, sample length and rounds of a run; its first line says them.
struct RunSettings {
  CpuSets cpus;
  double secs = 0;
  int rounds = 0;
};
inline RunSettings runSettings(const char* bench, const char* program) {
  RunSettings r{splitCpus(), sampleSeconds(), tessary::bench::rounds()};
  std::printf("%s: %s on %d CPUs, clients on others; %.1f s per sample\n", bench, program, r.cpus.serverCount,
              r.secs);
  return r;
}

// ---- the bare file operations ----

inline size_t bareStat(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = ::fdopendir(fd);
  size_t n = 0;
  while (dirent* e = ::readdir(d)) {
    struct stat st {};
    if (e->d_name[0] != '.' && ::fstatat(fd, e->d_name, &st, 0) == 0) n += static_cast<size_t>(st.st_size);
  }
  ::closedir(d);
  return n;
}

inline size_t bareRead(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = ::fdopendir(dfd);
  std::vector<std::string> all;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string data(static_cast<size_t>(st.st_size), '\0');
    ssize_t got = ::read(fd, data.data(), data.size());
    ::close(fd);
    if (got >= 0) all.push_back(std::move(data));
  }
  ::closedir(d);
  return all.size();
}

// A work order saved meanwhile as a save writes it: its content changed (the note's first word
// recased in turns, the order staying whose it is) under a name of its own, renamed over the order.
inline void saveOrderFile(const std::string& ordersDir, long seq) {
  const std::string p = ordersDir + "/o25-100000.json";
  std::ifstream in(p, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (size_t at = text.find("all ahead"); at != std::string::npos && at > 0) text[at - 1] = seq % 2 ? 'C' : 'c';
  writeFile(p + ".bench.part", text);
  std::filesystem::rename(p + ".bench.part", p);
}

// The first answer of a program started on a filled folder that has answered nothing else yet
// (but its sign-in): the program's CPU and wall time of it, the program's CPU from its start
// through it (its start's own look at the folders included), the answer's size, and how far it
// raised the program's resident peak.
struct ColdAnswer {
  double cpu = 0, wall = 0, sinceStart = 0, size = 0, peak = 0;
  int status = 0;
};
// Waits (up to 20 s) until the program's start-up work is done: its CPU moved by less than a
// millisecond over 300 ms. A cold answer is charged with its own work alone.
inline void waitIdle(pid_t pid) {
  double last = procCpu(pid);
  for (int i = 0; i < 66; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double now = procCpu(pid);
    if (now - last < 1e-3) return;
    last = now;
  }
}

inline ColdAnswer coldAnswer(pid_t pid, uint16_t port, const std::string& req) {
  waitIdle(pid);
  ColdAnswer out;
  Conn probe(port);
  double rss0 = procMemory(pid, "VmRSS");
  double cpu0 = procCpu(pid);
  auto t0 = Clock::now();
  probe.ask(req);
  out.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  out.sinceStart = procCpu(pid);
  out.cpu = out.sinceStart - cpu0;
  out.status = probe.status();
  out.size = static_cast<double>(probe.body().size());
  out.peak = procMemory(pid, "VmHWM") - rss0;
  return out;
}

// The cold /api/revs and /api/data, each the first answer of a program of its own.
struct ColdAnswers {
  ColdAnswer revs, data;
};

// The bytes of every file in a folder.
inline double folderBytes(const std::string& folder) {
  double n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) n += static_cast<double>(e.file_size());
  return n;
}

// The cold answers against the bare reads of the orders and systems folders (median of 5), and
// the resident memory after the load against the order data (a target from 10,000 orders on, where
// the orders outweigh the program's code); ends the run's report.
inline void reportColdAndMemory(const ColdAnswers& cold, pid_t pid, const std::string& data, int orderCount) {
  const std::string ordersDir = data + "/zuriredu/orders", systemsDir = data + "/systems";
  auto bare = [&](size_t (*op)(const std::string&)) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      op(ordersDir);
      op(systemsDir);
      t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return median(t);
  };
  double stat = bare(bareStat), reads = bare(bareRead);
  std::printf("cold first /api/revs: %.2f ms wall, %.2f ms CPU (%.2f ms since the program started) = %.2fx "
              "readdir+stat (%.2f ms)\n",
              cold.revs.wall * 1e3, cold.revs.cpu * 1e3, cold.revs.sinceStart * 1e3,
              stat > 0 ? cold.revs.wall / stat : 0, stat * 1e3);
  std::printf("cold first /api/data: %.2f ms wall, %.2f ms CPU (%.2f ms since the program started) = %.2fx "
              "readdir+read (%.2f ms); it raised the resident peak by %.1f MB = %.2fx the answer\n",
              cold.data.wall * 1e3, cold.data.cpu * 1e3, cold.data.sinceStart * 1e3,
              reads > 0 ? cold.data.wall / reads : 0, reads * 1e3, cold.data.peak / 1e6,
              cold.data.size > 0 ? cold.data.peak / cold.data.size : 0);
  if (cold.revs.status != 200 || cold.data.status != 200) {
    std::printf("cold answers: /api/revs %d, /api/data %d  MISSED\n", cold.revs.status, cold.data.status);
    missed = true;
  }
  double orders = folderBytes(ordersDir), rss = procMemory(pid, "VmRSS"), anon = procMemory(pid, "RssAnon");
  std::printf("resident memory after the load: %.1f MB = %.2fx the order data (%.1f MB), of "
              "it the heap and stacks %.1f MB = %.2fx and the program's mapped code and libraries %.1f MB; peak %.1f "
              "MB\n",
              rss / 1e6, orders > 0 ? rss / orders : 0, orders / 1e6, anon / 1e6, orders > 0 ? anon / orders : 0,
              procMemory(pid, "RssFile") / 1e6, procMemory(pid, "VmHWM") / 1e6);
  if (orderCount >= 10000)
    verdict("resident memory " + std::to_string(orderCount) + " / order data", orders > 0 ? rss / orders : 0, 3);
}

// The /api/revs and /api/data pairs as each program's phones or screens poll them, against nginx
// serving the same answer bytes (fetched from the program just before) on the same CPUs to as
// many keep-alive clients: with k clients while nothing changes, and with one client also with a
// work order saved before each poll (on both sides), so that the program must look again. CPU per
// request is the program's against nginx's (master and workers). ours(k, next) drives the program
// with the requests next gives.
inline void addFeedPairs(std::vector<Pair>& pairs, const std::string& label, const std::string& data,
                         const CpuSets& cpus, double secs, const std::string& revsReq,
                         const std::string& dataReq, int k, uint16_t port, const Nginx& nginx,
                         const std::filesystem::path& www,
                         const std::function<Sample(int, std::function<std::string(int)>)>& ours) {
  const std::string ordersDir = data + "/zuriredu/orders";
  for (bool changed : {false, true}) {
    if (changed && k != 1) continue;
    std::string c = " " + std::to_string(k) + "c" + (changed ? " changed" : "");
    auto seq = std::make_shared<std::atomic<long>>(0);
    auto before = [=] {
      if (changed) saveOrderFile(ordersDir, ++*seq);
    };
    struct Feed {
      const char *name, *file;
      const std::string& request;
    };
    for (const Feed& f : {Feed{"/api/revs ", "revs.json", revsReq}, Feed{"/api/data ", "data.json", dataReq}}) {
      pairs.push_back({f.name + label + c, "ours", "nginx",
                       [=, req = f.request] {
                         return ours(k, [=](int) {
                           before();
                           return req;
                         });
                       },
                       [=, &cpus, &nginx, req = f.request, file = std::string(f.file)] {
                         // The same bytes as the program answers now, as a file nginx serves.
                         Conn c(port);
                         c.ask(req);
                         writeFile((www / (file + ".part")).string(), c.body());
                         std::filesystem::rename(www / (file + ".part"), www / file);
                         std::string get = "GET /" + file + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                         return drive(nginx.pid, nginx.port, cpus, k, secs, [=](int) {
                           before();
                           return get;
                         });
                       }});
    }
  }
}

// The feed pairs' targets: the program's CPU per request at most 2x nginx's, after a change 3x.
inline void feedVerdicts(const std::vector<Pair>& pairs, const std::vector<PairResult>& results) {
  for (size_t i = 0; i < pairs.size() && i < results.size(); ++i) {
    const std::string& n = pairs[i].name;
    if (results[i].ours.empty() || (n.rfind("/api/revs ", 0) != 0 && n.rfind("/api/data ", 0) != 0)) continue;
    verdict(n + " CPU / nginx", results[i].cpuRatio(), n.ends_with(" changed") ? 3 : 2);
  }
}

}  // namespace tessary::bench
