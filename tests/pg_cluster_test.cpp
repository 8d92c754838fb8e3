// The throw-away cluster speaks TLS and SCRAM-SHA-256, as the shop's server does.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include "tests/support/pgtest.h"

namespace {

TEST(PgCluster, ConnectsOverTlsWithScram) {
  std::string dsn = tessary::testing::testPgDsn();
  ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `make test` or `ctest -L pg`";
  PGconn* c = PQconnectdb(dsn.c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  EXPECT_EQ(PQsslInUse(c), 1);
  PGresult* r = PQexec(c, "SELECT current_setting('password_encryption'), 40 + 2");
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "scram-sha-256");
  EXPECT_STREQ(PQgetvalue(r, 0, 1), "42");
  PQclear(r);
  PQfinish(c);

  // Without the password the server refuses: no trust or peer rule lets a test in unnoticed.
  std::string noPassword = dsn.substr(0, dsn.find(" password=")) + dsn.substr(dsn.find(" sslmode="));
  PGconn* bad = PQconnectdb(noPassword.c_str());
  EXPECT_NE(PQstatus(bad), CONNECTION_OK);
  PQfinish(bad);
}

}  // namespace
