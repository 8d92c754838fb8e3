// The dispatch program as a process, signed in, with 1,000 and 10,000 work orders of about 540
// bytes: /api/revs, /api/data and PUT /api/order with 1 and 8 clients, each against the bare
// file operations underneath (readdir + stat, readdir + read, write + fdatasync + rename; each
// file relative to the open folder, as the program does) done by as many threads on the same
// CPUs; signed-in /api/me against unsigned /api/info; resident memory.
//
// The program runs on its own CPU set (4 CPUs when the machine has 8 or more), the clients on
// another. CPU per operation is the program's own (from /proc) against the bench's for the bare
// side. BENCH_SECONDS and BENCH_ROUNDS change the sample length and the number of rounds.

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
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench.h"

extern char** environ;

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

const char* const kPassword = "bench-first-start-password";

// An order of about 540 bytes, as the office app saves them.
// A work order of about 540 bytes; id defaults to the n-th order's own.
std::string orderJSON(int n, std::string id = "") {
  if (id.empty()) id = "o25-" + std::to_string(100000 + n);
  std::string s = R"({"id":")" + id +
                  R"(","status":"scheduled","created":"2025-03-14T09:26:53-05:00","by":"Dispatcher",)"
                  R"("customer":{"name":"Acme Hardware )" +
                  std::to_string(n) +
                  R"(","phone":"(312) 555-0142","address":"1200 W Lake St, Chicago, IL 60607"},)"
                  R"("tech":"Sam","date":"2025-03-17","time":"09:00","lines":[{"what":"Rekey front door",)"
                  R"("qty":2,"price":"45.00"},{"what":"Master key system update","qty":1,"price":"120.00"}],)"
                  R"("note":")";
  while (s.size() < 520) s += "call ahead, side entrance ";
  s += R"("})";
  return s;
}

void writeFile(const std::string& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

struct Program {
  pid_t pid = -1;
  uint16_t port = 0;
  std::string cookie;
  fs::path root;

  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  }

  std::string request(const std::string& method, const std::string& target, const std::string& body = "",
                      bool signedIn = true) const {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (signedIn && !cookie.empty()) r += "Cookie: " + cookie + "\r\n";
    if (method != "GET") {
      r += "X-WDL: 1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n";
    }
    return r + "\r\n" + body;
  }
};

