// The accounting sync's direct pass in-process over an in-memory ledger (the outside service
// costs nothing, so what is left is the pass's own work), with 200 invoice jobs queued in the
// exchange folder before each pass (BENCH_JOBS changes them), against the bare job work on the
// same job files: each read and decoded, its result written (write + fdatasync + rename) and the
// job file removed. On a fresh file system the bench makes (freshfs.h; the first line says which).
// Target: the pass's wall time per job at most 1.5x the bare work's. A target missed says MISSED
// and the bench exits non-zero.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accountingsync/source/config.h"
#include "accountingsync/source/fakeledger.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/shopdata.h"
#include "bench/acctsync/home.h"
#include "bench/acctsync/jobs.h"
#include "bench/common/bench.h"
#include "bench/common/freshfs.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"

namespace {

using namespace tessary::bench;
using namespace tessary::acctsync;
namespace fs = std::filesystem;
namespace exchange = tessary::exchange;
namespace json = tessary::json;

int jobCount() {
  const char* v = std::getenv("BENCH_JOBS");
  int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? n : 200;
}

}  // namespace

int main() {
  const int jobs = jobCount();
  FreshFS fresh;
  if (!fresh.make("bench-directpass", 400e6)) {
    std::fprintf(stderr, "bench_directpass: no file system for the run\n");
    return 1;
  }
  std::printf("bench_directpass: the direct pass over %d invoice jobs against the bare job work, on %s\n", jobs,
              fresh.said().c_str());
  const fs::path tmp = fresh.root();
  acctsyncHomeIn(tmp);
  (void)updateConfig([&](Config& c) {
    c.provider = "qbo";
    c.dataDir = (tmp / "data").string();
  });
  const Config cfg = loadConfig();
  exchange::store x;
  x.dir = exchange::folderOf((tmp / "data").string());
  // A book of its own for each pass: the ledger's lookups stay as cheap as at the first.
  auto fresh_book = [] {
    auto book = std::make_shared<FakeBook>();
    book->customers.push_back({"c1", "Acme Ltd"});
    return book;
  };
  {
    // A first pass makes the lists and marks the checks done, as in a running shop.
    FakeLedger first(fresh_book());
    Counters counts;
    if (auto st = directPass(first, x, true, counts, cfg); !st) {
      std::fprintf(stderr, "bench_directpass: the first pass failed: %s\n", st.error().message().c_str());
      return 1;
    }
  }
  long round = 0;
  long seq = 0;
  std::vector<Pair> pairs;
  pairs.push_back({"direct pass " + std::to_string(jobs) + " invoices", "pass", "bare job work",
                   [&] {
                     Sample s;
                     if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
                     FakeLedger ledger(fresh_book());
                     Counters counts;
                     double cpu0 = selfCpu();
                     auto t0 = Clock::now();
                     auto st = directPass(ledger, x, false, counts, cfg);
                     s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
                     s.cpu = selfCpu() - cpu0;
                     s.ops = jobs;
                     if (!st || x.anyWork()) s.errors = 1;
                     return s;
                   },
                   [&] {
                     Sample s;
                     if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
                     std::vector<std::string> names = outboxNames(x);
                     double cpu0 = selfCpu();
                     auto t0 = Clock::now();
                     s.errors += bareJobs(x, names, seq);
                     s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
                     s.cpu = selfCpu() - cpu0;
                     s.ops = static_cast<double>(names.size());
                     return s;
                   }});
  auto res = runPairs(pairs, rounds());
  for (const auto& side : {res[0].ours, res[0].base})
    for (const auto& smp : side)
      if (smp.errors > 0) {
        std::printf("a pass or the bare work failed  MISSED\n");
        missed = true;
      }
  verdict("direct pass wall per job / bare job work", res[0].ratio(), 1.5);
  std::printf("direct pass CPU per job / bare job work: %.2fx\n", res[0].cpuRatio());
  return exitCode();
}
