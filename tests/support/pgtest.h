#pragma once
// The connection string of the throw-away PostgreSQL cluster that `make test` (or the pg_cluster
// CTest fixture) starts. A pg test that finds none fails: a missing server is never a skip.

#include <string>

namespace tessary::testing {

// TESSARY_TEST_PG, else the file the fixture wrote (TESSARY_TEST_PG_FILE); empty when neither.
std::string testPgDsn();

}  // namespace tessary::testing