// Starts the program on a fresh data folder under root (inheriting this thread's CPU set) and
// signs in as the first-start admin.
bool start(Program& p, const fs::path& root) {
  p.root = root;
  fs::create_directories(root / "appdata/TessaryZuriredu");
  fs::create_directories(root / "config");
  fs::create_directories(root / "data/systems");
  writeFile((root / "appdata/TessaryZuriredu/settings.json").string(),
            "{\"dataDir\": \"" + (root / "data").string() + "\"}");
  int offset = 0;
  for (int tries = 0; tries < 50 && offset <= 0; ++tries) offset = static_cast<int>(freePort()) - 47322;
  if (offset <= 0) return false;
  p.port = static_cast<uint16_t>(47322 + offset);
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
    std::string name = kv.substr(0, kv.find('=') + 1);
    bool ours = false;
    for (const auto& s : env) ours = ours || s.rfind(name, 0) == 0;
    if (!ours) env.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = ZURIREDU_PROGRAM;
  std::vector<char*> argv = {bin.data(), nullptr};
  if (posix_spawn(&p.pid, bin.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  for (int i = 0; i < 300; ++i) {
    Conn c(p.port);
    if (c.ok() && c.ask(p.request("GET", "/api/info", "", false))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Conn c(p.port);
  if (!c.ask(p.request("POST", "/api/login", std::string(R"({"user":"admin","pw":")") + kPassword + "\"}",
                       false))) {
    std::fprintf(stderr, "bench_api: sign-in failed (%d %s)\n", c.status(), c.body().c_str());
    return false;
  }
  std::string set = c.header("set-cookie");
  p.cookie = set.substr(0, set.find(';'));
  return !p.cookie.empty();
}

// k keep-alive clients asking for one request each turn; CPU is the program's.
Sample drive(const Program& p, const CpuSets& cpus, int k, double seconds,
             const std::function<std::string(int)>& next,
             const std::function<void(int, const Conn&)>& seen = {}) {
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < k; ++i) conns.push_back(std::make_unique<Conn>(p.port));
  double cpu0 = procCpu(p.pid);
  Sample s = runThreads(k, cpus.client, seconds, [&](int i) {
    if (!conns[i]->ask(next(i))) return false;
    if (seen) seen(i, *conns[i]);
    return true;
  });
  s.cpu = procCpu(p.pid) - cpu0;
  return s;
}

// ---- the bare file operations ----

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

bool bareWrite(const std::string& path, const std::string& data, long i) {
  std::string tmp = path + "." + std::to_string(i) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok =
      ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fdatasync(fd) == 0;
  ::close(fd);
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string revOf(const std::string& body) {
  size_t at = body.find("\"rev\":\"");
  if (at == std::string::npos) return "";
  at += 7;
  return body.substr(at, body.find('"', at) - at);
}

void runSize(int orders, const CpuSets& cpus, double secs, int nRounds, bool withMe) {
  fs::path root =
      fs::temp_directory_path() / ("bench-api-" + std::to_string(::getpid()) + "-" + std::to_string(orders));
  fs::remove_all(root);
  Program p;
  pinThisThread(cpus.server);  // the program inherits the server CPUs
  bool started = start(p, root);
  pinThisThread(cpus.client);
  if (!started) {
    std::fprintf(stderr, "bench_api: the program did not start\n");
    return;
  }
  const std::string data = (root / "data").string();
  const std::string ordersDir = data + "/zuriredu/orders";
  fs::create_directories(ordersDir);
  for (int i = 0; i < orders; ++i)
    writeFile(ordersDir + "/o25-" + std::to_string(100000 + i) + ".json", orderJSON(i));
  for (int i = 0; i < 20; ++i)
    writeFile(data + "/systems/s" + std::to_string(i) + ".json",
              R"({"id":"s)" + std::to_string(i) + R"(","name":"Lake St"})");

  // Memory of one whole feed, before any other has run.
  Conn probe(p.port);
  probe.ask(p.request("GET", "/api/revs"));
  double rss0 = procMemory(p.pid, "VmRSS");
  probe.ask(p.request("GET", "/api/data"));
  double answer = static_cast<double>(probe.body().size());
  double peakOne = procMemory(p.pid, "VmHWM") - rss0;

  // Each client saves its own order (which names itself by the id it is saved under), carrying
  // the revision of its last save.
  std::vector<std::string> putRevs(8), putRecs(8);
  for (int i = 0; i < 8; ++i) {
    std::string id = "bench-put-" + std::to_string(i);
    putRecs[i] = orderJSON(7, id);
    Conn c(p.port);
    c.ask(p.request("PUT", "/api/order?id=" + id, R"({"rev":"","data":)" + putRecs[i] + "}"));
    putRevs[i] = revOf(c.body());
  }
  auto putReq = [&](int i) {
    return p.request("PUT", "/api/order?id=bench-put-" + std::to_string(i),
                     R"({"rev":")" + putRevs[i] + R"(","data":)" + putRecs[i] + "}");
  };
  auto putSeen = [&](int i, const Conn& c) { putRevs[i] = revOf(c.body()); };
  const std::string revsReq = p.request("GET", "/api/revs"), dataReq = p.request("GET", "/api/data");
  std::atomic<long> seq{0};

  std::vector<Pair> pairs;
  std::string n = std::to_string(orders);
  for (int k : {1, 8}) {
    std::string c = " " + std::to_string(k) + "c";
    pairs.push_back({"/api/revs " + n + c, "ours", "readdir+stat",
                     [&, k] { return drive(p, cpus, k, secs, [&](int) { return revsReq; }); },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int) {
                         bareStat(ordersDir);
                         bareStat(data + "/systems");
                         return true;
                       });
                     }});
    pairs.push_back({"/api/data " + n + c, "ours", "readdir+read",
                     [&, k] { return drive(p, cpus, k, secs, [&](int) { return dataReq; }); },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int) {
                         bareRead(ordersDir);
                         bareRead(data + "/systems");
                         return true;
                       });
                     }});
    pairs.push_back({"PUT /api/order " + n + c, "ours", "write+fdatasync+rename",
                     [&, k] { return drive(p, cpus, k, secs, putReq, putSeen); },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int i) {
                         // In the orders folder itself, under a name the feeds don't list.
                         return bareWrite(ordersDir + "/bare-w" + std::to_string(i) + ".dat", putRecs[i],
                                          ++seq);
                       });
                     }});
  }
  const std::string me = p.request("GET", "/api/me"), info = p.request("GET", "/api/info", "", false);
  if (withMe) {
    pairs.push_back({"signed-in /api/me vs /api/info", "me", "info",
                     [&] { return drive(p, cpus, 1, secs, [&](int) { return me; }); },
                     [&] { return drive(p, cpus, 1, secs, [&](int) { return info; }); }});
  }

  std::printf("\n== %d orders (answer of /api/data: %.1f MB)\n", orders, answer / 1e6);
  auto results = runPairs(pairs, nRounds);
  double r1 = results[0].oursRate(), r8 = results[3].oursRate();
  std::printf("/api/revs with 8 clients: %.2fx the requests/s of one (target: 3x or more)\n",
              r1 > 0 ? r8 / r1 : 0);
  std::printf(
      "resident memory: one /api/data raised the peak by %.1f MB = %.2fx the answer (target: 2x or less); "
      "peak after the load %.1f MB\n",
      peakOne / 1e6, answer > 0 ? peakOne / answer : 0, procMemory(p.pid, "VmHWM") / 1e6);
  std::fflush(stdout);
  fs::remove_all(root);
}

}  // namespace

int main() {
  CpuSets cpus = splitCpus();
  double secs = sampleSeconds();
  int nRounds = rounds();
  std::printf("bench_api: the program on %d CPUs, clients on others; %.1f s per sample\n", cpus.serverCount,
              secs);
  std::printf(
      "targets: /api/revs and /api/data 1.3x or less, PUT 1.5x or less; /api/me 2x or less of /api/info\n");
  runSize(1000, cpus, secs, nRounds, true);
  runSize(10000, cpus, secs, nRounds, false);
  return 0;
}
