// The feeds and the key systems on a data folder that lives in the shop database.

#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "masterkey/source/deleted.h"
#include "masterkey/source/feeds.h"
#include "masterkey/source/routes.h"
#include "masterkey/source/storage.h"
#include "masterkey/source/testsupport.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"

namespace tessary::masterkey {
namespace {

using testing::call;

// The program's data folder in an office of its own in the test database.
class KeyShopOnTheDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dsn = tessary::testing::testPgDsn();
    ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
    static int made = 0;
    std::string office = "bitwell" + std::to_string(++made) + "_" + std::to_string(::getpid()) + "_" +
                         std::to_string(::time(nullptr));
    auto db = store::pg::Open(dsn, office);
    ASSERT_TRUE(db) << db.error().message();
    folders = std::make_unique<testing::TempFolders>();
    dir = "/tmp/bitwell-pg-" + office;
    store::Mount(dir, *db);
    ASSERT_TRUE(store::MkdirAll(dir));
    setDataDir(dir);
  }

  std::unique_ptr<testing::TempFolders> folders;  // the local folder; the data folder is dir
  std::string dir;
};

TEST_F(KeyShopOnTheDatabase, FeedsAndKeySystems) {
  auto empty = call(handleRevs, "GET", "/api/revs");
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.json()["revs"].object().size(), 0u);
  EXPECT_EQ(empty.json()["specsRev"].str(), "");

  const std::string v1 = R"({"id":"lobby", "n": 1.50})";
  auto created = call(handleSystem, "PUT", "/api/system?id=lobby", R"({"rev":"","data":)" + v1 + "}");
  ASSERT_EQ(created.status, 200) << created.body;
  std::string rev1 = created.json()["rev"].str();
  auto stale = call(handleSystem, "PUT", "/api/system?id=lobby", R"({"rev":"","data":{}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.json()["rev"].str(), rev1);
  auto saved = call(handleSystem, "PUT", "/api/system?id=lobby",
                    R"({"rev":")" + rev1 + R"(","data":{"id":"lobby","v":2}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  std::string rev2 = saved.json()["rev"].str();
  EXPECT_NE(rev2, rev1);

  auto data = call(handleData, "GET", "/api/data");
  ASSERT_EQ(data.status, 200) << data.body;
  EXPECT_NE(data.body.find(R"("systems":[{"id":"lobby","v":2}],"revs":{"lobby":")" + rev2 + "\"}"),
            std::string::npos)
      << data.body;
  auto revs = call(handleRevs, "GET", "/api/revs");
  EXPECT_EQ(revs.json()["revs"]["lobby"].str(), rev2);

  // The day's copy went to the database folder too; deleting checks the revision.
  EXPECT_EQ(call(handleSystem, "DELETE", "/api/system?id=lobby&rev=" + rev1).status, 409);
  EXPECT_EQ(call(handleSystem, "DELETE", "/api/system?id=lobby&rev=" + rev2).status, 200);
  EXPECT_EQ(call(handleData, "GET", "/api/data").json()["systems"].array().size(), 0u);
  auto backups = store::Glob(dir + "/backups/*/systems-lobby.json");
  ASSERT_TRUE(backups);
  EXPECT_EQ(backups->size(), 1u);
  EXPECT_TRUE(store::fsRemoveAll(dir + "/systems"));
  EXPECT_TRUE(store::fsRemoveAll(dir + "/backups"));
}

// The company profile and a document on the database folder, through the program's routes.
TEST_F(KeyShopOnTheDatabase, CompanyProfileAndDocuments) {
  auto router = buildRoutes();
  web::Handler h = router->handler();

  auto put = call(h, "PUT", "/api/company", R"({"rev":"","data":{"name":" Acme Lock ","logo":"x"}})");
  ASSERT_EQ(put.status, 200) << put.body;
  std::string rev = put.json()["rev"].str();
  auto got = call(h, "GET", "/api/company").json();
  EXPECT_EQ(got["rev"].str(), rev);
  EXPECT_EQ(got["data"]["name"].str(), "Acme Lock");
  EXPECT_EQ(got["data"].find("logo"), nullptr);
  EXPECT_EQ(got["fromEmail"].str(), "");
  EXPECT_EQ(call(h, "PUT", "/api/company", R"({"rev":"","data":{}})").status, 409);

  ASSERT_EQ(call(h, "PUT", "/api/doc?id=acme01-dab12&ext=pdf", "%PDF-1.4").status, 200);
  EXPECT_EQ(call(h, "GET", "/api/doc?id=acme01-dab12&ext=PDF").body, "%PDF-1.4");
  EXPECT_EQ(call(h, "DELETE", "/api/doc?id=acme01-dab12&ext=pdf").status, 200);
  EXPECT_EQ(call(h, "GET", "/api/doc?id=acme01-dab12&ext=pdf").status, 404);
  EXPECT_TRUE(store::fsRemoveAll(dir + "/company"));
  EXPECT_TRUE(store::fsRemoveAll(dir + "/documents"));
}

// Deleted key systems listed from the backups of a database folder: the day's copy made by the
// delete, an older day's copy of the same system, and a system that is on file.
TEST_F(KeyShopOnTheDatabase, DeletedSystems) {
  ASSERT_TRUE(
      store::Save(dir + "/backups/2025-03-03/systems-gone1.json", R"({"id":"gone1","customer":"Older"})"));
  ASSERT_TRUE(
      store::Save(dir + "/backups/2025-03-03/systems-kept1.json", R"({"id":"kept1","customer":"Kept"})"));
  auto made = call(handleSystem, "PUT", "/api/system?id=gone1",
                   R"({"rev":"","data":{"id":"gone1","customer":"Newer"}})");
  ASSERT_EQ(made.status, 200) << made.body;
  ASSERT_EQ(call(handleSystem, "PUT", "/api/system?id=kept1", R"({"rev":"","data":{"id":"kept1"}})").status,
            200);
  ASSERT_EQ(call(handleSystem, "DELETE", "/api/system?id=gone1&rev=" + made.json()["rev"].str()).status, 200);

  auto list = call(handleDeleted, "GET", "/api/deleted");
  ASSERT_EQ(list.status, 200) << list.body;
  ASSERT_EQ(list.json()["list"].array().size(), 1u) << list.body;
  EXPECT_EQ(list.json()["list"].at(0)["day"].str(), store::localDay());
  EXPECT_EQ(list.json()["list"].at(0)["customer"].str(), "Newer");
  auto copies = call(handleDeleted, "GET", "/api/deleted?id=gone1");
  ASSERT_EQ(copies.json()["copies"].array().size(), 2u) << copies.body;
  EXPECT_EQ(copies.json()["copies"].at(1)["data"]["customer"].str(), "Older");
  EXPECT_FALSE(copies.json()["onFile"].asBool());
  EXPECT_TRUE(call(handleDeleted, "GET", "/api/deleted?id=kept1").json()["onFile"].asBool());
  EXPECT_TRUE(store::fsRemoveAll(dir + "/systems"));
  EXPECT_TRUE(store::fsRemoveAll(dir + "/backups"));
}

}  // namespace
}  // namespace tessary::masterkey
