// Service requests on a plain data folder.
#include "portal/source/request_table.h"
#include "tests/support/tempdir.h"

namespace tessary::portal::testing {
namespace {

TEST(ServiceRequests, TableOnAFolder) {
  tessary::testing::TempDir tmp;
  requestTable(tmp.path().string());
}

}  // namespace
}  // namespace tessary::portal::testing
