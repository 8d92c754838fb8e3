// Whole direct passes over the QuickBooks Online adapter and the fake provider: every kind of job
// posted and the lists written in the QuickBooks Desktop shapes; a payment an earlier, cut-short
// posting made is found by its reference instead of paid again; a busy provider stops the pass with
// every job still queued.
#include <gtest/gtest.h>

#include "accountingsync/source/config.h"
#include "accountingsync/source/exchangejobs_test.h"
#include "accountingsync/source/ledger.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/qbo.h"
#include "shared/exchange/exchange.h"

namespace tessary::acctsync {
namespace {

// Runs whole passes against the fake provider, with jobs queued in an exchange folder in a
// temporary directory. SetUp connects, saves a config naming the provider and the data folder,
// points x_ at that same folder and registers the adapter. Each test then queues its jobs and
// calls runDirectPass with the config read back from disk. The outcome is checked in three places:
// the result, status and list files, the jobs still queued, and the records the provider holds
// afterwards.
json::Value J(std::string_view text) { return *json::parse(text); }

class QboPass : public Online, protected ExchangeJobs {
 protected:
  void SetUp() override {
    Online::SetUp();
    ::setenv("TZ", "UTC", 1);
    connected();
    fs::create_directories(tmp_ / "data" / "zuriredu");
    ASSERT_TRUE(updateConfig([&](Config& c) {
      c.provider = "qbo";
      c.dataDir = (tmp_ / "data").string();
    }));
    // Must come from the same data folder as the config above. Otherwise the tests would queue
    // jobs in one folder while the pass reads another.
    x_.dir = exchange::folderOf((tmp_ / "data").string());
    // The pass is handed nothing but the config, so the adapter has to be registered before a test
    // runs one.
    registerQBO();
    // The invoice's customer is on file, but Acme Ltd and the vendor Lock Supply are not, so the
    // customer job has to create its record and the bill can't rely on an existing vendor.
    fake_->add("Customer", J(R"({"Id":"c50","DisplayName":"Beta Co"})"));
    fake_->add("Account", J(R"({"Id":"bank1","Name":"Checking","AccountType":"Bank"})"));
    fake_->add("Account", J(R"({"Id":"u1","Name":"Undeposited Funds","AccountType":"Other Current Asset",
        "AccountSubType":"UndepositedFunds"})"));
    fake_->add("Account", J(R"({"Id":"e1","Name":"Parts","AccountType":"Expense"})"));
    fake_->add("Item", J(R"({"Id":"i1","Name":"Rekey","Type":"Service"})"));
  }
  // The jobs depend on each other. The bill payment names neither vendor nor bill and shares only
  // its id with the bill job, so the bill must be posted first. The invoice job carries a payment
  // inside it and so leads to two records at the provider.
  void queueAll() {
    queue("customer", "c1", R"({"id":"c1","name":"Acme Ltd","phone":"555-0100"})");
    queue("invoice", "o1", R"({"id":"o1","refNumber":"1001","txnDate":"2026-03-01",
        "customer":{"listID":"c50","fullName":"Beta Co"},"subtotal":100,"tax":0,"total":100,
        "lines":[{"item":{"listID":"i1","fullName":"Rekey"},"qty":1,"rate":100,"amount":100,"taxable":false}],
        "payment":{"method":"check","refNumber":"12","txnDate":"2026-03-01","amount":30}})");
    queue("bill", "b260301090512k3x9qz", R"({"id":"b260301090512k3x9qz","tag":"[WD b260301090512k3x9qz]","vendor":{"name":"Lock Supply"},"refNumber":"INV-9",
        "txnDate":"2026-03-01","account":{"listID":"e1","fullName":"Parts"},"amount":80})");
    queue("billpay", "b260301090512k3x9qz", R"({"id":"b260301090512k3x9qz","kind":"check","method":"check","account":{"listID":"bank1"},
        "txnDate":"2026-03-02","amount":80})");
  }
};

