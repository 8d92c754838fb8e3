// Receivables through the dispatch program as a process, with 1,000, 10,000 and 50,000 open
// invoices (BENCH_SIZES changes them) written before it starts: the first /api/ar (the median of
// several programs started afresh) against the bare readdir+read of the folders it is made from
// (run after each of them on the program's CPUs), both in CPU; /api/ar against nginx serving the same answer
// bytes, while nothing changes and with one work order saved before each poll (a new file renamed
// in, on both sides); one customer's statement of 10 invoices against nginx serving the same PDF
// and against a limit of 20 ms; resident memory after the polls against the order data (from
// 10,000 on; after the statements too, shown). A pair that misses its target prints MISSED and the
// bench exits non-zero. Each size runs on a fresh file system the bench makes (freshfs.h; its first
// lines say which).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/program.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

// An order of about 700 bytes with an open invoice; the first 10 are the statement customer's.
std::string invoiceOrder(int n, int total) {
  std::string id = "o25-" + std::to_string(100000 + n);
  std::string sys = n < 10 ? "sst" : "s" + std::to_string(n % 200);
  int day = 1 + n % 28, month = 1 + (n / 28) % 12;
  char date[32];
  std::snprintf(date, sizeof date, "2025-%02d-%02dT10:00:00-05:00", month, day);
  std::string s = R"({"id":")" + id + R"(","no":")" + std::to_string(100000 + n) +
                  R"(","status":"done","created":"2025-03-14T09:26:53-05:00","systemId":")" + sys +
                  R"(","cust":{"name":"Acme Hardware )" + std::to_string(n) +
                  R"(","site":"1200 W Lake St"},"tech":"Sam","lines":[{"what":"Rekey front door","qty":2,"price":4500},)"
                  R"({"what":"Master key system update","qty":1,"price":12000}],"invoice":{"no":"I-)" +
                  std::to_string(100000 + n) + R"(","date":")" + date + R"(","tech":"Sam","total":)" +
                  std::to_string(total) + R"(},"note":")";
  while (s.size() < 680) s += "call ahead, side entrance ";
  return s + R"("})";
}

void fill(const std::string& data, int n) {
  fs::create_directories(data + "/zuriredu/orders");
  fs::create_directories(data + "/systems");
  for (int i = 0; i < n; ++i)
    writeFile(data + "/zuriredu/orders/o25-" + std::to_string(100000 + i) + ".json", invoiceOrder(i, 21000));
  for (int i = 0; i < 200; ++i)
    writeFile(data + "/systems/s" + std::to_string(i) + ".json",
              R"({"id":"s)" + std::to_string(i) + R"(","customer":"Lake St )" + std::to_string(i) +
                  R"(","terms":"net30"})");
  writeFile(data + "/systems/sst.json", R"({"id":"sst","customer":"Statement Co","terms":"net30"})");
}

// One order saved as a save writes it: a new file renamed over the old one.
void saveOrder(const std::string& data, long i) {
  std::string p = data + "/zuriredu/orders/o25-100020.json";
  writeFile(p + ".part", invoiceOrder(20, 21000 + static_cast<int>(i % 1000)));
  fs::rename(p + ".part", p);
}

