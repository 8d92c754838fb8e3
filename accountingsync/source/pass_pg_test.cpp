// One pass over the exchange folder kept in the shop's database (the store mounted as on a joined
// computer): jobs posted, results and checks written, the outbox emptied.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "accountingsync/source/fakeledger.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/shopdata.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/db.h"
#include "tests/support/pgtest.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

TEST(PassInDatabase, PostsAndChecksThroughTheStore) {
  tessary::testing::TempDir tmp;
  ::setenv("TESSARY_EXE_PATH", (tmp.path() / kName).c_str(), 1);
  resetHomeForTest();
  resetFolderStateForTest();
  std::string dsn = tessary::testing::testPgDsn();
  ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
  auto db = store::pg::Open(dsn, "acctpass_" + std::to_string(::getpid()));
  ASSERT_TRUE(db) << db.error().message();
  std::string data = (tmp.path() / "data").string();
  store::Mount(data, *db);
  ASSERT_TRUE(store::MkdirAll(data + "/zuriredu"));
  exchange::store x{exchange::folderOf(data)};
  auto book = std::make_shared<FakeBook>();
  setAcctOpener("qbo", [book](const Config&) -> Result<std::unique_ptr<Acct>> {
    return std::unique_ptr<Acct>(std::make_unique<FakeLedger>(book));
  });
  ASSERT_TRUE(exchange::queueJob(x, exchange::kInvoice, "i1",
                                 *json::parse(R"({"refNumber":"1","subtotal":50,"total":50,
      "customer":{"listID":"c1"},"payment":{"method":"cash","amount":50,"txnDate":"2026-03-10"}})")));
  ASSERT_TRUE(exchange::queueJob(x, exchange::kBill, "b1",
                                 *json::parse(R"({"vendor":{"name":"V"},"txnDate":"2026-03-10","amount":9,"tag":"[WD b1]"})")));
  Config c;
  c.provider = "qbo";
  c.dataDir = data;
  runDirectPass(true, c);
  json::Value r, pay, st;
  ASSERT_TRUE(x.read("results/invoice-i1.json", r));
  EXPECT_EQ(r["payment"].memberText("status"), "posted");
  ASSERT_TRUE(x.read("payments.json", pay));
  EXPECT_EQ(pay["i1"].memberText("status"), "paid");
  EXPECT_TRUE(x.exists("results/bill-b1.json"));
  EXPECT_FALSE(x.anyWork());
  ASSERT_TRUE(x.read("status.json", st));
  EXPECT_FALSE(st.memberText("lastSync").empty());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data" / "zuriredu"));  // all of it in the database
}

}  // namespace
}  // namespace tessary::acctsync