TEST_F(QboPass, PostsEveryKindAndWritesTheLists) {
  queueAll();
  runDirectPass(true, loadConfig());
  EXPECT_EQ(file("status.json")["lastSession"].memberText("error"), "");
  EXPECT_EQ(file("status.json").memberText("company"), "Fake Locks LLC");
  EXPECT_EQ(file("results/customer-c1.json").memberText("status"), "created");
  json::Value inv = file("results/invoice-o1.json");
  // The payment's outcome sits inside the invoice's result and has a status of its own.
  EXPECT_EQ(inv.memberText("status"), "posted");
  EXPECT_EQ(inv["payment"].memberText("status"), "posted");
  EXPECT_EQ(file("results/bill-b260301090512k3x9qz.json").memberText("status"), "posted");
  EXPECT_EQ(file("results/billpay-b260301090512k3x9qz.json").memberText("status"), "posted");
  for (auto [kind, id] : {std::pair{"customer", "c1"}, {"invoice", "o1"}, {"bill", "b260301090512k3x9qz"}, {"billpay", "b260301090512k3x9qz"}}) {
    EXPECT_FALSE(queued(kind, id)) << kind;
  }
  // The payments went out with their jobs' references (no deposit account yet: a first pass reads
  // the lists after posting).
  auto pays = fake_->rows("Payment");
  // Just the invoice's payment. Paying the bill makes a record of another type, counted below.
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_NE(pays[0].memberText("PrivateNote").find("[WD invoice-o1]"), std::string::npos);
  EXPECT_EQ(pays[0].find("DepositToAccountRef"), nullptr);
  auto billPays = fake_->rows("BillPayment");
  ASSERT_EQ(billPays.size(), 1u);
  EXPECT_NE(billPays[0].memberText("PrivateNote").find("[WD billpay-b260301090512k3x9qz]"), std::string::npos);
  // The job has a tag but no memo, so the note is the tag alone. It differs from the reference on
  // the bill's payment, which has "billpay-" before the same id.
  EXPECT_EQ(fake_->rows("Bill").at(0).memberText("PrivateNote"), "[WD b260301090512k3x9qz]");
  // The lists in the Desktop shapes.
  json::Value items = file("items.json");
  EXPECT_EQ(items.memberText("provider"), "qbo");
  EXPECT_EQ(items["undepositedFunds"].memberText("listID"), "u1");
  EXPECT_EQ(items["taxCodes"].size(), 2u);
  EXPECT_EQ(items["items"].at(items["items"].size() - 1).memberText("listID"), "AST");
  EXPECT_EQ(items["accounts"].size(), 3u);
  // Beta Co was there from the start and Acme Ltd was added by this pass, which shows that the
  // list was read after posting.
  EXPECT_GE(file("customers.json")["customers"].size(), 2u);
}

TEST_F(QboPass, APaymentPostedEarlierIsFoundByItsReference) {
  // A posting cut short: the ledger took the payment, the job never got its result.
  fake_->add("Payment", J(R"({"Id":"p77","PrivateNote":"cash [WD payment-p1]"})"));
  // The earlier payment is already linked and has brought the balance down to 50. The invoice
  // below has no links, so its job must really be paid.
  fake_->add("Invoice", J(R"({"Id":"i77","DocNumber":"900","TotalAmt":100,"Balance":50,"CustomerRef":{"value":"c50"},
      "LinkedTxn":[{"TxnId":"p77","TxnType":"Payment"}]})"));
  fake_->add("Invoice", J(R"({"Id":"i78","DocNumber":"901","TotalAmt":100,"Balance":100,"CustomerRef":{"value":"c50"},
      "LinkedTxn":[]})"));
  queue("payment", "p1", R"({"id":"p1","invoiceRef":"900","invoiceTxnID":"i77","customer":{"listID":"c50"},
      "payment":{"method":"cash","txnDate":"2026-03-02","amount":50}})");
  queue("payment", "p2", R"({"id":"p2","invoiceRef":"901","invoiceTxnID":"i78","customer":{"listID":"c50"},
      "payment":{"method":"cash","txnDate":"2026-03-02","amount":50,"memo":"cash"}})");
  runDirectPass(true, loadConfig());
  json::Value r1 = file("results/payment-p1.json");
  EXPECT_EQ(r1.memberText("status"), "posted");
  // The result takes the ID of the payment found on the invoice, so the job ends as if it had
  // posted the payment itself.
  EXPECT_EQ(r1.memberText("txnID"), "p77");
  json::Value r2 = file("results/payment-p2.json");
  EXPECT_EQ(r2.memberText("status"), "posted");
  auto pays = fake_->rows("Payment");
  // The earlier payment and the one for p2. A third row would mean that p1 was paid twice.
  ASSERT_EQ(pays.size(), 2u);
  EXPECT_EQ(pays[1].memberText("PrivateNote"), "cash [WD payment-p2]");
  EXPECT_EQ(r2.memberText("txnID"), pays[1].memberText("Id"));
}

TEST_F(QboPass, ABusyProviderStopsThePassWithEveryJobQueued) {
  queueAll();
  // Enough for the first try and four more. Only customer queries are refused, so the other jobs
  // could still have gone through had the pass moved on to them.
  for (int i = 0; i < 5; ++i) fake_->queueApi({.status = 503, .match = "from Customer"});
  runDirectPass(true, loadConfig());
  json::Value st = file("status.json");
  EXPECT_EQ(st["lastSession"].memberText("error"), "QuickBooks Online is busy (503) - trying again later");
  EXPECT_TRUE(st.memberText("lastErrorHint").starts_with("Nothing was lost")) << st.memberText("lastErrorHint");
  EXPECT_TRUE(queued("customer", "c1"));
  EXPECT_TRUE(queued("invoice", "o1"));
  EXPECT_TRUE(queued("bill", "b260301090512k3x9qz"));
  EXPECT_TRUE(queued("billpay", "b260301090512k3x9qz"));
  // A result would count the job as decided, while here it has to stay open for a later pass.
  EXPECT_FALSE(x_.exists("results/customer-c1.json"));
  // Four waits between five tries, each 5 longer than the last. The fifth refusal ends the pass
  // without another wait.
  EXPECT_EQ(waits_, (std::vector<int>{5, 10, 15, 20}));
  EXPECT_TRUE(fake_->rows("Payment").empty());
}

}  // namespace
}  // namespace tessary::acctsync
