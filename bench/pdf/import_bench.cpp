// The page importer on a long source: every page of a 240-page PDF imported into a new document
// against every page of a 30-page one, in the same run. The work per page must not grow with the
// pages before it, so the 240-page import should take about 8 times the 30-page one (target: at
// most 10x; a miss says MISSED and the bench exits non-zero).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/gbench.h"
#include "pagegraft/importer.h"
#include "shared/pdf/document.h"

namespace {

using namespace tessary;

// A source of `pages` Letter pages, each with a heading and twenty lines of text.
std::shared_ptr<const std::string> source(int pages) {
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  for (int p = 1; p <= pages; ++p) {
    d.addPage();
    d.setFont("Helvetica", "B", 14);
    d.cell(0, 10, "Statement page " + std::to_string(p), {}, pdf::Next::NextLine);
    d.setFont("Helvetica", "", 10);
    for (int line = 1; line <= 20; ++line) {
      d.cell(0, 6,
             "Invoice 25-" + std::to_string(1000 + p * 20 + line) + "  rekey and master key work  $125.00",
             {}, pdf::Next::NextLine);
    }
  }
  return std::make_shared<const std::string>(*d.output());
}

void importAll(benchmark::State& state, int pages) {
  auto src = source(pages);
  for (auto _ : state) {
    pagegraft::Importer imp;
    pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
    for (int p = 1; p <= pages; ++p) {
      auto id = pagegraft::importPageInto(imp, doc, src, p);
      if (!id) {
        state.SkipWithError(id.error().message().c_str());
        return;
      }
      doc.addPage();
      if (!pagegraft::useTemplateOn(imp, doc, *id, 0, 0, 0, 0)) state.SkipWithError("draw failed");
    }
    auto out = doc.output();
    if (!out) state.SkipWithError("output failed");
    benchmark::DoNotOptimize(out);
  }
}

void BM_Import30(benchmark::State& state) { importAll(state, 30); }
void BM_Import240(benchmark::State& state) { importAll(state, 240); }

BENCHMARK(BM_Import30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import240)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tessary::bench::initialize(argc, argv);
  std::printf("bench_pagegraft: all pages of a 240-page source against a 30-page one (about 8x; target 10x or less)\n");
  tessary::bench::PairReporter reporter(
      std::vector<tessary::bench::PairReporter::Pair>{{"BM_Import240", "BM_Import30", 10}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return tessary::bench::exitCode();
}