// The bare reads' wall time and CPU on this thread, added to t and c (twice).
void bareReads(const std::string& data, std::vector<double>& t, std::vector<double>& c) {
  for (int i = 0; i < 2; ++i) {
    auto t0 = Clock::now();
    double c0 = threadCpu();
    bareRead(data + "/zuriredu/orders");
    bareRead(data + "/systems");
    c.push_back(threadCpu() - c0);
    t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

void runSize(int n, const RunSettings& run) {
  // Each size on a file system of its own, made for it: the changed pair saves as a save does.
  FreshFS fresh;
  if (!freshRun(fresh, "bench_ar", n, "open invoices")) return;
  fs::path root = fresh.root() / "run";
  tessary::testing::prepareRoot(root);
  const std::string data = (root / "data").string();
  Running p;
  pinThisThread(run.cpus.server);
  // A first start makes the operators; the program measured starts afresh on the filled folder,
  // so that its first look at the folders counts.
  bool started = p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch) &&
                 !adminSignIn(p.port, "bench_ar").empty();
  p.stop();
  fill(data, n);
  // Read once before either side is timed: a file's first read after its write records its access
  // time (a journal write), which would fall to whichever side read first.
  bareRead(data + "/zuriredu/orders");
  bareRead(data + "/systems");
  // Cold: the first answer of a program that has answered nothing yet (but its sign-in), in
  // programs started afresh; the last one goes on to the pairs. The bare reads run after each
  // one, on the program's CPUs, so that both sides meet the machine as it is at that moment.
  std::vector<double> coldWalls, coldCpus, bareWalls, bareCpus;
  size_t answerSize = 0;
  for (int k = 0; started && k < coldStarts(); ++k) {
    if (k > 0) p.stop();
    pinThisThread(run.cpus.server);
    started = p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch);
    pinThisThread(run.cpus.client);
    p.cookie = started ? adminSignIn(p.port, "bench_ar") : "";
    if (p.cookie.empty()) break;
    ColdAnswer a = coldAnswer(p.pid(), p.port, request(p.port, "GET", "/api/ar", p.cookie));
    if (a.status != 200) {
      std::fprintf(stderr, "bench_ar: /api/ar answered %d\n", a.status);
      missed = true;
      return;
    }
    coldWalls.push_back(a.wall);
    coldCpus.push_back(a.cpu);
    answerSize = static_cast<size_t>(a.size);
    pinThisThread(run.cpus.server);
    bareReads(data, bareWalls, bareCpus);
  }
  pinThisThread(run.cpus.client);
  double coldWall = median(coldWalls), coldCpu = median(coldCpus), bare = median(bareWalls),
         bareCpu = median(bareCpus);
  if (p.cookie.empty()) {
    std::fprintf(stderr, "bench_ar: the program did not start\n");
    missed = true;
    return;
  }
  Nginx nginx;
  if (!nginx.start(root / "nginx", run.cpus.server, run.cpus.client, 4)) {
    std::fprintf(stderr, "bench_ar: nginx did not start\n");
    missed = true;
    return;
  }
  const std::string ar = request(p.port, "GET", "/api/ar", p.cookie);
  const std::string stmt = request(p.port, "GET", "/api/ar/statement.pdf?key=sst", p.cookie);


  fs::path www = root / "nginx/www";
  auto servedAs = [&](const std::string& req, const std::string& file) { return tessary::bench::servedAs(p.port, req, www, file); };
  std::atomic<long> seq{0};
  std::string N = std::to_string(n);
  std::vector<Pair> pairs;
  pairs.push_back({"/api/ar " + N, "ours", "nginx",
                   [&] { return drive(p.pid(), p.port, run.cpus, 1, run.secs, [&](int) { return ar; }); },
                   [&] {
                     std::string get = servedAs(ar, "ar.json");
                     return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [=](int) { return get; });
                   }});
  pairs.push_back({"/api/ar " + N + " changed", "ours", "nginx",
                   [&] {
                     return drive(p.pid(), p.port, run.cpus, 1, run.secs, [&](int) {
                       saveOrder(data, ++seq);
                       return ar;
                     });
                   },
                   [&] {
                     std::string get = servedAs(ar, "ar.json");
                     return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [&, get](int) {
                       saveOrder(data, ++seq);
                       return get;
                     });
                   }});
  std::vector<Pair> statements;
  statements.push_back({"statement " + N, "ours", "nginx",
                        [&] { return drive(p.pid(), p.port, run.cpus, 1, run.secs, [&](int) { return stmt; }); },
                        [&] {
                          std::string get = servedAs(stmt, "statement.pdf");
                          return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [=](int) { return get; });
                        }});
  std::printf("answer of /api/ar: %.1f MB\n", static_cast<double>(answerSize) / 1e6);
  auto res = runPairs(pairs, run.rounds);
  // The book's memory, after the polls: drawing statements brings in the PDF code's pages and its
  // own heap, which are no part of it (said below, not judged).
  double orders = folderBytes(data + "/zuriredu/orders"), rss = procMemory(p.pid(), "VmRSS"),
         anon = procMemory(p.pid(), "RssAnon");
  auto stmtRes = runPairs(statements, run.rounds);
  std::printf("cold first /api/ar (median of %d programs started afresh): %.2f ms wall, %.2f ms CPU; bare "
              "readdir+read (median of %d, after each) %.2f ms wall, %.2f ms CPU; %s\n",
              static_cast<int>(coldCpus.size()), coldWall * 1e3, coldCpu * 1e3, static_cast<int>(bareCpus.size()),
              bare * 1e3, bareCpu * 1e3, loadAverage().c_str());
  // By CPU: the program makes the rows on several threads, the bare reads run on one.
  verdict(("cold /api/ar " + N + " CPU / bare reads"), bareCpu > 0 ? coldCpu / bareCpu : 0, 3);
  if (!res[0].ours.empty()) {
    verdict(("/api/ar " + N + " CPU / nginx"), res[0].cpuRatio(), 3);
    verdict(("/api/ar " + N + " changed CPU / nginx"), res[1].cpuRatio(), 3);
  }
  if (!stmtRes[0].ours.empty()) {
    verdict(("statement " + N + " wall per request"), median([&] {
      std::vector<double> v;
      for (const auto& s : stmtRes[0].ours) v.push_back(s.perOp() * 1e3);
      return v;
    }()), 20, " ms");
  }
  std::printf("resident memory after the polls %.1f MB, of it the heap and stacks %.1f MB; order data %.1f MB\n",
              rss / 1e6, anon / 1e6, orders / 1e6);
  std::printf("resident memory after the statements too %.1f MB, of it the heap and stacks %.1f MB\n",
              procMemory(p.pid(), "VmRSS") / 1e6, procMemory(p.pid(), "RssAnon") / 1e6);
  // From 10,000 invoices on, as the feed benches judge it: below that the program's own code and
  // libraries (some 12 MB resident) outweigh the order data many times.
  if (n >= 10000) verdict(("memory " + N + " / order data"), orders > 0 ? rss / orders : 0, 3);
  std::fflush(stdout);
  p.stop();
}

}  // namespace

int main() {
  RunSettings run = runSettings("bench_ar", "the dispatch program");
  for (int n : sizes()) runSize(n, run);
  return exitCode();
}
