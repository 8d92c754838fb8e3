// Service requests on a data folder kept in the shop database.
#include <unistd.h>

#include <ctime>

#include "portal/source/request_table.h"
#include "shared/store/mount.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"

namespace tessary::portal::testing {
namespace {

TEST(ServiceRequests, TableOnTheDatabase) {
  std::string dsn = tessary::testing::testPgDsn();
  ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
  // Process id and time make the office name new for each run, so runs sharing a cluster don't
  // find each other's orders and number claims.
  std::string office = "portalreq_" + std::to_string(::getpid()) + "_" + std::to_string(::time(nullptr));
  auto db = store::pg::Open(dsn, office);
  ASSERT_TRUE(db) << db.error().message();
  std::string dir = "/tmp/portal-pg-" + office;
  // Has to come before the first store call on the folder: from here on the table's reads and
  // writes under dir go to the database.
  store::Mount(dir, *db);
  ASSERT_TRUE(store::MkdirAll(dir + "/zuriredu"));
  requestTable(dir);
}

}  // namespace
}  // namespace tessary::portal::testing
