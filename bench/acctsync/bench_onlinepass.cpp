// The accounting sync's online ledger pass in-process through the QuickBooks Online adapter and
// its HTTPS client, against the fake provider on 127.0.0.1 (served from the bench's own threads,
// so it costs the pass nothing), with 100 and 1,000 invoice jobs queued (BENCH_JOBS "100,1000"
// changes them). Against the bare work of the same jobs: each job file read and decoded, its
// result written (write + fdatasync + rename), the job removed, plus the requests' own cost: the
// pass's very requests (method, address, headers and body as the provider got them) sent again
// through the same HTTPS client to the same provider. Judged by the CPU of the thread that runs
// the pass or the bare work, over passes of the same size until a sample holds 1,000 jobs.
// Targets: CPU per job at most 2x the bare work's, and 1,000 jobs' CPU per job within 1.3x of 100
// jobs'. A target missed says MISSED and the bench exits non-zero.

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accountingsync/source/config.h"
#include "accountingsync/source/fakeqbo.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/keys.h"
#include "accountingsync/source/oauth.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/qbo.h"
#include "accountingsync/source/shopdata.h"
#include "bench/acctsync/home.h"
#include "bench/acctsync/jobs.h"
#include "bench/common/bench.h"
#include "bench/common/freshfs.h"
#include "bench/common/program.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "shared/web/client.h"

namespace {

using namespace tessary::bench;
using namespace tessary::acctsync;
namespace fs = std::filesystem;
namespace exchange = tessary::exchange;
namespace json = tessary::json;
namespace web = tessary::web;

// CPU seconds of the calling thread: the pass's, not the fake provider's beside it.
double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

json::Value J(std::string_view text) { return *json::parse(text); }

// One request as the provider got it, to be sent again.
web::Client::Request again(const std::string& base, const testing::Hit& h) {
  web::Client::Request r;
  r.method = h.method;
  r.url = base + h.path + (h.raw.empty() ? "" : "?" + h.raw);
  r.timeout = kHttpLimit;
  r.followRedirects = true;
  for (const char* name : {"Authorization", "Accept", "Content-Type"})
    if (auto v = h.headers.find(name)) r.headers.set(name, *v);
  r.body = h.body;
  return r;
}

SizeResult runSize(int jobs, const fs::path& caDir) {
  SizeResult out{.jobs = jobs};
  FreshFS fresh;
  if (!freshRun(fresh, "bench-onlinepass", jobs, "invoice jobs a pass")) return out;
  const fs::path tmp = fresh.root();
  acctsyncHomeIn(tmp);
  testing::FakeQbo fake(caDir);
  ::setenv("TESSARY_TEST_CA", fake.caFile().c_str(), 1);
  ::setenv("TESSARY_LEDGER_TEST", fake.base().c_str(), 1);
  writeFile(keysFile(), R"({"qbo":{"clientId":"qbo-client","clientSecret":"qbo-secret-XYZ"}})");
  TokenSet t;
  t.Access = "acc-0";
  t.Refresh = "ref-0";
  t.Expiry = tessary::now() + std::chrono::hours(6);
  t.Realm = fake.realm();
  registerQBO();
  bool ok = static_cast<bool>(saveTokens("qbo", t)) && static_cast<bool>(updateConfig([&](Config& c) {
              c.provider = "qbo";
              c.dataDir = (tmp / "data").string();
            }));
  fake.add("Customer", J(R"({"Id":"c1","DisplayName":"Acme Ltd"})"));
  fake.add("Account", J(R"({"Id":"bank1","Name":"Checking","AccountType":"Bank"})"));
  fake.add("Account", J(R"({"Id":"u1","Name":"Undeposited Funds","AccountType":"Other Current Asset",
      "AccountSubType":"UndepositedFunds"})"));
  fake.add("Item", J(R"({"Id":"i1","Name":"Rekey","Type":"Service"})"));
  const Config cfg = loadConfig();
  exchange::store x;
  x.dir = exchange::folderOf((tmp / "data").string());
  auto passed = [&] {
    json::Value st;
    return x.read("status.json", st) && st["lastSession"].memberText("error").empty() && !x.anyWork();
  };

  long round = 0, seq = 0;
  // A first pass reads the lists and does the due checks, as in a running shop; the next one's
  // requests are kept to be sent again.
  runDirectPass(true, cfg);
  ok = ok && passed() && queueInvoices(x, jobs, ++round);
  fake.clearHits();
  if (ok) runDirectPass(false, cfg);
  std::vector<testing::Hit> hits = fake.hits();
  if (!ok || !passed() || hits.empty()) {
    std::printf("the first passes failed  MISSED\n");
    missed = true;
    return out;
  }
  size_t sent = 0, back = 0;
  std::vector<web::Client::Request> replay;
  for (const auto& h : hits) {
    replay.push_back(again(fake.base(), h));
    sent += h.body.size();
  }
  const web::Client client;
  for (const auto& r : replay)
    if (auto a = client.send(r)) back += a->body.size();
  std::printf("a pass of %d jobs: %zu requests, %.0f kB sent and %.0f kB answered\n", jobs, hits.size(),
              static_cast<double>(sent) / 1e3, static_cast<double>(back) / 1e3);

  const int k = runsPerSample(jobs);
  std::vector<Pair> pairs;
  pairs.push_back({"online ledger pass " + std::to_string(jobs), "pass", "bare work + requests",
                   [&] {
                     Sample s;
                     for (int i = 0; i < k; ++i) {
                       if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
                       double cpu0 = threadCpu();
                       auto t0 = Clock::now();
                       runDirectPass(false, cfg);
                       s.wall += std::chrono::duration<double>(Clock::now() - t0).count();
                       s.cpu += threadCpu() - cpu0;
                       s.ops += jobs;
                       if (!passed()) ++s.errors;
                     }
                     return s;
                   },
                   [&] {
                     Sample s;
                     for (int i = 0; i < k; ++i) {
                       if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
                       std::vector<std::string> names = outboxNames(x);
                       double cpu0 = threadCpu();
                       auto t0 = Clock::now();
                       s.errors += bareJobs(x, names, seq);
                       for (const auto& r : replay)
                         if (auto a = client.send(r); !a || !a->ok()) ++s.errors;
                       s.wall += std::chrono::duration<double>(Clock::now() - t0).count();
                       s.cpu += threadCpu() - cpu0;
                       s.ops += static_cast<double>(names.size());
                     }
                     return s;
                   }});
  return judgeSize(runPairs(pairs, rounds())[0], "pass", jobs);
}

}  // namespace

int main() {
  std::printf("bench_onlinepass: online ledger passes against the bare job work plus the same requests; %s\n",
              loadAverage().c_str());
  // One CA for the whole run: the client reads its file once.
  const fs::path caDir = fs::temp_directory_path() / ("bench-onlinepass-ca-" + std::to_string(::getpid()));
  fs::create_directories(caDir);
  std::vector<SizeResult> sizes;
  for (int n : jobSizes()) sizes.push_back(runSize(n, caDir));
  std::error_code ec;
  fs::remove_all(caDir, ec);
  judgeLinear(sizes, "pass");
  std::printf("%s\n", loadAverage().c_str());
  return exitCode();
}
