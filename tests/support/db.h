#pragma once
// Test helpers for the database side: the throw-away cluster's connection string, names that no
// other test uses, a database of a test's own (for shop-wide state such as wdl_info), and plain
// libpq queries to look at rows as they are stored.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pgtest.h"

namespace tessary::testing {

inline std::string clusterDsn() {
  std::string dsn = testPgDsn();
  EXPECT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
  return dsn;
}

// One setting of a connection string as libpq reads it ("" when absent), e.g. the cluster's host,
// port or sslrootcert.
inline std::string dsnValue(const std::string& dsn, const std::string& key) {
  std::string out;
  PQconninfoOption* opts = PQconninfoParse(dsn.c_str(), nullptr);
  for (PQconninfoOption* o = opts; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr && o->keyword == key) out = o->val;
  }
  PQconninfoFree(opts);
  return out;
}

// A name unique across test processes running side by side.
inline std::string uniqueName(const std::string& prefix) {
  static std::atomic<int> n{0};
  auto t = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(n++) + "_" +
         std::to_string(t % 1000000);
}

// Runs one statement with text parameters; answers the rows as text ("<null>" for null).
inline std::vector<std::vector<std::string>> query(const std::string& dsn, const std::string& sql,
                                                   const std::vector<std::string>& params = {}) {
  PGconn* c = PQconnectdb(dsn.c_str());
  std::vector<std::vector<std::string>> out;
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(c);
    PQfinish(c);
    return out;
  }
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
  } else {
    for (int i = 0; i < PQntuples(r); ++i) {
      std::vector<std::string> row;
      for (int j = 0; j < PQnfields(r); ++j)
        row.push_back(PQgetisnull(r, i, j) ? "<null>" : PQgetvalue(r, i, j));
      out.push_back(std::move(row));
    }
  }
  PQclear(r);
  PQfinish(c);
  return out;
}

// A database of the test's own, dropped at the end.
class TempDatabase {
 public:
  TempDatabase() : admin_(clusterDsn()), name_(uniqueName("tessary_t")) {
    query(admin_, "CREATE DATABASE " + name_);
  }
  ~TempDatabase() { query(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
  const std::string& name() const { return name_; }
  // The cluster's connection string with this database (a later dbname wins).
  std::string dsn() const { return admin_ + " dbname=" + name_; }

 private:
  std::string admin_;
  std::string name_;
};

}  // namespace tessary::testing
