// The key shop and the dispatch program saving the price list at the same moments on a data
// folder that lives in the shop database.

#include <gtest/gtest.h>

#include "masterkey/source/keytypes_rounds.h"
#include "masterkey/source/testsupport.h"
#include "shared/web/baseports.h"
#include "tests/support/db.h"
#include "tests/support/dbpointer.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace zt = tessary::testing;

TEST(KeyTypesInTheDatabase, PriceSavesAtTheSameMomentLoseNothing) {
  zt::TempDir tmp;
  zt::TempDatabase db;
  zt::prepareRoot(tmp.path());
  testing::prepareShopRoot(tmp.path());
  zt::pointFolderAt(tmp.path() / "data", db.dsn());
  testing::Bitwell shop(tmp.path(), zt::freePortAbove(testing::kShopPort));
  zt::Program office(tmp.path(), zt::freePortAbove(web::baseport::kDispatch, 3) - web::baseport::kDispatch, {},
                     DISPATCH_PROGRAM);
  ASSERT_TRUE(office.waitReady()) << office.why();
  ASSERT_TRUE(office.signIn());
  ASSERT_TRUE(shop.waitReady()) << shop.why();
  testing::priceSavesFromTwoPrograms(shop, office);
}

}  // namespace
}  // namespace tessary::masterkey
