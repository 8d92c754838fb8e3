#include "tests/support/pgtest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessary::testing {

std::string testPgDsn() {
  if (const char* v = std::getenv("TESSARY_TEST_PG"); v != nullptr && *v != '\0') return v;
  const char* file = std::getenv("TESSARY_TEST_PG_FILE");
  if (file == nullptr) return {};
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace tessary::testing
