// The dispatch program as a process, signed in, with 1,000, 10,000 and 50,000 work orders of about
// 540 bytes (BENCH_SIZES changes them), each size on a fresh file system the bench makes
// (freshfs.h; the first lines say which): /api/revs and /api/data with 1 and 8 clients against
// nginx serving the same answer bytes on the same CPUs, and with one client also with a work order
// saved before each poll as a save writes it (the program then patches what it keeps by the names
// changed; nginx serves the bytes of the changed answer); PUT /api/order against the bare write +
// fdatasync + rename (in the orders folder, done by as many threads on the same CPUs), and with
// one client its CPU against the replay of the save's own file calls (replay.h) plus the cheapest
// request (/api/info) asked at the save's pace, the replay itself against the bare save; signed-in /api/me
// against unsigned /api/info; the cold first /api/revs and /api/data, each the first answer of a program
// started on the filled folder, against the bare reads they rest on; resident memory after the load against
// the order data. A target missed says MISSED and the bench exits non-zero.
//
// The program and nginx run on one CPU set (4 CPUs when the machine has 8 or more), the clients on
// another. CPU per operation is the program's own (from /proc) against nginx's, or the bench's
// for the bare file operations. BENCH_SECONDS and BENCH_ROUNDS change the sample length and the
// number of rounds.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/program.h"
#include "bench/common/replay.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

// The dispatch program, signed in as the first-start admin.
struct Program : Running {
  std::string request(const std::string& method, const std::string& target, const std::string& body = "",
                      bool signedIn = true) const {
    return tessary::bench::request(port, method, target, signedIn ? cookie : "", body);
  }
};

// Started on the folders under root (which a first start has prepared) and signed in.
bool start(Program& p, const fs::path& root) {
  if (!p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch)) return false;
  p.cookie = adminSignIn(p.port, "bench_api");
  return !p.cookie.empty();
}

