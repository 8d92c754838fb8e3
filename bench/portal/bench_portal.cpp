// Requests per CPU second of the customer portal program for /healthz and for a signed-in GET of
// /api/me (the session check: device file, off marker and the account looked up), against nginx
// serving the very same answer bytes as static files, in turns over several rounds, with 1, 200
// and 1,000 customer accounts (BENCH_CUSTOMERS changes them), each with its key system and its
// signed-in phone; every connection asks for each phone in turn, nginx for each phone's answer.
// Both run as processes on the same CPUs, the clients on others, 16 keep-alive connections each. Targets:
// a signed-in request at most 2x nginx's CPU at the most customers, and within 1.3x of its cost
// with one customer; a miss says MISSED and the bench exits non-zero.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
// The device id (19 characters, as registration makes them) and session token of account i's phone.
std::string deviceOf(int i) {
  char id[24];
  std::snprintf(id, sizeof id, "d261230091500%06x", i);
  return id;
}
std::string tokenOf(int i) { return tessary::crypto::sha256Hex("phone " + std::to_string(i)); }

// The numbers of customers: BENCH_CUSTOMERS ("1,1000"), else 1, 200 and 1,000.
std::vector<int> customerCounts() { return numbersFrom("BENCH_CUSTOMERS", {1, 200, 1000}); }

// The answer body of one request.
std::string bodyOf(uint16_t port, const std::string& req) {
  tessary::testing::Conn c(port);
  auto a = c.roundTrip(req, false, 60000);
  return a ? a->body : "";
}

// A server under measurement: its process and port.
struct Server {
  pid_t pid;
  uint16_t port;
};

// The requests asked in turn on each connection, each connection starting at its own place.
template <class S>
Sample drive(const S& server, const cpu_set_t& clientCpus, const std::vector<std::string>& reqs, double secs) {
  std::vector<std::unique_ptr<Conn>> conns;
  std::vector<size_t> next;
  for (int i = 0; i < kConnections; ++i) {
    conns.push_back(std::make_unique<Conn>(server.port));
    next.push_back(reqs.size() * i / kConnections);
  }
  double cpu0 = procCpu(server.pid);
  Sample s = runThreads(kConnections, clientCpus, secs,
                        [&](int i) { return conns[i]->ask(reqs[next[i]++ % reqs.size()]); });
  s.cpu = procCpu(server.pid) - cpu0;
  return s;
}

// n accounts as the office writes them, each with a key system and a phone signed in.
void fill(const fs::path& data, int n) {
  fs::create_directories(data / "zuriredu/portal/devices");
  fs::create_directories(data / "systems");
  std::string accounts = "{\n \"accounts\": [";
  auto accountID = [](int i) {
    char id[24];
    std::snprintf(id, sizeof id, "a261230%010d", i);
    return std::string(id);
  };
  for (int i = 0; i < n; ++i) {
    std::string sys = "s" + std::to_string(100000 + i);
    char key[40];
    std::snprintf(key, sizeof key, "K%031d", i);
    accounts += std::string(i ? "," : "") + "\n  {\n   \"id\": \"" + accountID(i) + "\",\n   \"name\": \"Lakeview Dental " +
                std::to_string(i) + "\",\n   \"systemIds\": [\"" + sys + "\"],\n   \"key\": \"" + key +
                "\",\n   \"pin\": \"" + std::to_string(100000 + i) + "\",\n   \"created\": \"2026-12-30T09:15:00.000Z\"\n  }";
    std::ofstream(data / "systems" / (sys + ".json"))
        << R"({"id":")" << sys << R"(","customer":"Lakeview Dental )" << i
        << R"(","site":"1200 W Lake St","sigCard":{"contact":{"addr1":"1200 W Lake St","zip":"60607"}}})";
  }
  std::ofstream(data / "zuriredu/portal/accounts.json") << accounts << "\n ]\n}";
  for (int i = 0; i < n; ++i)
    std::ofstream(data / "zuriredu/portal/devices" / (deviceOf(i) + ".json"))
        << R"({"id":")" << deviceOf(i) << R"(","account":")" << accountID(i) << R"(","hash":")"
        << tessary::crypto::sha256Hex(tokenOf(i))
        << R"(","name":"Sam","label":"iPhone","created":"2026-12-30T09:15:00.000Z","last":"2026-12-30T09:15:00.000Z"})";
}

std::string cookieOf(int i) { return "wcp=" + deviceOf(i) + "." + tokenOf(i); }

struct SizeResult {
  double meCpuUs = 0, meRatio = 0;
  bool ran = false;
};

