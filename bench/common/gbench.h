#pragma once
// Google Benchmark runs as comparisons: each benchmark repeated (BENCH_ROUNDS, default 5) with
// the repetitions of all benchmarks interleaved at random, then per pair the median of the
// per-repetition ratios, their spread, and CPU time next to wall time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench.h"

namespace tessary::bench {

// argv with the repetition, interleaving and sample-time flags added in front (flags given on
// the command line come later and win).
inline std::vector<char*> gbenchArgs(int argc, char** argv, std::vector<std::string>& keep) {
  keep = {"--benchmark_repetitions=" + std::to_string(rounds()),
          "--benchmark_enable_random_interleaving=true",
          "--benchmark_min_time=" + std::to_string(sampleSeconds() / 2)};
  std::vector<char*> out = {argv[0]};
  for (auto& k : keep) out.push_back(k.data());
  for (int i = 1; i < argc; ++i) out.push_back(argv[i]);
  out.push_back(nullptr);
  return out;
}

// Google Benchmark set up with gbenchArgs (the arguments are kept for the whole run).
inline void initialize(int argc, char** argv) {
  static std::vector<std::string> keep;
  static std::vector<char*> args;
  args = gbenchArgs(argc, argv, keep);
  int n = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&n, args.data());
}

class PairReporter : public benchmark::BenchmarkReporter {
 public:
  struct Pair {
    const char* what;
    const char* base;
    double most = 0;  // the CPU ratio's target (0: none)
  };
  explicit PairReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred)
        std::fprintf(stderr, "%s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      auto& s = samples_[r.run_name.function_name];
      s.wall.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
      s.cpu.push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations));
    }
  }
  void Finalize() override {
    std::printf("%d repetitions each, interleaved at random; ratio = time per operation / the base's; %s\n",
                rounds(), loadAverage().c_str());
    std::printf("%-28s %11s %11s %8s %11s %11s %8s %15s\n", "case / base", "cpu us", "base cpu us", "cpu x", "us",
                "base us", "ratio", "spread");
    for (const auto& p : pairs_) {
      auto a = samples_.find(p.what), b = samples_.find(p.base);
      if (a == samples_.end() || b == samples_.end()) continue;
      std::vector<double> wall, cpu;
      for (size_t i = 0; i < a->second.wall.size() && i < b->second.wall.size(); ++i) {
        if (b->second.wall[i] > 0) wall.push_back(a->second.wall[i] / b->second.wall[i]);
        if (b->second.cpu[i] > 0) cpu.push_back(a->second.cpu[i] / b->second.cpu[i]);
      }
      if (wall.empty()) continue;
      auto [lo, hi] = std::minmax_element(wall.begin(), wall.end());
      std::string name = std::string(p.what) + " / " + p.base;
      std::printf("%-28s %11.2f %11.2f %8.2f %11.2f %11.2f %8.2f %7.2f-%-7.2f\n", name.c_str(),
                  median(a->second.cpu) * 1e6, median(b->second.cpu) * 1e6, median(cpu), median(a->second.wall) * 1e6,
                  median(b->second.wall) * 1e6, median(wall), *lo, *hi);
      if (p.most > 0) verdict(name + " CPU", median(cpu), p.most);
    }
    std::fflush(stdout);
  }

 private:
  struct Samples {
    std::vector<double> wall, cpu;
  };
  std::vector<Pair> pairs_;
  std::map<std::string, Samples> samples_;
};

}  // namespace tessary::bench
