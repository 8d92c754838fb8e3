// The field reading of a vendor invoice (rows, labels, values) on a page where the recognizer ran
// many labels and values together into one word of 100,000 characters, against the same page with
// a run-on word of 1,000 characters (a reading that grows with the word's length gives about 100)
// and against an ordinary invoice page without one, in the same run as adjacent short samples.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/adjacent.h"
#include "shared/ap/fields.h"

namespace {

using namespace tessary::ap;

// An invoice of six rows, 10 px per character; with runOn > 0 the terms row ends in one word of
// that many characters made of labels and values.
OcrPage invoicePage(std::size_t runOn) {
  std::vector<std::vector<std::string>> rows = {{"Acme", "Lock", "Supply"},
                                                {"Invoice", "#", "A-10442"},
                                                {"Invoice", "Date:", "03/04/2025"},
                                                {"Terms:", "Net", "30"},
                                                {"Subtotal", "$100.00"},
                                                {"Total", "Due", "$108.25"}};
  if (runOn > 0) {
    std::string word;
    while (word.size() < runOn) word += "Total:$1.00;Date:01/02/2025;Terms:Net-30;";
    word.resize(runOn);
    rows[3].push_back(word);
  }
  OcrPage p{2000, 2600, {}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double x = 50;
    for (const auto& t : rows[r]) {
      double w = 10.0 * static_cast<double>(t.size());
      p.words.push_back({t, x, 50 + 40.0 * static_cast<double>(r), w, 20});
      x += w + 10;
    }
  }
  return p;
}

void parse(benchmark::State& state, const OcrPage& page) {
  for (auto _ : state) {
    ApFields f = apParse({page}, {}, "2025-03-10");
    if (f.amount != 10825 || f.date != "2025-03-04") state.SkipWithError("the fields were misread");
    benchmark::DoNotOptimize(f);
  }
}

void BM_RunOn100k(benchmark::State& state) {
  static const OcrPage page = invoicePage(100000);
  parse(state, page);
}
void BM_RunOn1k(benchmark::State& state) {
  static const OcrPage page = invoicePage(1000);
  parse(state, page);
}
void BM_Ordinary(benchmark::State& state) {
  static const OcrPage page = invoicePage(0);
  parse(state, page);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("bench_ap: invoice fields with a 100,000-character run-on word (goal: under 1 s; our wall us below)\n");
  std::vector<tessary::bench::AdjacentPair> pairs = {
      {"100k word / 1k word", BM_RunOn100k, BM_RunOn1k, 0, false, 1e6},
      {"100k word / ordinary page", BM_RunOn100k, BM_Ordinary},
  };
  tessary::bench::runAdjacent(argc, argv, pairs);
  benchmark::Shutdown();
  return tessary::bench::exitCode();
}