SizeResult runSize(int n, const CpuSets& cpus, double secs, int nRounds, bool withHealth) {
  fs::path dir = fs::temp_directory_path() / ("bench-portal-" + std::to_string(::getpid()) + "-" + std::to_string(n));
  fs::remove_all(dir);
  fs::create_directories(dir / "appdata/TessaryCustomerPortal");
  fs::create_directories(dir / "www/me");
  std::ofstream(dir / "appdata/TessaryCustomerPortal/settings.json")
      << "{\"dataDir\": \"" << (dir / "data").string() << "\"}";
  fill(dir / "data", n);
  std::printf("\n== %d customer account%s\n", n, n == 1 ? "" : "s");

  // The offset as the portal's tests pick it: above the outgoing port range, with both the public
  // port and the set-up port beside it free; ready once both ports answer.
  const int base = tessary::web::baseport::kPortalPublic;
  const int setup = tessary::web::baseport::kPortalSetup;
  int offset = tessary::testing::freeOffset(base, 2);
  const std::string cookie = cookieOf(n - 1);
  const std::vector<std::string> health = {"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  std::vector<std::string> me, nginxMe;
  for (int i = 0; i < n; ++i) {
    me.push_back("GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookieOf(i) + "\r\n\r\n");
    nginxMe.push_back("GET /me/" + deviceOf(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }

  SizeResult out;
  // The portal inherits the server CPUs from this thread.
  pinThisThread(cpus.server);
  tessary::testing::ProgramUnderTest portal(
      dir, offset,
      {.binary = PORTAL_PROGRAM,
       .basePort = base,
       .extraPorts = {setup},
       .ready = {{base, "/healthz", ""}, {setup, "/setup/status", ""}, {base, "/api/me", "", {{"Cookie", cookie}}}},
       .args = {"-quiet"}});
  pinThisThread(cpus.client);
  if (!portal.waitReady()) {
    std::printf("bench_portal: the portal did not answer: %s  MISSED\n", portal.why().c_str());
    missed = true;
    return out;
  }
  Nginx nginx;
  const Server ours{portal.pid(), static_cast<uint16_t>(portal.port())};
  std::ofstream(dir / "www/healthz", std::ios::binary) << "ok";
  // Each phone's answer, which is also its first request (the one that notes when it was seen).
  for (int i = 0; i < n; ++i) {
    std::string body = bodyOf(ours.port, "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: " +
                                             cookieOf(i) + "\r\n\r\n");
    if (body.find("\"Lakeview Dental " + std::to_string(i) + "\"") == std::string::npos) {
      std::printf("bench_portal: /api/me did not answer customer %d: %s  MISSED\n", i, body.c_str());
      missed = true;
      return out;
    }
    std::ofstream(dir / "www/me" / deviceOf(i), std::ios::binary) << body;
  }
  if (!nginx.start(dir, cpus.server, cpus.client, kWorkers)) {
    std::printf("bench_portal: nginx did not start (see %s/error.log)  MISSED\n", dir.c_str());
    missed = true;
    return out;
  }
  const std::string N = std::to_string(n);
  std::vector<Pair> pairs;
  if (withHealth)
    pairs.push_back({"/healthz", "portal", "nginx", [&] { return drive(ours, cpus.client, health, secs); },
                     [&] { return drive(nginx, cpus.client, health, secs); }});
  pairs.push_back({"signed-in GET /api/me " + N, "portal", "nginx", [&] { return drive(ours, cpus.client, me, secs); },
                   [&] { return drive(nginx, cpus.client, nginxMe, secs); }});
  auto results = runPairs(pairs, nRounds);
  const PairResult& r = results.back();
  if (!r.ours.empty()) out = {r.oursCpuUs(), r.cpuRatio(), true};
  fs::remove_all(dir);
  return out;
}

}  // namespace

int main() {
  CpuSets cpus = splitCpus(4, 8);
  double secs = sampleSeconds();
  std::printf("bench_portal: portal and nginx (%d workers) on the same %d CPUs, %d keep-alive connections, %.1f s "
              "per sample\n",
              kWorkers, cpus.serverCount, kConnections, secs);
  std::vector<int> counts = customerCounts();
  std::vector<std::pair<int, SizeResult>> got;
  for (size_t i = 0; i < counts.size(); ++i) got.emplace_back(counts[i], runSize(counts[i], cpus, secs, rounds(), i == 0));
  std::printf("\n");
  const auto& [most, atMost] = got.back();
  for (const auto& [n, r] : got)
    if (r.ran) std::printf("signed-in GET /api/me with %d customers: %.1f us of CPU, %.2fx nginx's\n", n, r.meCpuUs, r.meRatio);
  if (atMost.ran) verdict("signed-in /api/me " + std::to_string(most) + " customers CPU / nginx", atMost.meRatio, 2);
  const auto& [fewest, atFewest] = got.front();
  if (atMost.ran && atFewest.ran && most != fewest && atFewest.meCpuUs > 0)
    verdict("signed-in /api/me CPU " + std::to_string(most) + " / " + std::to_string(fewest) + " customers",
            atMost.meCpuUs / atFewest.meCpuUs, 1.3);
  return exitCode();
}
