// One pass over the exchange folder kept in the shop's database (the store mounted as on a joined
// computer): jobs posted, results and checks written, the outbox emptied.
#include <gtest/gtest.h>

#include <filesystem>

#include "accountingsync/source/fakeledger.h"
#include "accountingsync/source/dbfolder_test.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/pass.h"

namespace tessary::acctsync {
namespace {

TEST(PassInDatabase, PostsAndChecksThroughTheStore) {
  DbFolder f;
  f.open("acctpass");
  if (!f.db) return;
  const std::string& data = f.data;
  const exchange::store& x = f.x;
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
  EXPECT_FALSE(std::filesystem::exists(f.tmp.path() / "data" / "zuriredu"));  // all of it in the database
}

}  // namespace
}  // namespace tessary::acctsync
