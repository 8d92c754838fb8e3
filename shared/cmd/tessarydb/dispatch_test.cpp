// A data folder switched with tessarydb opens in the dispatch program through its pointer file:
// the program reads the database's copy, signing in with the password from this computer's
// PostgreSQL password file (the pointer holds none).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shared/dbserver/bulk.h"
#include "shared/platform/process.h"
#include "shared/store/pg/db.h"
#include "shared/web/baseports.h"
#include "tests/support/db.h"
#include "tests/support/http.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::clusterDsn;
using tessary::testing::Program;
using tessary::testing::uniqueName;

TEST(SwitchedFolder, OpensInTheDispatchProgramThroughThePointer) {
  fs::path root = fs::temp_directory_path() / ("tessarydb-dispatch-" + std::to_string(getpid()));
  fs::remove_all(root);
  tessary::testing::prepareRoot(root);
  const std::string order = "o25-1000";
  int offset = tessary::testing::freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch;
  {
    // The shop used the folder first: its sign-ins and an order are there.
    Program p(root, offset);
    ASSERT_TRUE(p.waitReady());
    ASSERT_TRUE(p.signIn());
    Answer a =
        p.send("PUT", "/api/order?id=" + order, R"({"rev":"","data":{"id":"o25-1000","status":"open"}})");
    ASSERT_EQ(a.status, 200) << a.body;
    p.send("POST", "/api/quit");
    ASSERT_EQ(p.waitExit(std::chrono::seconds(10)), 0);
  }

  std::string dsn = clusterDsn();
  std::string office = uniqueName("dispatch");
  // The account's password file, which switch fills in (the pointer carries no password).
  fs::path pgpass = root / "pgpass";
  for (const char* cmd : {"import", "switch"}) {
    platform::RunOptions opts;
    opts.env = {"TESSARY_CONFIG_DIR=" + (root / "config").string(), "PGPASSFILE=" + pgpass.string()};
    auto r = platform::run(
        {TESSARYDB_PROGRAM, cmd, "-q", "-data", (root / "data").string(), "-db", dsn, "-office", office},
        opts);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->exitCode, 0) << cmd << ": " << r->err;
  }
  // From now on the database's copy counts; the file on the disk is the old copy.
  auto db = store::pg::Open(dsn, office);
  ASSERT_TRUE(db);
  const std::string inDb = R"({"id":"o25-1000","status":"closed"})";
  ASSERT_TRUE(dbserver::Put(**db, "zuriredu/orders/" + order + ".json", false, inDb, store::Time{}));

  ASSERT_EQ(setenv("PGPASSFILE", pgpass.c_str(), 1), 0);  // the program inherits it

  {
    Program p(root, offset);
    ASSERT_TRUE(p.waitReady());
    ASSERT_TRUE(p.signIn());
    Answer a = p.get("/api/order?id=" + order);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find(R"("status":"closed")"), std::string::npos) << a.body;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary
