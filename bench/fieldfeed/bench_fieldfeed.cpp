// The field program as a process, a technician signed in, with 1,000 and 10,000 work orders of
// about 540 bytes (all his): the phones' /api/revs and /api/data with 1 and 8 clients, each against
// the bare file operations underneath (readdir + stat, readdir + read) done by as many threads on
// the same CPUs; and the resident memory one snapshot takes.
//
// The technician's PIN is set through the dispatch program, which is then stopped. The field
// program runs on its own CPU set (4 CPUs when the machine has 8 or more), the clients on another.
// BENCH_SECONDS and BENCH_ROUNDS change the sample length and the number of rounds.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench.h"

extern char** environ;

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

const char* const kPassword = "bench-first-start-password";
constexpr int kDispatchPort = 47322;
constexpr int kFieldPort = 47340;

// A work order of about 540 bytes, assigned to the signed-in technician.
std::string orderJSON(int n) {
  std::string id = "o25-" + std::to_string(100000 + n);
  std::string s =
      R"({"id":")" + id +
      R"(","status":"scheduled","created":"2025-03-14T09:26:53-05:00","by":"Dispatcher",)"
      R"("customer":{"name":"Acme Hardware )" +
      std::to_string(n) +
      R"(","phone":"(312) 555-0142","address":"1200 W Lake St, Chicago, IL 60607"},)"
      R"("tech":"Sam Tech","date":"2025-03-17","time":"09:00","lines":[{"what":"Rekey front door",)"
      R"("qty":2,"price":"45.00"},{"what":"Master key system update","qty":1,"price":"120.00"}],)"
      R"("note":")";
  while (s.size() < 520) s += "call ahead, side entrance ";
  s += R"("})";
  return s;
}

void writeFile(const std::string& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

std::string request(uint16_t port, const std::string& method, const std::string& target,
                    const std::string& cookie, const std::string& body = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!cookie.empty()) r += "Cookie: " + cookie + "\r\n";
  if (method != "GET") {
    r += "X-WDL: 1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n";
  }
  return r + "\r\n" + body;
}

// A program run with its folders under root on the offset ports.
struct Proc {
  pid_t pid = -1;
  ~Proc() { stop(); }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int st = 0;
    ::waitpid(pid, &st, 0);
    pid = -1;
  }
  bool start(const std::string& bin, const fs::path& root, int offset) {
    std::vector<std::string> env = {
        "TESSARY_PORT_OFFSET=" + std::to_string(offset),
        "TESSARY_APPDATA=" + (root / "appdata").string(),
        "TESSARY_CONFIG_DIR=" + (root / "config").string(),
        "TESSARY_PROGRAMDATA=" + (root / "programdata").string(),
        "WD_NO_WINDOW=1",
        "WD_NO_IDLE_EXIT=1",
        std::string("TESSARY_ADMIN_PASSWORD=") + kPassword,
    };
    for (char** e = environ; *e != nullptr; ++e) {
      std::string kv = *e;
      if (kv.rfind("TESSARY_", 0) != 0 && kv.rfind("WD_", 0) != 0) env.push_back(kv);
    }
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string b = bin;
    std::vector<char*> argv = {b.data(), nullptr};
    return posix_spawn(&pid, b.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
  }
};

