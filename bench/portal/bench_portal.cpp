// Requests per CPU second of the customer portal program for /healthz and for a signed-in GET of
// /api/me (session check: device file, off marker and accounts file read on every call), against
// nginx serving the very same answer bytes as static files, in turns over several rounds. Both
// run as processes on the same CPUs, the clients on others, 16 keep-alive connections each.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "bench/common/nginx.h"
#include "shared/core/crypto.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

constexpr int kConnections = 16;
constexpr int kWorkers = 4;
const std::string kToken(64, 'a');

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

// A server under measurement: its process and port.
struct Server {
  pid_t pid;
  uint16_t port;
};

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

  // The offset as the portal's tests pick it: above the outgoing port range, with both the public
  // port and the set-up port beside it free; ready once both ports answer.
  const int base = tessary::web::baseport::kPortalPublic;
  const int setup = tessary::web::baseport::kPortalSetup;
  int offset = tessary::testing::freeOffset(base, 2);
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string me =
      "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: wcp=dev001." + kToken + "\r\n\r\n";

  // The portal inherits the server CPUs from this thread.
  pinThisThread(cpus.server);
  tessary::testing::ProgramUnderTest portal(
      dir, offset,
      {.binary = PORTAL_PROGRAM,
       .basePort = base,
       .extraPorts = {setup},
       .ready = {{base, "/healthz", ""},
                 {setup, "/setup/status", ""},
                 {base, "/api/me", "", {{"Cookie", "wcp=dev001." + kToken}}}},
       .args = {"-quiet"}});
  pinThisThread(cpus.client);
  if (!portal.waitReady()) {
    std::fprintf(stderr, "bench_portal: the portal did not answer: %s\n", portal.why().c_str());
    return 1;
  }
  Nginx nginx;
  const Server ours{portal.pid(), static_cast<uint16_t>(portal.port())};
  std::ofstream(dir / "www/healthz", std::ios::binary) << "ok";
  std::ofstream(dir / "www/api/me", std::ios::binary) << bodyOf(
      ours.port, "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: wcp=dev001." +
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
      {"/healthz", "portal", "nginx", [&] { return drive(ours, cpus.client, health, secs); },
       [&] { return drive(nginx, cpus.client, health, secs); }},
      {"signed-in GET /api/me", "portal", "nginx", [&] { return drive(ours, cpus.client, me, secs); },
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
