// The field program as a process, a technician signed in, with 1,000, 10,000 and 50,000 work orders
// of about 540 bytes (all his; BENCH_SIZES changes them): the phones' /api/revs and /api/data with
// 1 and 8 clients against nginx serving the same answer bytes on the same CPUs, and with one
// client also with a work order saved before each poll as a save writes it; the cold first
// /api/revs and /api/data, each the first answer of a program started on the filled folder,
// against the bare reads they rest on, with the resident peak the cold snapshot takes; resident
// memory after the load against the order data. A target missed says MISSED and the bench exits
// non-zero.
//
// The technician's PIN is set through the dispatch program, which is then stopped. The field
// program runs on its own CPU set (4 CPUs when the machine has 8 or more), the clients on another.
// BENCH_SECONDS and BENCH_ROUNDS change the sample length and the number of rounds.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/program.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

// The technician's PIN, set at the office on a folder that has no orders yet, then the orders.
bool prepare(const fs::path& root, int orders) {
  tessary::testing::prepareRoot(root);
  fs::create_directories(root / "appdata/TessaryRovarin");
  const std::string data = (root / "data").string();
  writeFile((root / "appdata/TessaryRovarin/field.json").string(), "{\"dataDir\": \"" + data + "\"}");
  {
    Running dispatch;
    if (!dispatch.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch)) return false;
    uint16_t port = dispatch.port;
    std::string admin = adminSignIn(port, "bench_fieldfeed");
    if (admin.empty()) return false;
    Conn s(port);
    if (!s.ask(request(port, "POST", "/api/operators/save", admin,
                       R"({"name":"Sam Tech","rv":{"on":true,"pin":"246810"}})"))) {
      std::fprintf(stderr, "bench_fieldfeed: operator not saved (%d %s)\n", s.status(), s.body().c_str());
      return false;
    }
  }
  fillData(data, orders, "Sam Tech");
  return true;
}

// The field program started on the prepared folder, the technician signed in.
bool startField(Running& f, const fs::path& root) {
  if (!f.start(FIELD_PROGRAM, root, tessary::web::baseport::kField)) return false;
  Conn c(f.port);
  if (!c.ask(request(f.port, "POST", "/api/login", "", R"({"tech":"Sam Tech","pin":"246810"})"))) {
    std::fprintf(stderr, "bench_fieldfeed: sign-in failed (%d %s)\n", c.status(), c.body().c_str());
    return false;
  }
  f.cookie = cookieOf(c);
  return !f.cookie.empty();
}

void runSize(int orders, const CpuSets& cpus, double secs, int nRounds) {
  // Each size on a file system of its own, made for it: the changed pairs save as a save does.
  FreshFS fresh;
  if (!freshRun(fresh, "bench_fieldfeed", orders, "orders")) return;
  fs::path root = fresh.root() / "run";
  Running f;
  pinThisThread(cpus.server);  // the programs inherit the server CPUs
  // Each cold answer comes from a field program started afresh on the filled folder, asked first.
  bool started = prepare(root, orders) && startField(f, root);
  ColdAnswers cold;
  if (started) cold.revs = coldAnswer(f.pid(), f.port, request(f.port, "GET", "/api/revs", f.cookie));
  f.stop();
  started = started && startField(f, root);
  if (started) cold.data = coldAnswer(f.pid(), f.port, request(f.port, "GET", "/api/data", f.cookie));
  pinThisThread(cpus.client);
  if (!started) {
    std::fprintf(stderr, "bench_fieldfeed: the programs did not start\n");
    missed = true;
    return;
  }
  const std::string data = (root / "data").string();
  const std::string revsReq = request(f.port, "GET", "/api/revs", f.cookie);
  const std::string dataReq = request(f.port, "GET", "/api/data", f.cookie);
  Nginx nginx;
  if (!nginx.start(root / "nginx", cpus.server, cpus.client, 4)) {
    std::fprintf(stderr, "bench_fieldfeed: nginx did not start\n");
    missed = true;
    return;
  }

  std::vector<Pair> pairs;
  std::string n = std::to_string(orders);
  for (int k : {1, 8}) {
    addFeedPairs(pairs, n, data, cpus, secs, revsReq, dataReq, k, f.port, nginx, root / "nginx/www",
                 [&](int clients, std::function<std::string(int)> next) {
                   return drive(f.pid(), f.port, cpus, clients, secs, next);
                 });
  }
  std::printf("all the technician's orders (answer of /api/data: %.1f MB)\n", cold.data.size / 1e6);
  auto results = runPairs(pairs, nRounds);
  feedVerdicts(pairs, results);
  reportColdAndMemory(cold, f.pid(), data, orders);
  std::fflush(stdout);
  f.stop();
}

}  // namespace

int main() {
  RunSettings run = runSettings("bench_fieldfeed", "the field program");
  std::printf(
      "ratios: the program's answer over nginx serving the same bytes; targets: 2x or less of nginx's CPU per "
      "request (3x after a change); a target missed says MISSED and the bench exits non-zero\n");
  for (int n : sizes()) runSize(n, run.cpus, run.secs, run.rounds);
  return exitCode();
}
