// The database side of the store against bare libpq statements on the same table, measured in
// the same run and printed as ratios. Needs a server: TESSARY_TEST_PG (or TESSARY_TEST_PG_FILE).
//
//   bare_upsert / bare_select   one PQexecParams each (INSERT ... ON CONFLICT, SELECT)
//   db_write / db_read          the office file system's WriteFile and ReadFile
//   store_put / store_get       the store's Put (with the revision read before) and Get of a
//                               record in a mounted data folder, as programs call them
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "shared/store/coll.h"
#include "shared/store/mount.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/paths.h"
#include "shared/store/records.h"

namespace {

using namespace tessary;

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
  std::string office = "bench_" + std::to_string(getpid());
  std::string dataDir = "/tmp/tessary-pg-bench-" + std::to_string(getpid()) + "/data";
  std::shared_ptr<store::pg::DB> db;
  PGconn* raw = nullptr;
  const std::string record =
      R"({"id":"o1001","status":"scheduled","tech":"Sam","lines":[)" + std::string(400, 'x') + R"(]})";
};

Env& env() {
  static Env* e = [] {
    auto* e = new Env;
    auto db = store::pg::Open(e->dsn, e->office);
    if (!db || !(*db)->MkdirAll("zuriredu/orders")) {
      std::fprintf(stderr, "bench_store_pg: no database (set TESSARY_TEST_PG)\n");
      std::exit(1);
    }
    e->db = *db;
    store::Mount(e->dataDir, e->db);
    e->raw = PQconnectdb(e->dsn.c_str());
    if (PQstatus(e->raw) != CONNECTION_OK) std::exit(1);
    return e;
  }();
  return *e;
}

void bareExec(const char* sql, std::initializer_list<std::string_view> params) {
  const char* values[8];
  int lengths[8];
  int i = 0;
  for (auto p : params) {
    values[i] = p.data();
    lengths[i] = static_cast<int>(p.size());
    ++i;
  }
  PGresult* r = PQexecParams(env().raw, sql, i, nullptr, values, lengths, nullptr, 0);
  ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    std::exit(1);
  }
  benchmark::DoNotOptimize(PQntuples(r));
  PQclear(r);
}

void bare_upsert(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    bareExec(
        "INSERT INTO wdl_files (office, path, lpath, parent, name, data, size) "
        "VALUES ($1, 'zuriredu/orders/bare.json', 'zuriredu/orders/bare.json', 'zuriredu/orders', "
        "'bare.json', $2::text::bytea, $3) ON CONFLICT (office, lpath) DO UPDATE "
        "SET data = EXCLUDED.data, size = EXCLUDED.size, mtime = clock_timestamp()",
        {e.office, e.record, std::to_string(e.record.size())});
  }
}

void bare_select(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    bareExec("SELECT data FROM wdl_files WHERE office = $1 AND lpath = 'zuriredu/orders/bare.json'",
             {e.office});
  }
}

void db_write(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    if (!e.db->WriteFile("zuriredu/orders/o1.json", e.record, false)) state.SkipWithError("write failed");
  }
}

void db_read(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    auto r = e.db->ReadFile("zuriredu/orders/o1.json");
    if (!r) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
}

void store_put(benchmark::State& state) {
  Env& e = env();
  std::string rev = store::RevOf(e.dataDir, store::Orders, "o2");
  for (auto _ : state) {
    auto r = store::Put(e.dataDir, store::Orders, "o2", e.record, rev);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    rev = *r;
  }
}

void store_get(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    auto r = store::GetRev(e.dataDir, store::Orders, "o1");
    if (!r) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(bare_upsert)->UseRealTime();
BENCHMARK(bare_select)->UseRealTime();
BENCHMARK(db_write)->UseRealTime();
BENCHMARK(db_read)->UseRealTime();
BENCHMARK(store_put)->UseRealTime();
BENCHMARK(store_get)->UseRealTime();

// Prints each run as usual and, at the end, every measured path as a ratio to its bare statement.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ratio = [&](const char* what, const char* base) {
      auto a = times_.find(std::string(what) + "/real_time");
      auto b = times_.find(std::string(base) + "/real_time");
      if (a != times_.end() && b != times_.end() && b->second > 0) {
        std::printf("%-10s / %-12s %.2fx\n", what, base, a->second / b->second);
      }
    };
    std::printf("\nratios (target: within 1.3x of the bare statement)\n");
    ratio("db_write", "bare_upsert");
    ratio("db_read", "bare_select");
    ratio("store_put", "bare_upsert");
    ratio("store_get", "bare_select");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  env();
  // A record to read, written through the store first.
  if (!store::Put(env().dataDir, store::Orders, "o1", env().record, store::AnyRev)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  env().db->RemoveAll("zuriredu");
  PQfinish(env().raw);
  benchmark::Shutdown();
  return 0;
}
