// The database side of the store against bare libpq statements on the same table, measured in
// the same run and printed as ratios. Needs a server: TESSARY_TEST_PG (or TESSARY_TEST_PG_FILE).
//
//   bare_write / bare_read      the statements WriteFile and ReadFile prepare, run as prepared
//                               statements with binary content and binary results
//   bare_replace / bare_open    the same for the revision-checked replace and the open of a record
//   bare_locked_put             the revision-checked replace as a Put must do it: the record's
//                               lock row taken, the record replaced and the row let go, in one
//                               transaction and one round trip (the store's Put is measured
//                               against it; its line against bare_replace shows what honouring
//                               the lock of the other computers costs)
//   db_write / db_read          the office file system's WriteFile and ReadFile
//   store_put / store_get       the store's Put with a revision and Get of a record in a mounted
//                               data folder, as programs call them
// As adjacent short samples over many rounds; CPU time is this process's (the server's work is
// not in it).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/common/adjacent.h"
#include "bench/common/pgfsync.h"
#include "shared/store/coll.h"
#include "shared/store/mount.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/paths.h"
#include "shared/store/records.h"
#include "tests/support/pgtest.h"

namespace {

using namespace tessary;

struct Env {
  std::string dsn = testing::testPgDsn();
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

void prepare(const char* name, const char* sql) {
  PGresult* r = PQprepare(env().raw, name, sql, 0, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    std::exit(1);
  }
  PQclear(r);
}

// One prepared statement; params are (bytes, binary?) pairs. Answers the result (caller clears).
PGresult* bareExec(const char* name, std::initializer_list<std::pair<std::string_view, int>> params) {
  const char* values[8];
  int lengths[8], formats[8];
  int i = 0;
  for (auto [v, binary] : params) {
    values[i] = v.data();
    lengths[i] = static_cast<int>(v.size());
    formats[i] = binary;
    ++i;
  }
  PGresult* r = PQexecPrepared(env().raw, name, i, values, lengths, formats, 1);
  ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    std::exit(1);
  }
  return r;
}

struct BareStep {
  const char* name;
  std::initializer_list<std::pair<std::string_view, int>> params;
};

// Prepared statements in one pipeline and one transaction. Answers the first one's result
// (caller clears), or null when any of them failed.
PGresult* bareTogether(std::initializer_list<BareStep> steps) {
  PGconn* c = env().raw;
  PQenterPipelineMode(c);
  for (const auto& s : steps) {
    const char* values[12];
    int lengths[12], formats[12];
    int i = 0;
    for (auto [v, binary] : s.params) {
      values[i] = v.data();
      lengths[i] = static_cast<int>(v.size());
      formats[i] = binary;
      ++i;
    }
    PQsendQueryPrepared(c, s.name, i, values, lengths, formats, 1);
  }
  PQpipelineSync(c);
  PGresult* first = nullptr;
  bool failed = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    PGresult* r = PQgetResult(c);
    ExecStatusType st = PQresultStatus(r);
    failed = failed || (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK);
    if (i == 0) {
      first = r;
    } else {
      PQclear(r);
    }
    PQclear(PQgetResult(c));  // the null that ends each statement's results
  }
  PGresult* sync = PQgetResult(c);
  failed = failed || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
  PQclear(sync);
  PQexitPipelineMode(c);
  if (failed) {
    PQclear(first);
    return nullptr;
  }
  return first;
}

std::string be64(int64_t v) {
  std::string b(8, '\0');
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
  return b;
}

void bare_write(benchmark::State& state) {
  Env& e = env();
  const std::string p = "zuriredu/orders/bare.json";
  for (auto _ : state) {
    PQclear(
        bareExec("bare_write",
                 {{e.office, 0}, {p, 0}, {p, 0}, {"zuriredu/orders", 0}, {"bare.json", 0}, {e.record, 1}}));
  }
}

void bare_read(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    PGresult* r = bareExec("bare_read", {{e.office, 0}, {"zuriredu/orders/o1.json", 0}});
    benchmark::DoNotOptimize(std::string(PQgetvalue(r, 0, 1), PQgetlength(r, 0, 1)));
    PQclear(r);
  }
}

void bare_open(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    PGresult* r = bareExec("bare_open", {{e.office, 0}, {"zuriredu/orders/o1.json", 0}});
    benchmark::DoNotOptimize(std::string(PQgetvalue(r, 0, 4), PQgetlength(r, 0, 4)));
    PQclear(r);
  }
}