Sample drive(const Program& p, const CpuSets& cpus, int k, double seconds,
             const std::function<std::string(int)>& next,
             const std::function<void(int, const Conn&)>& seen = {}) {
  return tessary::bench::drive(p.pid(), p.port, cpus, k, seconds, next, seen);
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
  // Each size on a file system of its own, made for it.
  FreshFS fresh;
  if (!freshRun(fresh, "bench_api", orders, "orders")) return;
  fs::path root = fresh.root() / "run";
  tessary::testing::prepareRoot(root);
  const std::string data = (root / "data").string();
  const std::string ordersDir = data + "/zuriredu/orders";
  Program p;
  pinThisThread(cpus.server);  // the program inherits the server CPUs
  // A first start makes the operators; each cold answer then comes from a program started afresh
  // on the filled folder, asked first.
  bool started = start(p, root);
  p.stop();
  fillData(data, orders, "Sam");
  ColdAnswers cold;
  started = started && start(p, root);
  if (started) cold.revs = coldAnswer(p.pid(), p.port, p.request("GET", "/api/revs"));
  p.stop();
  started = started && start(p, root);
  if (started) cold.data = coldAnswer(p.pid(), p.port, p.request("GET", "/api/data"));
  pinThisThread(cpus.client);
  if (!started) {
    std::fprintf(stderr, "bench_api: the program did not start\n");
    missed = true;
    return;
  }
  Nginx nginx;
  if (!nginx.start(root / "nginx", cpus.server, cpus.client, 4)) {
    std::fprintf(stderr, "bench_api: nginx did not start\n");
    missed = true;
    return;
  }
  const std::string revsReq = p.request("GET", "/api/revs"), dataReq = p.request("GET", "/api/data");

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
  std::atomic<long> seq{0};
  // The wall time of one client's save in its last sample: the pace /api/info is asked at for the
  // save's reference (a request that finds the program idle costs more than one back to back).
  double savePace = 0.002;

  std::vector<Pair> pairs;
  std::string n = std::to_string(orders);
  for (int k : {1, 8}) {
    addFeedPairs(pairs, n, data, cpus, secs, revsReq, dataReq, k, p.port, nginx, root / "nginx/www",
                 [&](int clients, std::function<std::string(int)> next) {
                   return drive(p, cpus, clients, secs, next);
                 });
    pairs.push_back({"PUT /api/order " + n + " " + std::to_string(k) + "c", "ours", "write+fdatasync+rename",
                     [&, k] {
                       Sample s = drive(p, cpus, k, secs, putReq, putSeen);
                       if (k == 1 && s.ops > 0) savePace = s.perOp();
                       return s;
                     },
                     [&, k] {
                       return runThreads(k, cpus.server, secs, [&](int i) {
                         // In the orders folder itself, under a name the feeds don't list.
                         return bareWrite(ordersDir + "/bare-w" + std::to_string(i) + ".dat", putRecs[i],
                                          ++seq);
                       });
                     }});
  }
  const std::string me = p.request("GET", "/api/me"), info = p.request("GET", "/api/info", "", false);
  // The save's reference: its own file calls replayed, on a record of its own in the orders
  // folder under a name the feeds don't list (looking at a backup copy of its own), and the
  // cheapest request the program serves, asked at the save's pace.
  const std::string replayRecord = ordersDir + "/bare-r0.dat",
                    replayBackup = data + "/backups/replay/orders-bare-r0.json";
  fs::create_directories(data + "/backups/replay");
  writeFile(replayRecord, putRecs[0]);
  writeFile(replayBackup, putRecs[0]);
  const SaveReplay replay(ordersDir, replayRecord, replayBackup);
  const size_t replayPair = pairs.size();
  pairs.push_back({"PUT /api/order " + n + " 1c file calls", "replay", "write+fdatasync+rename",
                   [&] { return runThreads(1, cpus.server, secs, [&](int) { return replay(putRecs[0]); }); },
                   [&] {
                     return runThreads(1, cpus.server, secs, [&](int i) {
                       return bareWrite(ordersDir + "/bare-w" + std::to_string(i) + ".dat", putRecs[i],
                                        ++seq);
                     });
                   }});
  const size_t infoPair = pairs.size();
  pairs.push_back({"PUT /api/order " + n + " 1c pace /api/info", "paced", "back to back",
                   [&] {
                     auto at = Clock::now();
                     const auto step =
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(savePace));
                     return drive(p, cpus, 1, secs, [&](int) {
                       std::this_thread::sleep_until(at += step);
                       return info;
                     });
                   },
                   [&] { return drive(p, cpus, 1, secs, [&](int) { return info; }); }});
  if (withMe) {
    pairs.push_back({"signed-in /api/me vs /api/info", "me", "info",
                     [&] { return drive(p, cpus, 1, secs, [&](int) { return me; }); },
                     [&] { return drive(p, cpus, 1, secs, [&](int) { return info; }); }});
  }

  std::printf("answer of /api/data: %.1f MB\n", cold.data.size / 1e6);
  auto results = runPairs(pairs, nRounds);
  auto indexOf = [&](const std::string& name) {
    for (size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i].name == name) return i;
    return pairs.size();
  };
  auto rateOf = [&](const std::string& name) {
    size_t i = indexOf(name);
    return i < pairs.size() ? results[i].oursRate() : 0.0;
  };
  double r1 = rateOf("/api/revs " + n + " 1c"), r8 = rateOf("/api/revs " + n + " 8c");
  if (r1 > 0 && r8 > 0) verdict("/api/revs " + n + " 8 clients' requests/s / one's", r8 / r1, 3, "x", true);
  feedVerdicts(pairs, results);
  // The save of one client: its CPU against the replay of its file calls plus /api/info at its
  // pace, round by round; the replay's CPU against the bare save's; its wall time against the bare
  // save's.
  if (size_t put = indexOf("PUT /api/order " + n + " 1c"); put < pairs.size() && !results[put].ours.empty() &&
                                                           !results[replayPair].ours.empty() &&
                                                           !results[infoPair].ours.empty()) {
    const PairResult& pr = results[put];
    const PairResult& rr = results[replayPair];
    const PairResult& ir = results[infoPair];
    std::vector<double> ratio, above, reference;
    for (size_t i = 0; i < pr.ours.size() && i < rr.ours.size() && i < ir.ours.size(); ++i) {
      double ref = rr.ours[i].cpuPerOp() + ir.ours[i].cpuPerOp();
      if (ref > 0) ratio.push_back(pr.ours[i].cpuPerOp() / ref);
      above.push_back((pr.ours[i].cpuPerOp() - rr.ours[i].cpuPerOp()) * 1e6);
      reference.push_back(ref * 1e6);
    }
    std::printf(
        "PUT /api/order %s 1c: %.1f us of CPU, %.1f us above the replay of its file calls (%.1f us; the "
        "bare save %.1f us); reference (replay + /api/info at the save's pace, %.1f us) %.1f us\n",
        n.c_str(), pr.oursCpuUs(), median(above), rr.oursCpuUs(), rr.baseCpuUs(), ir.oursCpuUs(),
        median(reference));
    verdict("PUT /api/order " + n + " 1c CPU / (replay + paced /api/info)", median(ratio), 1.3);
    verdict("PUT /api/order " + n + " 1c replay CPU / bare save", rr.cpuRatio(), 1.5);
    verdict("PUT /api/order " + n + " 1c wall / bare save", pr.ratio(), 1.5);
  }
  if (size_t mi = indexOf("signed-in /api/me vs /api/info"); mi < pairs.size() && !results[mi].ours.empty()) {
    verdict("signed-in /api/me CPU / /api/info", results[mi].cpuRatio(), 2);
    verdict("signed-in /api/me wall / /api/info", results[mi].ratio(), 2);
  }
  reportColdAndMemory(cold, p.pid(), data, orders);
  std::fflush(stdout);
  p.stop();
}

}  // namespace

int main() {
  RunSettings run = runSettings("bench_api", "the program");
  std::printf(
      "targets: /api/revs and /api/data 2x or less of nginx's CPU per request (3x after a change); PUT 1.3x "
      "or "
      "less in CPU of the replay of its file calls + /api/info at its pace, the replay 1.5x or less of the "
      "bare "
      "save's CPU, the save 1.5x of the bare save in wall time; /api/me 2x or less of "
      "/api/info; a target missed says MISSED and the bench exits non-zero\n");
  bool first = true;
  for (int n : sizes()) {
    runSize(n, run.cpus, run.secs, run.rounds, first);
    first = false;
  }
  return exitCode();
}
