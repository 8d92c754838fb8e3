/*
 * Looks the connection strings up in the environment, where a variable holds the text itself or
 * names a file whose first line is it.
 */
#include "tests/support/pgtest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessary::testing {

namespace {

std::string firstLineOf(const char* fileVar) {
  const char* file = std::getenv(fileVar);
  if (file == nullptr) return {};
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string testPgDsn() {
  // A variable set to nothing counts as unset.
  if (const char* v = std::getenv("TESSARY_TEST_PG"); v != nullptr && *v != '\0') return v;
  return firstLineOf("TESSARY_TEST_PG_FILE");
}

std::string serverPgDsn() { return firstLineOf("TESSARY_TEST_PG_SERVER_FILE"); }

}  // namespace tessary::testing