// Writes the bare record at p afresh; its mtime (binary), which the next replace must name.
std::string bareRecord(Env& e, const std::string& p) {
  PQclear(bareExec("bare_write",
                   {{e.office, 0}, {p, 0}, {p, 0}, {"zuriredu/orders", 0}, {"bare.json", 0}, {e.record, 1}}));
  PGresult* now = PQexecParams(
      e.raw, "SELECT mtime FROM wdl_files WHERE office = $1 AND lpath = 'zuriredu/orders/bare.json'", 1,
      nullptr, std::array<const char*, 1>{e.office.c_str()}.data(), nullptr, nullptr, 1);
  std::string mtime(PQgetvalue(now, 0, 0), 8);
  PQclear(now);
  return mtime;
}

// A revision-checked replace, carrying the time the last one answered.
void bare_replace(benchmark::State& state) {
  Env& e = env();
  const std::string p = "zuriredu/orders/bare.json";
  std::string mtime = bareRecord(e, p);
  const std::string size = be64(static_cast<int64_t>(e.record.size()));
  for (auto _ : state) {
    PGresult* r = bareExec("bare_replace", {{e.office, 0}, {p, 0}, {e.record, 1}, {mtime, 1}, {size, 1}});
    if (PQntuples(r) != 1) {
      state.SkipWithError("replace lost its revision");
      PQclear(r);
      break;
    }
    mtime.assign(PQgetvalue(r, 0, 0), 8);
    PQclear(r);
  }
}

// The same revision-checked replace as the store's Put must do it: the record's lock row taken,
// the record replaced and the lock row let go, in one transaction and one round trip, with the
// statements the database file system prepares for it.
void bare_locked_put(benchmark::State& state) {
  Env& e = env();
  const std::string p = "zuriredu/orders/bare.json", lock = p + ".lock";
  const std::string marker = "\x01 taken and let go in one transaction";
  std::string mtime = bareRecord(e, p);
  const std::string size = be64(static_cast<int64_t>(e.record.size()));
  for (auto _ : state) {
    PGresult* r = bareTogether({{"bare_locked_put",
                                 {{e.office, 0},
                                  {p, 0},
                                  {e.record, 1},
                                  {mtime, 1},
                                  {size, 1},
                                  {lock, 0},
                                  {lock, 0},
                                  {"zuriredu/orders", 0},
                                  {"bare.json.lock", 0},
                                  {marker, 1}}},
                                {"bare_drop_lock", {{e.office, 0}, {lock, 0}, {marker, 1}}}});
    if (r == nullptr || PQntuples(r) != 1) {
      state.SkipWithError("replace lost its revision");
      PQclear(r);
      break;
    }
    mtime.assign(PQgetvalue(r, 0, 0), 8);
    PQclear(r);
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


}  // namespace

int main(int argc, char** argv) {
  env();
  // The store's own statements, with the same parameter formats (text keys, binary content) and
  // binary results, so that the bare side differs only by the store's own work.
  const auto& sql = store::pg::recordStatements();
  prepare("bare_write", sql.write.sql);
  prepare("bare_read", sql.read.sql);
  prepare("bare_open", sql.open.sql);
  prepare("bare_replace", sql.replace.sql);
  prepare("bare_locked_put", sql.lockedReplace.sql);
  prepare("bare_drop_lock", sql.dropOwnLock.sql);
  // A record to read, written through the store first.
  if (!store::Put(env().dataDir, store::Orders, "o1", env().record, store::AnyRev)) return 1;
  std::printf("bench_store_pg: against the same prepared statements with binary results (target: 1.3x or less in wall time: the work is the server's)\n"
              "%s\n",
              tessary::bench::fsyncNote(env().raw).c_str());
  tessary::bench::runAdjacent(argc, argv,
                              {{"db_write", db_write, bare_write, 1.3, true},
                               {"db_read", db_read, bare_read, 1.3, true},
                               {"store_put / locked", store_put, bare_locked_put, 1.3, true},
                               {"store_put / replace", store_put, bare_replace, 1.3, true},
                               {"store_get", store_get, bare_open, 1.3, true}});
  env().db->RemoveAll("zuriredu");
  PQfinish(env().raw);
  benchmark::Shutdown();
  return tessary::bench::exitCode();
}
