// The direct pass as a process: Sync now on the build whose QuickBooks Online is the in-memory
// ledger posts every kind of job the office queued and leaves the folder as the office reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::AccountingSync;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::writeFile;

// The text must be valid JSON, as the parse result is dereferenced at once.
json::Value J(std::string_view text) { return *json::parse(text); }

// Needs the order below: settings and ledger script first, then the queued jobs, and only then the
// process, so that its first pass finds them all. The test then talks to it by HTTP and by files
// alone.
TEST(FakeLedgerProcess, SyncNowPostsEveryKindOfJob) {
  TempDir tmp;
  fs::path data = tmp / "data";
  fs::create_directories(data / "zuriredu");
  fs::create_directories(tmp / "home");
  writeFile(tmp / "home" / "Tessary_Accounting_Sync.json",
            R"({"dataDir":")" + data.string() + R"(","provider":"qbo",)" +
                R"("ownerID":"{11111111-2222-3333-4444-555555555555}","fileID":"{11111111-2222-3333-4444-666666666666}"})");
  // Acme Ltd is in lists but not under customers, so the fake's FindCustomer finds nobody by that
  // name at first. Invoice L5 stands ready with 40 open for payment p1.
  writeFile(tmp / "home" / "fakeledger.json", R"({"lists":{"customers":[{"listID":"c1","fullName":"Acme Ltd"}],
      "deposit":[{"listID":"a1","fullName":"Checking"}],"undepositedFunds":{"listID":"u1","fullName":"Undeposited"}},
      "invoices":[{"id":"L5","refNumber":"5","subtotal":40,"total":40,"balance":40,
                   "customer":{"listID":"c1","fullName":"Acme Ltd"}}]})");
  exchange::store x{exchange::folderOf(data.string())};
  // The bill and the bill payment share the id b1; their results stay apart because the names
  // begin with the kind, bill-b1 and billpay-b1. Invoice i1 carries its own payment of 20.
  const std::pair<std::string_view, std::string> jobs[] = {
      {exchange::kCustomer, R"({"id":"k1","name":"Acme Ltd","keySystemId":"ks1"})"},
      {exchange::kInvoice, R"({"id":"i1","refNumber":"1","subtotal":50,"total":50,"customer":{"fullName":"Acme Ltd"},
           "payment":{"method":"cash","amount":20,"txnDate":"2026-03-10"}})"},
      {exchange::kPayment, R"({"id":"p1","invoiceTxnID":"L5","invoiceRef":"5","customer":{"listID":"c1"},
           "payment":{"amount":40,"txnDate":"2026-03-10"}})"},
      {exchange::kBill, R"({"id":"b1","vendor":{"name":"Lock Supply"},"txnDate":"2026-03-10","amount":30,
           "tag":"[WD b1]"})"},
      {exchange::kBillPay, R"({"id":"b1","amount":30,"kind":"check","txnDate":"2026-03-10"})"},
  };
  for (const auto& [kind, job] : jobs) {
    json::Value j = J(job);
    ASSERT_TRUE(exchange::queueJob(x, kind, j.memberText("id"), j));
  }
  AccountingSync p(tmp.path(), tessary::testing::freeOffset(web::baseport::kAccountingSync));
  ASSERT_TRUE(p.waitReady()) << p.why();
  std::string origin = "http://127.0.0.1:" + std::to_string(p.port());
  auto a = p.call({.method = "POST",
                   .target = "/syncnow",
                   .headers = {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}},
                   .body = ""});
  EXPECT_EQ(a.status, 303);
  json::Value st;
  // The 303 doesn't say the pass is over, so status.json is polled every 50 ms for up to 20
  // seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (x.read("status.json", st) && st["lastSession"].isObject() && !st.memberText("lastSync").empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // After a timeout st holds what was last read, and the raw file is printed to show how far the
  // pass got.
  ASSERT_FALSE(st.memberText("lastSync").empty()) << readFile(fs::path(x.dir) / "status.json");
  const std::pair<const char*, const char*> results[] = {{"customer-k1", "created"}, {"invoice-i1", "posted"},
                                                         {"payment-p1", "posted"},      {"bill-b1", "posted"},
                                                         {"billpay-b1", "posted"}};
  for (const auto& [name, status] : results) {
    json::Value r;
    ASSERT_TRUE(x.read(std::string("results/") + name + ".json", r)) << name;
    EXPECT_EQ(r.memberText("status"), status) << name;
  }
  // Every queued job must be gone, not merely have a result.
  EXPECT_FALSE(x.anyWork());
  for (const char* f : {"payments.json", "billpays.json", "items.json", "customers.json"}) {
    EXPECT_TRUE(x.exists(f)) << f;
  }
  const json::Value& session = st["lastSession"];
  EXPECT_EQ(session.memberNumber("invoicesPosted"), "1");
  // Two payments: the 20 inside invoice i1 and the 40 of p1 against L5.
  EXPECT_EQ(session.memberNumber("paymentsPosted"), "2");
  EXPECT_EQ(session.memberNumber("billsPosted"), "1");
  EXPECT_EQ(session.memberNumber("billPaymentsPosted"), "1");
  EXPECT_EQ(session.memberNumber("listsRefreshed"), "1");
  for (const char* k : {"pendingInvoices", "pendingCustomers", "pendingPayments", "pendingBills", "pendingBillPayments"}) {
    EXPECT_EQ(st.memberNumber(k), "0") << k;
  }
  // This name is fixed in FakeLedger::Company, so it shows the pass ran against the fake.
  EXPECT_EQ(st.memberText("company"), "Fake Locks Inc");
  json::Value settings = J(readFile(tmp / "home" / "Tessary_Accounting_Sync.json"));
  // The settings written above hold no depositChoices, so the program itself must have saved a1,
  // the script's one deposit account.
  EXPECT_EQ(settings["depositChoices"]["qbo"].at(0).memberText("listID"), "a1");
}

}  // namespace
}  // namespace tessary::acctsync
