#pragma once
// What the benchmarks of a running program share: its start on offset ports (the tests' runner),
// sign-in, a data folder of work orders, keep-alive clients driving it, and the bare file
// operations its feeds rest on (each file relative to the open folder, as the store does).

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
#include "tests/support/http.h"

namespace tessary::bench {

inline constexpr int kDispatchPort = 47322;
inline constexpr int kFieldPort = 47340;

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

// Waits until the program on port answers /api/info.
inline bool waitUp(uint16_t port) {
  for (int i = 0; i < 300; ++i) {
    Conn c(port);
    if (c.ok() && c.ask(request(port, "GET", "/api/info", ""))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

inline std::string cookieOf(const Conn& c) {
  std::string set = c.header("set-cookie");
  return set.substr(0, set.find(';'));
}

// A program started on a free offset of its base port, with its folders under root (it inherits
// this thread's CPU set), and the session the bench uses; stopped when it goes.
struct Running {
  std::unique_ptr<tessary::testing::Program> proc;
  uint16_t port = 0;
  std::string cookie;

  pid_t pid() const { return proc ? proc->pid() : -1; }
  // True once it answers.
  bool start(const std::string& bin, const std::filesystem::path& root, int base) {
    int offset = tessary::testing::freePortAbove(base) - base;
    port = static_cast<uint16_t>(base + offset);
    proc = std::make_unique<tessary::testing::Program>(root, offset, std::vector<std::string>{}, bin);
    return proc->pid() > 0 && waitUp(port);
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

// One /api/data: its answer's size and how far it raised the program's resident peak, asked
// after a /api/revs (which fills what the program keeps between requests).
struct OneAnswer {
  double size = 0, peak = 0;
};
inline OneAnswer memoryOfOne(pid_t pid, uint16_t port, const std::string& revsReq,
                             const std::string& dataReq) {
  Conn probe(port);
  probe.ask(revsReq);
  double rss0 = procMemory(pid, "VmRSS");
  probe.ask(dataReq);
  return {static_cast<double>(probe.body().size()), procMemory(pid, "VmHWM") - rss0};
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

// A work order saved meanwhile: its modification time moves on, as a save between two polls does.
inline void touchOrder(const std::string& ordersDir) {
  ::utimensat(AT_FDCWD, (ordersDir + "/o25-100000.json").c_str(), nullptr, 0);
}

// The /api/revs and /api/data pairs against the bare operations on the orders and systems folders,
// with 1 and 8 clients, as each program's phones or screens poll them; with one client also with a
// work order saved before each poll (on both sides), so that the folder has always changed and is
// looked at again. ours(k, next) drives the program with the requests next gives.
inline void addFeedPairs(std::vector<Pair>& pairs, const std::string& label, const std::string& data,
                         const CpuSets& cpus, double secs, const std::string& revsReq,
                         const std::string& dataReq, int k,
                         const std::function<Sample(int, std::function<std::string(int)>)>& ours) {
  const std::string ordersDir = data + "/zuriredu/orders", systemsDir = data + "/systems";
  for (bool changed : {false, true}) {
    if (changed && k != 1) continue;
    std::string c = " " + std::to_string(k) + "c" + (changed ? " changed" : "");
    auto before = [=] {
      if (changed) touchOrder(ordersDir);
    };
    struct Feed {
      const char *name, *baseName;
      const std::string& request;
      size_t (*bare)(const std::string&);
    };
    for (const Feed& f : {Feed{"/api/revs ", "readdir+stat", revsReq, bareStat},
                          Feed{"/api/data ", "readdir+read", dataReq, bareRead}}) {
      pairs.push_back({f.name + label + c, "ours", f.baseName,
                       [=, req = f.request] {
                         return ours(k, [=](int) {
                           before();
                           return req;
                         });
                       },
                       [=, bare = f.bare, &cpus] {
                         return runThreads(k, cpus.server, secs, [&](int) {
                           before();
                           bare(ordersDir);
                           bare(systemsDir);
                           return true;
                         });
                       }});
    }
  }
}

}  // namespace tessary::bench
