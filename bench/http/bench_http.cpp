// Requests per second and CPU per request for a small JSON answer and a 200 KiB static file,
// from our server and from nginx serving the same bytes, in turns over several rounds. Both
// servers run as processes on the same CPU set (4 CPUs when the machine has enough), the clients
// on another; nginx is set up as a production site would be (sendfile, open_file_cache, 4
// workers), our server with 4 I/O threads. 16 keep-alive connections drive each side. Both are
// measured twice: on quiet CPUs, and beside a CPU load the bench starts itself (one spinning process
// per server CPU), as on a shop computer that is busy with other work.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "bench/common/nginx.h"
#include "shared/web/router.h"
#include "shared/web/server.h"
#include "shared/web/static.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

constexpr int kConnections = 16;
constexpr int kWorkers = 4;
const std::string kJson = R"({"ok":true,"rev":"1718000000000000000-2048","items":[1,2,3],"tech":"Sam"})";

struct Child {
  pid_t pid = -1;
  uint16_t port = 0;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  }
};

// Our server in a child process on the server CPUs; it serves until it is sent SIGTERM.
bool startOurs(Child& c, const std::string& big, const cpu_set_t& cpus) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  c.pid = ::fork();
  if (c.pid < 0) return false;
  if (c.pid == 0) {
    ::close(fds[0]);
    pinThisThread(cpus);
    using namespace tessary::web;
    FileSet files;
    files.add("/big.bin", big, false);
    Router mux;
    mux.handle("/api/small", [](ResponseWriter& w, Request&) {
      w.header().set("Content-Type", "application/json");
      (void)w.write(kJson);
    });
    mux.handle("/", fileServer(files.set()));
    ServerOptions o;
    o.ioThreads = kWorkers;
    Server srv(mux.handler(), o);
    auto id = srv.listen("127.0.0.1:0");
    uint16_t port = id && srv.serve(*id) ? srv.port(*id) : 0;
    (void)::write(fds[1], &port, sizeof port);
    ::close(fds[1]);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    srv.close();
    ::_exit(0);
  }
  ::close(fds[1]);
  bool ok = ::read(fds[0], &c.port, sizeof c.port) == sizeof c.port && c.port != 0;
  ::close(fds[0]);
  return ok;
}

// One spinning process per server CPU, pinned there, until the object goes.
struct Load {
  std::vector<pid_t> pids;
  explicit Load(const cpu_set_t& cpus) {
    for (int i = 0; i < CPU_SETSIZE; ++i) {
      if (!CPU_ISSET(i, &cpus)) continue;
      pid_t pid = ::fork();
      if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(i, &one);
        pinThisThread(one);
        for (unsigned long x = 0;; ++x) asm volatile("" : "+r"(x));
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t p : pids) ::kill(p, SIGKILL);
    for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  }
};

// kConnections keep-alive clients; CPU is the server process's (nginx: master and workers).
template <class Server>
Sample drive(const Server& server, const cpu_set_t& clientCpus, const std::string& path, double secs) {
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < kConnections; ++i) conns.push_back(std::make_unique<Conn>(server.port));
  double cpu0 = procCpu(server.pid);
  Sample s = runThreads(kConnections, clientCpus, secs, [&](int i) { return conns[i]->ask(req); });
  s.cpu = procCpu(server.pid) - cpu0;
  return s;
}

}  // namespace

int main() {
  CpuSets cpus = splitCpus(4, 8);
  std::string big(200 * 1024, '\0');
  std::mt19937 rng(7);
  for (char& c : big) c = static_cast<char>(rng());

  fs::path dir = fs::temp_directory_path() / ("bench-http-" + std::to_string(::getpid()));
  fs::create_directories(dir / "www" / "api");
  std::ofstream(dir / "www" / "big.bin", std::ios::binary) << big;
  std::ofstream(dir / "www" / "small.json", std::ios::binary) << kJson;

  Child ours;
  Nginx nginx;
  if (!startOurs(ours, big, cpus.server)) {
    std::fprintf(stderr, "bench_http: our server did not start\n");
    return 1;
  }
  pinThisThread(cpus.client);
  if (!nginx.start(dir, cpus.server, cpus.client, kWorkers,
                   "    location = /api/small { alias " + (dir / "www/small.json").string() + "; }\n")) {
    std::fprintf(stderr, "bench_http: nginx did not start (see %s/error.log)\n", dir.c_str());
    return 1;
  }
  double secs = sampleSeconds();
  std::printf(
      "bench_http: both servers on the same %d CPUs (ours: %d I/O threads, nginx: %d workers with "
      "sendfile and open_file_cache), %d keep-alive connections, %.1f s per sample\n",
      cpus.serverCount, kWorkers, kWorkers, kConnections, secs);
  std::vector<Pair> pairs = {
      {"small JSON (/api/small)", "ours", "nginx",
       [&] { return drive(ours, cpus.client, "/api/small", secs); },
       [&] { return drive(nginx, cpus.client, "/api/small", secs); }},
      {"200 KiB static (/big.bin)", "ours", "nginx",
       [&] { return drive(ours, cpus.client, "/big.bin", secs); },
       [&] { return drive(nginx, cpus.client, "/big.bin", secs); }},
  };
  for (bool loaded : {false, true}) {
    std::printf("\n%s\n", loaded ? "beside a CPU load on the server CPUs (one spinning process each):"
                                  : "quiet server CPUs:");
    std::optional<Load> load;
    if (loaded) load.emplace(cpus.server);
    auto results = runPairs(pairs, rounds());
    for (size_t i = 0; i < pairs.size(); ++i) {
      double c = results[i].cpuRatio();
      std::printf("%-28s requests per CPU second: %.2fx nginx's (target for small JSON: 0.8x or more)\n",
                  pairs[i].name.c_str(), c > 0 ? 1 / c : 0);
    }
    if (!results[0].ours.empty()) {
      double c = results[0].cpuRatio();
      verdict(std::string("small JSON requests per CPU / nginx's, ") + (loaded ? "loaded" : "quiet"), c > 0 ? 1 / c : 0,
              0.8, "x", true);
    }
  }
  fs::remove_all(dir);
  return exitCode();
}
