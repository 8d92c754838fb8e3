// The PDF writer on a 20-page document with a photo on every page, against a baseline of
// writing the same bytes to a file, in the same run. Prints the ratio and the document's time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/pdf/document.h"
#include "shared/pdf/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary::pdf;

constexpr int kPages = 20;

const std::vector<std::string>& photos() {
  static std::vector<std::string> p = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kPages; ++i) v.push_back(testing::makeJpeg(1600 + i, 1200));
    return v;
  }();
  return p;
}

std::string buildDocument() {
  Document d(Orientation::Portrait, Unit::Mm, kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 18);
  d.setTitle("Invoice 25-1042 with job photos");
  d.aliasTotalPages();
  d.setFooter([&] {
    d.setY(-13);
    d.setFont("Helvetica", "", 8);
    d.setTextColor(130, 130, 130);
    d.cell(0, 5, "Tessary Locks  -  Invoice 25-1042  -  page " + std::to_string(d.pageNo()) + " of {nb}", {},
           Next::Right, Align::Center);
  });
  for (int i = 0; i < kPages; ++i) {
    std::string name = "photo" + std::to_string(i);
    auto size = d.registerImage(name, photos()[static_cast<std::size_t>(i)], "JPG");
    d.addPage();
    d.setFont("Helvetica", "B", 12);
    d.setTextColor(20, 20, 20);
    d.cell(0, 7, "Job photo " + std::to_string(i + 1), {}, Next::NextLine);
    d.setFont("Helvetica", "", 9);
    d.multiCell(
        0, 4.5,
        "Front door cylinder replaced and rekeyed to the building master; old core returned to the office.");
    d.image(name, 16, 40, 184, 0);
    (void)size;
  }
  auto out = d.output();
  return out ? *out : std::string();
}

std::string path() {
  return (fs::temp_directory_path() / ("bench-pdf-" + std::to_string(::getpid()) + ".pdf")).string();
}

void BM_BaselineWriteFile(benchmark::State& state) {
  std::string bytes = buildDocument();
  std::string p = path();
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  fs::remove(p);
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_Document(benchmark::State& state) {
  photos();
  for (auto _ : state) {
    std::string pdf = buildDocument();
    if (pdf.empty()) state.SkipWithError("document failed");
    benchmark::DoNotOptimize(pdf);
  }
}

BENCHMARK(BM_BaselineWriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Document)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (!r.error_occurred && r.iterations > 0)
        times[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto doc = reporter.times.find("BM_Document");
  auto base = reporter.times.find("BM_BaselineWriteFile");
  if (doc != reporter.times.end() && base != reporter.times.end() && base->second > 0) {
    std::printf("\n20-page document with a photo per page: %.1f ms (goal: under 50 ms)\n", doc->second * 1e3);
    std::printf("ratio to writing the same bytes to a file: %.2fx\n", doc->second / base->second);
  }
  benchmark::Shutdown();
  return 0;
}
