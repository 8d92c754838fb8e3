// ImportDir of a data folder of 10,000 records against one bare libpq COPY of the same rows into
// the same table, measured in the same run and printed as a ratio. Needs a server: TESSARY_TEST_PG
// (or TESSARY_TEST_PG_FILE).
//
//   bare_copy    the rows held in memory, put into COPY's binary form and sent with PQputCopyData
//                in one transaction
//   import_dir   ImportDir of the folder: the walk, reading each file, the COPY and the commit
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shared/dbserver/bulk.h"
#include "shared/store/pg/db.h"

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr int kRecords = 10000;

std::string serverDsn() {
  if (const char* v = std::getenv("TESSARY_TEST_PG"); v != nullptr && *v != '\0') return v;
  if (const char* f = std::getenv("TESSARY_TEST_PG_FILE"); f != nullptr) {
    std::ifstream in(f);
    std::string line;
    std::getline(in, line);
    return line;
  }
  return "";
}

struct Env {
  std::string dsn = serverDsn();
  std::string dir = "/tmp/tessary-dbserver-bench-" + std::to_string(getpid());
  struct Row {
    std::string path, lpath, parent, name, data;
    bool isDir;
  };
  std::vector<Row> rows;  // the same rows, to be sent in COPY's binary form
  PGconn* raw = nullptr;
  int round = 0;
};

Env& env() {
  static Env* e = [] {
    auto* e = new Env;
    // 100 folders of 100 records, each about 500 bytes, as a dispatch folder holds them.
    for (int f = 0; f < 100; ++f) {
      std::string folder = "zuriredu/orders" + std::to_string(f);
      fs::create_directories(e->dir + "/" + folder);
      e->rows.push_back({folder, folder, "zuriredu", "orders" + std::to_string(f), "", true});
      for (int i = 0; i < kRecords / 100; ++i) {
        std::string name = "o" + std::to_string(f * 100 + i) + ".json";
        std::string record =
            R"({"id":")" + name + R"(","status":"scheduled","notes":")" + std::string(440, 'x') + "\"}";
        std::ofstream(e->dir + "/" + folder + "/" + name) << record;
        e->rows.push_back({folder + "/" + name, folder + "/" + name, folder, name, record, false});
      }
    }
    auto tables = store::pg::Open(e->dsn, "bench_setup");
    e->raw = PQconnectdb(e->dsn.c_str());
    if (!tables || !(*tables)->Ready() || PQstatus(e->raw) != CONNECTION_OK) {
      std::fprintf(stderr, "bench_dbserver: no database (set TESSARY_TEST_PG)\n");
      std::exit(1);
    }
    return e;
  }();
  return *e;
}

void exec(const std::string& sql) {
  PGresult* r = PQexec(env().raw, sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), PQresultErrorMessage(r));
    std::exit(1);
  }
  PQclear(r);
}

std::string nextOffice() {
  return "bench_bulk_" + std::to_string(getpid()) + "_" + std::to_string(env().round++);
}

void dropOffice(const std::string& office) { exec("DELETE FROM wdl_files WHERE office = '" + office + "'"); }

void be(std::string& out, uint64_t v, int bytes) {
  for (int s = (bytes - 1) * 8; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

void field(std::string& out, const std::string& v) {
  be(out, v.size(), 4);
  out += v;
}

// The rows of one office in COPY's binary form.
std::string binaryRows(const std::string& office) {
  std::string out("PGCOPY\n\377\r\n\0", 11);
  be(out, 0, 4);
  be(out, 0, 4);
  for (const auto& r : env().rows) {
    be(out, 9, 2);
    field(out, office);
    field(out, r.path);
    field(out, r.lpath);
    field(out, r.parent);
    field(out, r.name);
    be(out, 1, 4);
    out.push_back(r.isDir ? 1 : 0);
    if (r.isDir) {
      be(out, 0xffffffffu, 4);
    } else {
      field(out, r.data);
    }
    be(out, 8, 4);
    be(out, r.data.size(), 8);
    be(out, 8, 4);
    be(out, 820454400000000ULL, 8);  // 2026-01-01 in microseconds from 2000-01-01
  }
  be(out, 0xffff, 2);
  return out;
}

void bare_copy(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    state.PauseTiming();
    std::string office = nextOffice();
    state.ResumeTiming();
    std::string rows = binaryRows(office);
    exec("BEGIN");
    PGresult* start = PQexec(e.raw,
                             "COPY wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) "
                             "FROM STDIN (FORMAT binary)");
    bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying) {
      state.SkipWithError("copy did not start");
      break;
    }
    if (PQputCopyData(e.raw, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(e.raw, nullptr) != 1) {
      state.SkipWithError("copy failed");
      break;
    }
    while (PGresult* r = PQgetResult(e.raw)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
      PQclear(r);
    }
    exec("COMMIT");
    state.PauseTiming();
    dropOffice(office);
    state.ResumeTiming();
  }
}

void import_dir(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    state.PauseTiming();
    std::string office = nextOffice();
    auto db = store::pg::Open(e.dsn, office);
    if (!db || !(*db)->Ready()) {
      state.SkipWithError("no database");
      break;
    }
    state.ResumeTiming();
    auto [counts, st] = dbserver::ImportDir(**db, e.dir, nullptr);
    if (!st || counts.files != kRecords) {
      state.SkipWithError(st ? "wrong count" : st.error().message().c_str());
      break;
    }
    state.PauseTiming();
    dropOffice(office);
    state.ResumeTiming();
  }
}

BENCHMARK(bare_copy)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(import_dir)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Prints each run as usual and, at the end, the import as a ratio to the bare COPY.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto a = times_.find("import_dir/min_time:2.000/real_time");
    auto b = times_.find("bare_copy/min_time:2.000/real_time");
    if (a != times_.end() && b != times_.end() && b->second > 0) {
      std::printf("\nimport_dir / bare_copy of %d records: %.2fx\n", kRecords, a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  env();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(env().dir);
  PQfinish(env().raw);
  benchmark::Shutdown();
  return 0;
}
