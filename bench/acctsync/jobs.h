#pragma once
// What the accounting sync's benches share: invoice jobs queued as the office programs queue them,
// the file system's own part of a job as the bare work the program's cost is set against, and the
// verdicts of a bench run at several numbers of jobs.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench.h"

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"

namespace tessary::bench {

// Queues n invoice jobs of one customer (listID c1, "Acme Ltd"), numbered after round so that no
// two rounds share a number; false when one couldn't be queued.
inline bool queueInvoices(const exchange::store& x, int n, long round) {
  for (int i = 0; i < n; ++i) {
    std::string ref = std::to_string(round * 100000 + i);
    auto job = json::parse(R"({"refNumber":")" + ref +
                           R"(","txnDate":"2026-03-10","subtotal":100,"total":107.25,"memo":"Rekey front door",)"
                           R"("lines":[{"item":{"listID":"i1","fullName":"Rekey"},"qty":2,"rate":50,"amount":100,)"
                           R"("taxable":false}],"customer":{"listID":"c1","fullName":"Acme Ltd"}})");
    if (!job || !exchange::queueJob(x, exchange::kInvoice, "r" + ref, *job)) return false;
  }
  return true;
}

// The file system's own part of a job: the job file read and decoded, a result written beside
// the others as a save writes (a new file synced and renamed in), the job file removed. i keeps
// the temporary names apart.
inline bool bareJob(const std::string& dir, const std::string& name, long i) {
  const std::string job = dir + "/outbox/" + name;
  int fd = ::open(job.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  auto v = json::parse(text);
  if (!v) return false;
  json::Value r = json::Value::newObject();
  r.set("status", "posted");
  r.set("refNumber", v->memberText("refNumber"));
  const std::string bytes = json::encode(r, {.indent = 2});
  const std::string res = dir + "/results/" + name, tmp = res + "." + std::to_string(i) + ".tmp";
  fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fdatasync(fd) == 0;
  ::close(fd);
  return ok && ::rename(tmp.c_str(), res.c_str()) == 0 && ::unlink(job.c_str()) == 0;
}


// The job files of the outbox, by name.
inline std::vector<std::string> outboxNames(const exchange::store& x) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(x.dir + "/outbox")) names.push_back(e.path().filename().string());
  return names;
}

// bareJob for each of names; the number that failed. seq keeps the temporary names apart.
inline long bareJobs(const exchange::store& x, const std::vector<std::string>& names, long& seq) {
  long failed = 0;
  for (const auto& n : names)
    if (!bareJob(x.dir, n, ++seq)) ++failed;
  return failed;
}

// The numbers of jobs a bench runs with: BENCH_JOBS ("100,1000"), else 100 and 1,000.
inline std::vector<int> jobSizes() {
  std::vector<int> out;
  const char* v = std::getenv("BENCH_JOBS");
  for (std::string_view rest = v != nullptr ? v : ""; !rest.empty();) {
    size_t comma = rest.find(',');
    if (int n = std::atoi(std::string(rest.substr(0, comma)).c_str()); n > 0) out.push_back(n);
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  }
  if (out.empty()) out = {100, 1000};
  return out;
}

// Sessions or passes per sample: at least 1,000 jobs in all, so that the program's CPU is well
// above the resolution it is read with, and so that every size leaves as many results on file
// after each sample (the folders the jobs pass through are as big at every size).
inline int runsPerSample(int jobs) { return jobs >= 1000 ? 1 : (1000 + jobs - 1) / jobs; }

// One number of jobs' outcome: our CPU per job, once its pair ran.
struct SizeResult {
  int jobs = 0;
  double oursCpuUs = 0;
  bool ran = false;
};

// The pair's verdicts at a number of jobs (what names our side): any failed sample, and our CPU
// per job at most 2x the base's. Nothing when BENCH_ONLY left the pair out.
inline SizeResult judgeSize(const PairResult& res, const std::string& what, int jobs) {
  SizeResult out{.jobs = jobs};
  if (res.ours.empty()) return out;
  long errors = 0;
  for (const auto& side : {res.ours, res.base})
    for (const auto& smp : side) errors += smp.errors;
  if (errors > 0) {
    std::printf("%ld samples failed  MISSED\n", errors);
    missed = true;
  }
  out.ran = true;
  out.oursCpuUs = res.oursCpuUs();
  verdict(what + " CPU per job / base, " + std::to_string(jobs) + " jobs", res.cpuRatio(), 2);
  return out;
}

// The last number of jobs' CPU per job within 1.3x of the first's: the cost grows with the jobs
// and no faster.
inline void judgeLinear(const std::vector<SizeResult>& sizes, const std::string& what) {
  if (sizes.size() < 2 || !sizes.front().ran || !sizes.back().ran || sizes.front().oursCpuUs <= 0) return;
  verdict(what + " CPU per job, " + std::to_string(sizes.back().jobs) + " / " + std::to_string(sizes.front().jobs) +
              " jobs",
          sizes.back().oursCpuUs / sizes.front().oursCpuUs, 1.3);
}

}  // namespace tessary::bench
