#pragma once
// The connection string of the throw-away PostgreSQL cluster that `make test` (or the pg_cluster
// CTest fixture) starts. A pg test that finds none fails: a missing server is never a skip.

#include <string>

namespace tessary::testing {

// TESSARY_TEST_PG, else the file the fixture wrote (TESSARY_TEST_PG_FILE); empty when neither.
std::string testPgDsn();

// The administrator's connection string of a bare cluster that a server set-up test takes over:
// the first line of the file TESSARY_TEST_PG_SERVER_FILE names (its fixture writes it); empty when none.
std::string serverPgDsn();

}  // namespace tessary::testing
