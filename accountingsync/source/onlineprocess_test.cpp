// Tessary_Accounting_Sync as a process against the fake QuickBooks Online over HTTPS (its test CA
// trusted through TESSARY_TEST_CA): Connect through the page's routes and the provider's page, the
// pass the connection wakes posting the queued jobs and reading the lists, and a provider in
// trouble leaving the queue as it was. Nothing secret lands in the settings or the log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "accountingsync/source/fakeqbo.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"
#include "shared/web/client.h"
#include "shared/web/request.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::AccountingSync;
using tessary::testing::Answer;
using tessary::testing::eventually;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::writeFile;

constexpr const char* kName = "Tessary_Accounting_Sync";

json::Value J(std::string_view text) { return *json::parse(text); }

std::string message(const Answer& a) {
  std::string loc = a.header("location");
  if (!loc.starts_with("/?msg=")) return "<no message: " + std::to_string(a.status) + " " + loc + ">";
  return web::unescape(loc.substr(6), true).value_or("<bad escape>");
}

TEST(OnlineProcess, ConnectPostsTheQueueAndTroubleKeepsIt) {
  TempDir tmp;
  testing::FakeQbo fake(tmp.path());
  ::setenv("TESSARY_TEST_CA", fake.caFile().c_str(), 1);
  ::setenv("TESSARY_LEDGER_TEST", fake.base().c_str(), 1);
  fake.add("Customer", J(R"({"Id":"c50","DisplayName":"Beta Co"})"));
  fake.add("Account", J(R"({"Id":"u1","Name":"Undeposited Funds","AccountType":"Other Current Asset",
      "AccountSubType":"UndepositedFunds"})"));
  fs::path data = tmp / "data";
  fs::create_directories(data / "zuriredu");
  fs::create_directories(tmp / "home");
  writeFile(tmp / "home" / (std::string(kName) + ".json"),
            R"({"dataDir":")" + data.string() + R"(","provider":"qbo"})");
  writeFile(tmp / "home" / (std::string(kName) + ".keys.json"),
            R"({"qbo":{"clientId":"qbo-client","clientSecret":"qbo-secret-XYZ"}})");
  exchange::store x{exchange::folderOf(data.string())};
  ASSERT_TRUE(exchange::queueJob(x, "customer", "c1", J(R"({"id":"c1","name":"Acme Ltd"})")));
  ASSERT_TRUE(exchange::queueJob(x, "invoice", "o1", J(R"({"id":"o1","refNumber":"1001","txnDate":"2026-03-01",
      "customer":{"listID":"c50","fullName":"Beta Co"},"subtotal":40,"tax":0,"total":40,
      "lines":[{"item":{"listID":"i1","fullName":"Rekey"},"qty":1,"rate":40,"amount":40,"taxable":false}],
      "payment":{"method":"cash","txnDate":"2026-03-01","amount":40}})")));

  AccountingSync p(tmp.path(), tessary::testing::freeOffset(web::baseport::kAccountingSync));
  ASSERT_TRUE(p.waitReady()) << p.why();
  // The page offers Connect; the start sends the browser to the provider.
  EXPECT_NE(p.call({.target = "/"}).body.find("/oauth/start?p=qbo"), std::string::npos);
  Answer start = p.call({.target = "/oauth/start?p=qbo"});
  ASSERT_EQ(start.status, 303);
  std::string loc = start.header("location");
  ASSERT_TRUE(loc.starts_with(fake.base() + "/connect/oauth2?")) << loc;
  web::Client::Request page;
  page.url = loc;
  auto back = web::Client().send(page);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->status, 302);
  std::string cb = back->headers.get("Location");
  size_t path = cb.find("/oauth/callback?");
  ASSERT_NE(path, std::string::npos) << cb;
  Answer done = p.call({.target = cb.substr(path)});
  EXPECT_EQ(message(done), "Connected to QuickBooks Online. The lists are being read now.");

  // The connection wakes a pass: the queue posts and the lists arrive.
  ASSERT_TRUE(eventually([&] { return x.exists("items.json") && x.exists("results/invoice-o1.json"); }))
      << readFile(tmp / "home" / (std::string(kName) + ".log"));
  json::Value inv;
  ASSERT_TRUE(x.read("results/invoice-o1.json", inv));
  EXPECT_EQ(inv.memberText("status"), "posted");
  EXPECT_EQ(inv["payment"].memberText("status"), "posted");
  json::Value cust;
  ASSERT_TRUE(x.read("results/customer-c1.json", cust));
  EXPECT_EQ(cust.memberText("status"), "created");
  EXPECT_NE(p.call({.target = "/"}).body.find("Connected"), std::string::npos);

  // The provider in trouble: the pass stops and the new job stays queued.
  ASSERT_TRUE(exchange::queueJob(x, "customer", "c2", J(R"({"id":"c2","name":"Gamma"})")));
  for (int i = 0; i < 10; ++i) fake.queueApi({.status = 500});
  std::string origin = "http://127.0.0.1:" + std::to_string(p.port());
  Answer sync = p.call({.method = "POST", .target = "/syncnow",
                        .headers = {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}}});
  EXPECT_EQ(sync.status, 303);
  ASSERT_TRUE(eventually([&] {
    json::Value st;
    return x.read("status.json", st) &&
           st["lastSession"].memberText("error") == "QuickBooks Online is having trouble (500) - trying again later";
  }));
  EXPECT_TRUE(x.exists("outbox/customer-c2.json"));
  EXPECT_FALSE(x.exists("results/customer-c2.json"));

  // Tokens and the secret are kept out of the settings, the log and the status file.
  std::string settings = readFile(tmp / "home" / (std::string(kName) + ".json"));
  EXPECT_NE(settings.find("dpapi:"), std::string::npos);
  for (const std::string& f : {settings, readFile(tmp / "home" / (std::string(kName) + ".log")),
                               readFile(fs::path(x.dir) / "status.json")}) {
    EXPECT_EQ(f.find("acc-"), std::string::npos);
    EXPECT_EQ(f.find("ref-"), std::string::npos);
    EXPECT_EQ(f.find("qbo-secret"), std::string::npos);
  }
  ::unsetenv("TESSARY_LEDGER_TEST");
}

}  // namespace
}  // namespace tessary::acctsync
