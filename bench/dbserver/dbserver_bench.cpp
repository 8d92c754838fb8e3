// ImportDir of a data folder of 10,000 records against a bare libpq COPY of the same rows into the
// same table, in turns over at least 7 rounds (BENCH_ROUNDS for more), each side of a round as
// many imports as fit in the sample time (BENCH_SECONDS); the median ratio and its spread. Needs a
// server: TESSARY_TEST_PG (or TESSARY_TEST_PG_FILE).
//
//   bare_copy    the rows held in memory, each put into COPY's binary form in turn and sent with
//                PQputCopyData whenever 1 MiB has gathered, as ImportDir streams them, in one
//                transaction
//   import_dir   ImportDir of the folder: the walk, reading each file, the COPY and the commit
// Target: ImportDir at most 2x the bare COPY's wall time (it reads the files the bare side holds in
// memory); a miss says MISSED and the bench exits non-zero.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "bench/common/pgfsync.h"
#include "shared/dbserver/bulk.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr int kRecords = 10000;

struct Env {
  std::string dsn = testing::testPgDsn();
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

// One row in COPY's binary form, added to out.
void binaryRow(std::string& out, const std::string& office, const Env::Row& r) {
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

// One side of a round: imports as many as fit in the sample time, each into an office of its own,
// removed afterwards (not counted).
tessary::bench::Sample imports(const std::function<bool(const std::string& office)>& one) {
  tessary::bench::Sample s;
  double limit = tessary::bench::sampleSeconds();
  while (s.wall < limit || s.ops < 1) {
    std::string office = nextOffice();
    double cpu0 = tessary::bench::selfCpu();
    auto t0 = tessary::bench::Clock::now();
    bool done = one(office);
    s.wall += std::chrono::duration<double>(tessary::bench::Clock::now() - t0).count();
    s.cpu += tessary::bench::selfCpu() - cpu0;
    dropOffice(office);
    if (!done) {
      ++s.errors;
      break;
    }
    ++s.ops;
  }
  return s;
}

bool bareCopy(const std::string& office) {
  Env& e = env();
  exec("BEGIN");
  PGresult* start = PQexec(e.raw,
                           "COPY wdl_files (office, path, lpath, parent, name, is_dir, data, size, mtime) "
                           "FROM STDIN (FORMAT binary)");
  bool copying = PQresultStatus(start) == PGRES_COPY_IN;
  PQclear(start);
  if (!copying) return false;
  // Streamed as the import streams: each row encoded in turn, what has gathered sent once it
  // reaches 1 MiB, the rest at the end.
  constexpr size_t kPiece = 1u << 20;
  std::string buf("PGCOPY\n\377\r\n\0", 11);
  be(buf, 0, 4);
  be(buf, 0, 4);
  auto send = [&] {
    bool sent = buf.empty() || PQputCopyData(e.raw, buf.data(), static_cast<int>(buf.size())) == 1;
    buf.clear();
    return sent;
  };
  for (const auto& r : e.rows) {
    binaryRow(buf, office, r);
    if (buf.size() >= kPiece && !send()) return false;
  }
  be(buf, 0xffff, 2);
  if (!send() || PQputCopyEnd(e.raw, nullptr) != 1) return false;
  bool ok = true;
  while (PGresult* r = PQgetResult(e.raw)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) ok = false;
    PQclear(r);
  }
  exec("COMMIT");
  return ok;
}

bool importDir(const std::string& office) {
  auto db = store::pg::Open(env().dsn, office);
  if (!db || !(*db)->Ready()) return false;
  auto [counts, st] = dbserver::ImportDir(**db, env().dir, nullptr);
  return st && counts.files == kRecords;
}

}  // namespace

int main() {
  env();
  int rounds = std::max(7, tessary::bench::rounds());
  std::printf("bench_dbserver: %d records, %.1f s per side and round; %s\n", kRecords, tessary::bench::sampleSeconds(),
              tessary::bench::fsyncNote(env().raw).c_str());
  std::vector<tessary::bench::Pair> pairs = {{"ImportDir of 10,000 records", "import_dir", "bare_copy",
                                              [] { return imports(importDir); }, [] { return imports(bareCopy); }}};
  auto res = tessary::bench::runPairs(pairs, rounds);
  if (!res[0].ours.empty()) tessary::bench::verdict("ImportDir of 10,000 records wall / bare COPY", res[0].ratio(), 2);
  fs::remove_all(env().dir);
  PQfinish(env().raw);
  return tessary::bench::exitCode();
}
