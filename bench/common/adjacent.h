#pragma once
// Google Benchmark pairs measured as adjacent short samples: in every round the two sides of a
// pair run one right after the other (the side that goes first flips each round), so both see
// the same moment of a shared machine; many short rounds instead of a few long ones. The report
// gives CPU per operation first (the figure a busy machine disturbs least), then wall time, then
// the disk's sync latency on its own line when a sync probe was measured.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench.h"

namespace tessary::bench {

using BenchFn = void (*)(benchmark::State&);

struct AdjacentPair {
  std::string name;  // what is compared, for the report
  BenchFn ours, base;
  // The pair's targets, each when above 0: the most its CPU ratio (or, onWall, its wall-time
  // ratio) may be, and the most our wall time per operation may be, in microseconds.
  double target = 0;
  bool onWall = false;
  double oursWallUs = 0;
};

// Rounds for adjacent samples: BENCH_ROUNDS when given, else 30.
inline int adjacentRounds() { return std::getenv("BENCH_ROUNDS") != nullptr ? rounds() : 30; }
// Seconds per short sample: a twentieth of BENCH_SECONDS (default 50 ms).
inline double adjacentSampleSeconds() { return sampleSeconds() / 20; }

// The median, lowest and highest of a set of ratios, as printed by every bench.
struct Spread {
  double median = 0, lo = 0, hi = 0;
};
inline Spread spreadOf(const std::vector<double>& v) {
  if (v.empty()) return {};
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return {tessary::bench::median(v), *lo, *hi};
}

// Registers every pair's two sides next to each other in every round, and a sync probe (when
// given) once per round. Sides are named "<pair>/ours", "<pair>/base" and "sync".
inline void registerAdjacent(const std::vector<AdjacentPair>& pairs, BenchFn syncProbe = nullptr) {
  int n = adjacentRounds();
  double t = adjacentSampleSeconds();
  for (int r = 0; r < n; ++r) {
    for (const auto& p : pairs) {
      auto ours = [&] { benchmark::RegisterBenchmark((p.name + "/ours").c_str(), p.ours)->MinTime(t)->UseRealTime(); };
      auto base = [&] { benchmark::RegisterBenchmark((p.name + "/base").c_str(), p.base)->MinTime(t)->UseRealTime(); };
      if (r % 2 == 0) {
        ours();
        base();
      } else {
        base();
        ours();
      }
    }
    if (syncProbe != nullptr) benchmark::RegisterBenchmark("sync", syncProbe)->MinTime(t)->UseRealTime();
  }
}

// Collects the samples of registerAdjacent's sides and prints, per pair, the median of the
// per-round ratios with their spread, CPU first.
class AdjacentReporter : public benchmark::BenchmarkReporter {
 public:
  explicit AdjacentReporter(std::vector<AdjacentPair> pairs) : pairs_(std::move(pairs)) {}

  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) std::fprintf(stderr, "%s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      auto& s = samples_[r.run_name.function_name];
      s.wall.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
      s.cpu.push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations));
    }
  }
  void Finalize() override {
    std::printf("%d rounds of adjacent %.0f ms samples per side; ratio = ours / the base's per operation, median "
                "(min-max) of the rounds; %s\n",
                adjacentRounds(), adjacentSampleSeconds() * 1e3, loadAverage().c_str());
    std::printf("%-24s %11s %11s %8s %15s   %11s %11s %8s %15s\n", "case", "cpu us", "base cpu", "cpu x", "cpu spread",
                "wall us", "base wall", "wall x", "wall spread");
    for (const auto& p : pairs_) {
      auto a = samples_.find(p.name + "/ours"), b = samples_.find(p.name + "/base");
      if (a == samples_.end() || b == samples_.end()) continue;
      std::vector<double> wall, cpu;
      for (size_t i = 0; i < a->second.wall.size() && i < b->second.wall.size(); ++i) {
        if (b->second.wall[i] > 0) wall.push_back(a->second.wall[i] / b->second.wall[i]);
        if (b->second.cpu[i] > 0) cpu.push_back(a->second.cpu[i] / b->second.cpu[i]);
      }
      Spread c = spreadOf(cpu), w = spreadOf(wall);
      std::printf("%-24s %11.2f %11.2f %8.2f %7.2f-%-7.2f   %11.2f %11.2f %8.2f %7.2f-%-7.2f\n", p.name.c_str(),
                  median(a->second.cpu) * 1e6, median(b->second.cpu) * 1e6, c.median, c.lo, c.hi,
                  median(a->second.wall) * 1e6, median(b->second.wall) * 1e6, w.median, w.lo, w.hi);
      verdicts_.push_back([&p, c, w, wallUs = median(a->second.wall) * 1e6] {
        if (p.target > 0) verdict(p.name + (p.onWall ? " wall" : " CPU"), p.onWall ? w.median : c.median, p.target);
        if (p.oursWallUs > 0) verdict(p.name + " our wall per operation", wallUs / 1e3, p.oursWallUs / 1e3, " ms");
      });
    }
    for (const auto& v : verdicts_) v();
    if (auto s = samples_.find("sync"); s != samples_.end()) {
      Spread l = spreadOf(s->second.wall);
      std::printf("disk sync latency (one fdatasync of a small rewritten file, apart from the pairs): %.1f us "
                  "(%.1f-%.1f)\n",
                  l.median * 1e6, l.lo * 1e6, l.hi * 1e6);
    }
    std::fflush(stdout);
  }

 private:
  struct Samples {
    std::vector<double> wall, cpu;
  };
  std::vector<AdjacentPair> pairs_;
  std::map<std::string, Samples> samples_;
  std::vector<std::function<void()>> verdicts_;
};

// Runs what registerAdjacent registered (flags from the command line still apply); the pairs'
// targets then say MISSED where missed (main returns exitCode()).
inline void runAdjacent(int argc, char** argv, const std::vector<AdjacentPair>& pairs, BenchFn syncProbe = nullptr) {
  benchmark::Initialize(&argc, argv);
  registerAdjacent(pairs, syncProbe);
  AdjacentReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace tessary::bench