bool waitUp(uint16_t port) {
  for (int i = 0; i < 300; ++i) {
    Conn c(port);
    if (c.ok() && c.ask(request(port, "GET", "/api/info", ""))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string cookieOf(const Conn& c) {
  std::string set = c.header("set-cookie");
  return set.substr(0, set.find(';'));
}

int freeOffset(int base) {
  for (int tries = 0; tries < 50; ++tries) {
    int offset = static_cast<int>(freePort()) - base;
    if (offset > 0) return offset;
  }
  return 0;
}

// The field program with a technician signed in on a data folder of orders.
struct Field {
  Proc proc;
  uint16_t port = 0;
  std::string cookie;
};

bool startField(Field& f, const fs::path& root, int orders) {
  fs::create_directories(root / "appdata/TessaryZuriredu");
  fs::create_directories(root / "appdata/TessaryRovarin");
  fs::create_directories(root / "config");
  fs::create_directories(root / "data/systems");
  const std::string data = (root / "data").string();
  writeFile((root / "appdata/TessaryZuriredu/settings.json").string(), "{\"dataDir\": \"" + data + "\"}");
  writeFile((root / "appdata/TessaryRovarin/field.json").string(), "{\"dataDir\": \"" + data + "\"}");

  // The technician's PIN, set at the office on a folder that has no orders yet.
  {
    Proc dispatch;
    int offset = freeOffset(kDispatchPort);
    auto port = static_cast<uint16_t>(kDispatchPort + offset);
    if (!dispatch.start(ZURIREDU_PROGRAM, root, offset) || !waitUp(port)) return false;
    Conn c(port);
    if (!c.ask(request(port, "POST", "/api/login", "",
                       std::string(R"({"user":"admin","pw":")") + kPassword + "\"}")))
      return false;
    std::string admin = cookieOf(c);
    Conn s(port);
    if (!s.ask(request(port, "POST", "/api/operators/save", admin,
                       R"({"name":"Sam Tech","rv":{"on":true,"pin":"246810"}})"))) {
      std::fprintf(stderr, "bench_fieldfeed: operator not saved (%d %s)\n", s.status(), s.body().c_str());
      return false;
    }
  }

  const std::string ordersDir = data + "/zuriredu/orders";
  fs::create_directories(ordersDir);
  for (int i = 0; i < orders; ++i)
    writeFile(ordersDir + "/o25-" + std::to_string(100000 + i) + ".json", orderJSON(i));
  for (int i = 0; i < 20; ++i)
    writeFile(data + "/systems/s" + std::to_string(i) + ".json",
              R"({"id":"s)" + std::to_string(i) + R"(","name":"Lake St"})");

  int offset = freeOffset(kFieldPort);
  f.port = static_cast<uint16_t>(kFieldPort + offset);
  if (!f.proc.start(FIELD_PROGRAM, root, offset) || !waitUp(f.port)) return false;
  Conn c(f.port);
  if (!c.ask(request(f.port, "POST", "/api/login", "", R"({"tech":"Sam Tech","pin":"246810"})"))) {
    std::fprintf(stderr, "bench_fieldfeed: sign-in failed (%d %s)\n", c.status(), c.body().c_str());
    return false;
  }
  f.cookie = cookieOf(c);
  return !f.cookie.empty();
}

// k keep-alive clients asking for one request each turn; CPU is the program's.
Sample drive(const Field& f, const CpuSets& cpus, int k, double seconds, const std::string& req) {
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < k; ++i) conns.push_back(std::make_unique<Conn>(f.port));
  double cpu0 = procCpu(f.proc.pid);
  Sample s = runThreads(k, cpus.client, seconds, [&](int i) { return conns[i]->ask(req); });
  s.cpu = procCpu(f.proc.pid) - cpu0;
  return s;
}

size_t bareStat(const std::string& folder) {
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

size_t bareRead(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  std::vector<std::string> all;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string p = folder + "/" + e->d_name;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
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

void runSize(int orders, const CpuSets& cpus, double secs, int nRounds) {
  fs::path root = fs::temp_directory_path() /
                  ("bench-fieldfeed-" + std::to_string(::getpid()) + "-" + std::to_string(orders));
  fs::remove_all(root);
  Field f;
  pinThisThread(cpus.server);  // the programs inherit the server CPUs
  bool started = startField(f, root, orders);
  pinThisThread(cpus.client);
  if (!started) {
    std::fprintf(stderr, "bench_fieldfeed: the programs did not start\n");
    fs::remove_all(root);
    return;
  }
  const std::string data = (root / "data").string();
  const std::string ordersDir = data + "/zuriredu/orders";
  const std::string revsReq = request(f.port, "GET", "/api/revs", f.cookie);
  const std::string dataReq = request(f.port, "GET", "/api/data", f.cookie);

  // Memory of one whole snapshot, after the stamps filled the order cache.
  Conn probe(f.port);
  probe.ask(revsReq);
  double rss0 = procMemory(f.proc.pid, "VmRSS");
  probe.ask(dataReq);
  double answer = static_cast<double>(probe.body().size());
  double peakOne = procMemory(f.proc.pid, "VmHWM") - rss0;

  std::vector<Pair> pairs;
  std::string n = std::to_string(orders);
  for (int k : {1, 8}) {
    std::string c = " " + std::to_string(k) + "c";
    pairs.push_back({"/api/revs " + n + c, "ours", "readdir+stat",
                     [&, k] { return drive(f, cpus, k, secs, revsReq); },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int) {
                         bareStat(ordersDir);
                         bareStat(data + "/systems");
                         return true;
                       });
                     }});
    pairs.push_back({"/api/data " + n + c, "ours", "readdir+read",
                     [&, k] { return drive(f, cpus, k, secs, dataReq); },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int) {
                         bareRead(ordersDir);
                         bareRead(data + "/systems");
                         return true;
                       });
                     }});
  }
  std::printf("\n== %d orders, all the technician's (answer of /api/data: %.1f MB)\n", orders, answer / 1e6);
  runPairs(pairs, nRounds);
  std::printf("resident memory: one /api/data raised the peak by %.1f MB = %.2fx the answer\n", peakOne / 1e6,
              answer > 0 ? peakOne / answer : 0);
  std::fflush(stdout);
  f.proc.stop();
  fs::remove_all(root);
}

}  // namespace

int main() {
  CpuSets cpus = splitCpus();
  double secs = sampleSeconds();
  int nRounds = rounds();
  std::printf("bench_fieldfeed: the field program on %d CPUs, clients on others; %.1f s per sample\n",
              cpus.serverCount, secs);
  std::printf("ratios: the program's answer over the bare file operations it rests on\n");
  runSize(1000, cpus, secs, nRounds);
  runSize(10000, cpus, secs, nRounds);
  return 0;
}
