// Requests per CPU second of the customer portal program for /healthz and for a signed-in GET of
// /api/me (session check: device file, off marker and accounts file read on every call), against
// nginx serving the very same answer bytes as static files, in turns over several rounds. Both
// run as processes on the same CPUs, the clients on others, 16 keep-alive connections each.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "bench/common/nginx.h"
#include "tests/support/http.h"
#include "shared/core/crypto.h"

extern char** environ;

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

constexpr int kConnections = 16;
constexpr int kWorkers = 4;
const std::string kToken(64, 'a');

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

bool spawn(Child& c, std::vector<std::string> args, const std::vector<std::string>& extraEnv,
           const cpu_set_t& cpus, const cpu_set_t& back) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pinThisThread(cpus);
  int rc = posix_spawn(&c.pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data());
  pinThisThread(back);
  if (rc != 0) c.pid = -1;
  return rc == 0;
}

bool waitUp(uint16_t port, const std::string& req) {
  for (int i = 0; i < 200; ++i) {
    Conn c(port);
    if (c.ok() && c.ask(req)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The answer body of one request.
std::string bodyOf(uint16_t port, const std::string& req) {
  tessary::testing::Conn c(port);
  auto a = c.roundTrip(req, false, 60000);
  return a ? a->body : "";
}

template <class Server>
Sample drive(const Server& server, const cpu_set_t& clientCpus, const std::string& req, double secs) {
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
  fs::path dir = fs::temp_directory_path() / ("bench-portal-" + std::to_string(::getpid()));
  fs::create_directories(dir / "appdata/TessaryCustomerPortal");
  fs::create_directories(dir / "data/zuriredu/portal/devices");
  fs::create_directories(dir / "www/api");
  std::ofstream(dir / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (dir / "data").string() << "\"}";
  std::ofstream(dir / "data/zuriredu/portal/accounts.json")
      << R"({"accounts":[{"id":"acc1","name":"Bench Co","key":"ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh","pin":"123456"}]})";
  std::ofstream(dir / "data/zuriredu/portal/devices/dev001.json")
      << R"({"id":"dev001","account":"acc1","hash":")" << tessary::crypto::sha256Hex(kToken)
      << R"(","name":"Sam","label":"iPhone","created":"2026-01-01T00:00:00.000Z","last":"2026-01-01T00:00:00.000Z"})";

  // The offset as the tests pick it: above the outgoing port range, with both the public port and
  // the set-up port beside it free.
  int offset = tessary::testing::freePortAbove(47360, 2) - 47360;
  uint16_t pubPort = static_cast<uint16_t>(47360 + offset);

  Child portal;
  Nginx nginx;
  pinThisThread(cpus.client);
  if (!spawn(
          portal, {PORTAL_PROGRAM, "-quiet"},
          {"TESSARY_PORT_OFFSET=" + std::to_string(offset), "TESSARY_APPDATA=" + (dir / "appdata").string(),
           "TESSARY_CONFIG_DIR=" + (dir / "config").string(), "WD_NO_WINDOW=1"},
          cpus.server, cpus.client)) {
    std::fprintf(stderr, "bench_portal: the portal did not start\n");
    return 1;
  }
  portal.port = pubPort;
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string me =
      "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: wcp=dev001." + kToken + "\r\n\r\n";
  if (!waitUp(portal.port, health) || !waitUp(portal.port, me)) {
    std::fprintf(stderr, "bench_portal: the portal did not answer\n");
    return 1;
  }
  std::ofstream(dir / "www/healthz", std::ios::binary) << "ok";
  std::ofstream(dir / "www/api/me", std::ios::binary) << bodyOf(
      portal.port, "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: wcp=dev001." +
                       kToken + "\r\n\r\n");

  if (!nginx.start(dir, cpus.server, cpus.client, kWorkers)) {
    std::fprintf(stderr, "bench_portal: nginx did not start (see %s/error.log)\n", dir.c_str());
    return 1;
  }
  const std::string nginxMe = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  double secs = sampleSeconds();
  std::printf(
      "bench_portal: portal and nginx (%d workers) on the same %d CPUs, %d keep-alive connections, %.1f s "
      "per sample\n",
      kWorkers, cpus.serverCount, kConnections, secs);
  std::vector<Pair> pairs = {
      {"/healthz", "portal", "nginx", [&] { return drive(portal, cpus.client, health, secs); },
       [&] { return drive(nginx, cpus.client, health, secs); }},
      {"signed-in GET /api/me", "portal", "nginx", [&] { return drive(portal, cpus.client, me, secs); },
       [&] { return drive(nginx, cpus.client, nginxMe, secs); }},
  };
  auto results = runPairs(pairs, rounds());
  for (size_t i = 0; i < pairs.size(); ++i) {
    double c = results[i].cpuRatio();
    std::printf("%-24s requests per CPU second: %.2fx nginx's\n", pairs[i].name.c_str(), c > 0 ? 1 / c : 0);
  }
  fs::remove_all(dir);
  return 0;
}
