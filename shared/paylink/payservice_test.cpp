// The pay service client against the fake service over HTTPS on 127.0.0.1 (its CA trusted through
// TESSARY_TEST_CA): links reused, replaced and made once under concurrency, the check in batches,
// the card paid record written once, the settings file, call failures and the polling loop.

#include "shared/paylink/payservice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/paylink/fakepay.h"
#include "shared/paylink/paylink.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::paylink {
namespace {

namespace fs = std::filesystem;
using testing::FakePay;
using testing::PayHit;

// One CA for the whole process: the client reads TESSARY_TEST_CA once.
fs::path caDir() {
  static tessary::testing::TempDir dir;
  return dir.path();
}

class CAEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    FakePay first(caDir());
    ::setenv("TESSARY_TEST_CA", first.caFile().c_str(), 1);
  }
};
[[maybe_unused]] const auto* const kCA = ::testing::AddGlobalTestEnvironment(new CAEnvironment);

std::string fileText(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PayService : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    ::setenv("TESSARY_PAY_TEST", fake_.credentials().c_str(), 1);
    ::unsetenv("TESSARY_PAY_URL");
    stSetLogForTests([this](const std::string& line) { logged_.push_back(line); });
    fake_.ready();
    StSettings s;
    s.on = true;
    s.account = "acct_1Test";
    s.ready = true;
    ASSERT_TRUE(stSave(dir_, s));
  }
  void TearDown() override { stSetLogForTests(nullptr); }

  void order(const std::string& id, std::int64_t total, const std::string& invoiceNo = "26-1001") {
    ASSERT_TRUE(store::Write(dir_, store::Orders, id,
                             R"({"id":")" + id + R"(","no":"26-1001","invoice":{"no":")" + invoiceNo +
                                 R"(","total":)" + std::to_string(total) + "}}"));
  }
  json::Value link(const std::string& id) {
    auto v = payReadMap(stLinkPath(dir_, id));
    return v ? *v : json::Value();
  }
  std::vector<PayHit> linkCalls() const { return fake_.hits("/v1/pay/link"); }

  FakeClock clock_{timefmt::parseRfc3339("2026-03-05T18:00:00Z").value()};
  ScopedClock fixed_{clock_};
  tessary::testing::TempDir tmp_;
  std::string dir_;
  FakePay fake_{caDir()};
  std::vector<std::string> logged_;
};

TEST_F(PayService, LinkIsReusedAndANewAmountReplacesIt) {
  order("W100", 12000);
  auto first = payLink(dir_, "W100");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(linkCalls().size(), 1u);
  const json::Value asked = linkCalls()[0].body;
  EXPECT_EQ(asked["ref"].str(), "W100-26-1001-12000");
  EXPECT_EQ(asked["amount"].numberText(), "12000");
  EXPECT_EQ(asked["name"].str(), "Invoice 26-1001 - Your Company Name");
  EXPECT_EQ(asked["order"].str(), "W100");
  EXPECT_EQ(asked["invoice"].str(), "26-1001");
  EXPECT_EQ(asked.find("replace"), nullptr);
  EXPECT_EQ(fileText(stLinkPath(dir_, "W100")),
            "{\n \"order\": \"W100\",\n \"invoice\": \"26-1001\",\n \"amount\": 12000,\n"
            " \"url\": \"https://pay.stripe.test/l/1\",\n \"link\": \"plink_1\",\n \"fee\": 30,\n"
            " \"at\": \"2026-03-05T18:00:00Z\"\n}");

  auto again = payLink(dir_, "W100");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(linkCalls().size(), 1u) << "the same amount and invoice reuse the link";

  // A part payment lowers the amount owed: a new link retires the old one.
  ASSERT_TRUE(store::Save(dir_ + "/zuriredu/quickbooks/payments.json",
                          R"({"W100":{"status":"partly paid","balance":80}})"));
  auto replaced = payLink(dir_, "W100");
  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, *first);
  ASSERT_EQ(linkCalls().size(), 2u);
  EXPECT_EQ(linkCalls()[1].body["replace"].str(), "plink_1");
  EXPECT_EQ(linkCalls()[1].body["amount"].numberText(), "8000");
  EXPECT_EQ(link("W100")["link"].str(), "plink_2");
  EXPECT_EQ(link("W100")["amount"].numberText(), "8000");
}

TEST_F(PayService, WhenNoLinkIsOffered) {
  order("W100", 99);
  order("W200", 5000);
  auto small = payLink(dir_, "W100");
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, "") << "$0.99 gets no link";
  for (const char* id : {"W 200", "W.200", "W2", ""}) {
    auto bad = payLink(dir_, id);
    ASSERT_TRUE(bad) << id;
    EXPECT_EQ(*bad, "") << id;
  }
  auto missing = payLink(dir_, "W404");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "");

  StSettings notReady;
  notReady.on = true;
  notReady.account = "acct_1Test";
  ASSERT_TRUE(stSave(dir_, notReady));
  auto off = payLink(dir_, "W200");
  ASSERT_TRUE(off) << "on but not ready is no error";
  EXPECT_EQ(*off, "");
  EXPECT_TRUE(linkCalls().empty());
}

TEST_F(PayService, TwoRequestsAtOnceMakeOneLink) {
  order("W100", 12000);
  fake_.linkDelay(std::chrono::milliseconds(300));
  auto a = std::async(std::launch::async, [&] { return payLink(dir_, "W100"); });
  auto b = std::async(std::launch::async, [&] { return payLink(dir_, "W100"); });
  auto ra = a.get(), rb = b.get();
  ASSERT_TRUE(ra);
  ASSERT_TRUE(rb);
  EXPECT_EQ(*ra, *rb);
  EXPECT_EQ(linkCalls().size(), 1u);
}

TEST_F(PayService, RefIsCutOnACharacterBoundary) {
  std::string id(60, 'W');
  // 60 + 1 + 58 bytes reach the 120th byte in the middle of the two-byte "é".
  std::string no = std::string(58, '1') + "é-99";
  order(id, 12000, no);
  ASSERT_TRUE(payLink(dir_, id));
  ASSERT_EQ(linkCalls().size(), 1u);
  std::string ref = linkCalls()[0].body["ref"].str();
  EXPECT_EQ(ref, id + "-" + std::string(58, '1'));
  EXPECT_TRUE(text::validUtf8(ref));
  EXPECT_EQ(linkCalls()[0].body["invoice"].str(), no);
}

TEST_F(PayService, NoURLForALinkWhoseFileWasNotWritten) {
  order("W100", 12000);
  // The links folder is a file: the link is made but can't be recorded.
  ASSERT_TRUE(store::Save(dir_ + "/zuriredu/stripe/links", "x"));
  auto r = payLink(dir_, "W100");
  ASSERT_FALSE(r) << *r;
  EXPECT_NE(r.error().message().find("couldn't be saved"), std::string::npos) << r.error().message();
  EXPECT_EQ(linkCalls().size(), 1u);
}

TEST_F(PayService, ALinkFileThatCantBeReadIsNeverReplaced) {
  order("W100", 12000);
  ASSERT_TRUE(store::Save(stLinkPath(dir_, "W100"), "{\"order\": \"W1"));
  auto r = payLink(dir_, "W100");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrUnreadable)) << r.error().message();
  EXPECT_TRUE(linkCalls().empty());
  EXPECT_EQ(fileText(stLinkPath(dir_, "W100")), "{\"order\": \"W1");
}

// A link file as the client writes it, made at `at`.
void writeLink(const std::string& dir, const std::string& order, const std::string& id,
               const std::string& at) {
  json::Value l = json::Value::newObject();
  l.set("order", order);
  l.set("invoice", "26-1001");
  l.set("amount", 12000);
  l.set("url", "https://pay.stripe.test/l/" + id);
  l.set("link", id);
  l.set("at", at);
  ASSERT_TRUE(store::Save(stLinkPath(dir, order), json::encode(l, {.indent = 1})));
}

TEST_F(PayService, LinksAreCheckedInBatchesOfAHundred) {
  for (int i = 0; i < 250; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "W%03d", i);
    writeLink(dir_, id, std::string("plink_") + id, "2026-03-01T00:00:00Z");
  }
  writeLink(dir_, "WOLD", "plink_old", "2025-09-05T17:59:59Z");              // 181 days: no longer checked
  writeLink(dir_, "WODD", "plink_odd", "a while ago");                       // unparseable: still checked
  ASSERT_TRUE(store::Write(dir_, store::Paid, "W000", R"({"id":"W000"})"));  // paid meanwhile
  Checked c = stCheck(dir_);
  ASSERT_TRUE(c.status) << c.status.error().message();
  EXPECT_EQ(c.paid, 0);
  auto calls = fake_.hits("/v1/pay/check");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].body["links"].size(), 100u);
  EXPECT_EQ(calls[1].body["links"].size(), 100u);
  EXPECT_EQ(calls[2].body["links"].size(), 50u);
  std::set<std::string> sent;
  for (const auto& call : calls)
    for (const json::Value& l : call.body["links"].array()) sent.insert(l.str());
  EXPECT_TRUE(sent.contains("plink_odd"));
  EXPECT_FALSE(sent.contains("plink_old"));
  EXPECT_FALSE(sent.contains("plink_W000"));
  EXPECT_EQ(calls[0].body["links"].at(0).str(), "plink_W001") << "in file name order";

  // A failed batch stops the check with the count so far.
  fake_.answer("/v1/pay/check", 502, "");
  Checked failed = stCheck(dir_);
  ASSERT_FALSE(failed.status);
  EXPECT_EQ(failed.status.error().message(), "Tessary's payment service said 502 Bad Gateway");
  EXPECT_EQ(fake_.hits("/v1/pay/check").size(), 4u);
}

TEST_F(PayService, APaymentWritesTheCardRecordOnce) {
  order("W100", 12345);
  order("W200", 5000);
  ASSERT_TRUE(payLink(dir_, "W100"));
  ASSERT_TRUE(payLink(dir_, "W200"));
  // Paid at 21:30 Chicago time on March 5th (03:30 UTC on the 6th).
  fake_.pay("plink_1", 12345, "2026-03-06T03:30:00Z");
  Checked c = stCheck(dir_);
  ASSERT_TRUE(c.status) << c.status.error().message();
  EXPECT_EQ(c.paid, 1);

  auto rec = store::GetMap(dir_, store::Paid, "W100");
  ASSERT_TRUE(rec);
  const json::Value& r = *rec;
  EXPECT_EQ(r["method"].str(), "card");
  EXPECT_EQ(r["confirmNo"].str(), "Stripe 1234-plink_1");
  EXPECT_EQ(r["amount"].numberText(), "12345");
  EXPECT_EQ(r["invoiceNo"].str(), "26-1001");
  EXPECT_EQ(r["orderNo"].str(), "26-1001");
  EXPECT_EQ(r["date"].str(), "2026-03-05");
  EXPECT_EQ(r["at"].str(), "2026-03-05T18:00:00Z");
  EXPECT_EQ(r["by"].str(), "Stripe");
  EXPECT_EQ(r["from"].str(), "Stripe online payment");
  EXPECT_EQ(r["note"].str(), "Paid online by card through Stripe ($123.45) - Visa •••• 4242");
  EXPECT_EQ(r["stripe"]["payment"].str(), "pi_plink_1");
  EXPECT_EQ(r["stripe"]["fee"].numberText(), "62");
  EXPECT_EQ(r["history"].size(), 1u);
  EXPECT_EQ(
      r["history"].at(0)["note"].str(),
      "Marked paid: credit card, confirmation # Stripe 1234-plink_1 - Paid online by card through Stripe "
      "($123.45) - Visa •••• 4242");
  EXPECT_EQ(link("W100")["paid"].str(), "2026-03-06T03:30:00Z");
  EXPECT_EQ(link("W100")["payment"].str(), "pi_plink_1");
  EXPECT_EQ(link("W200").find("paid"), nullptr);
  EXPECT_EQ(stLinkCount(dir_).made, 2);
  EXPECT_EQ(stLinkCount(dir_).paid, 1);

  // The next poll no longer asks about the paid link and writes nothing.
  std::string stored = fileText(store::recPath(dir_, store::Paid, "W100"));
  Checked again = stCheck(dir_);
  EXPECT_EQ(again.paid, 0);
  auto last = fake_.hits("/v1/pay/check").back().body["links"];
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last.at(0).str(), "plink_2");
  EXPECT_EQ(fileText(store::recPath(dir_, store::Paid, "W100")), stored);

  // The payment taken off again: a paid link is neither reused nor retired, a new one is made.
  ASSERT_TRUE(store::Delete(dir_, store::Paid, "W100"));
  auto fresh = payLink(dir_, "W100");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, "https://pay.stripe.test/l/3");
  EXPECT_EQ(linkCalls().back().body.find("replace"), nullptr);

  // A payment recorded by the office meanwhile is kept as it is.
  ASSERT_TRUE(store::Write(dir_, store::Paid, "W200", R"({"id":"W200","method":"check","checkNo":"55"})"));
  StResult paid;
  paid.paid = true;
  paid.amount = 5000;
  ASSERT_TRUE(stMarkPaid(dir_, "W200", paid));
  EXPECT_EQ(fileText(store::recPath(dir_, store::Paid, "W200")),
            R"({"id":"W200","method":"check","checkNo":"55"})");
}

TEST_F(PayService, APaymentForADeletedOrderIsLoggedAndTriedAgain) {
  order("W100", 12345);
  ASSERT_TRUE(payLink(dir_, "W100"));
  ASSERT_TRUE(store::Delete(dir_, store::Orders, "W100"));
  fake_.pay("plink_1", 12345, "");
  Checked c = stCheck(dir_);
  EXPECT_EQ(c.paid, 0);
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], "💳 Stripe payment for W100: work order not found");
  EXPECT_EQ(link("W100").find("paid"), nullptr);

  order("W100", 12345);
  EXPECT_EQ(stCheck(dir_).paid, 1);
  EXPECT_EQ(link("W100")["paid"].str(), "2026-03-05T18:00:00Z") << "no moment from the service: now";
}

TEST_F(PayService, CallFailuresAreSentences) {
  auto status = [] {
    json::Value out;
    auto st = stCall("/v1/pay/status", json::Value(), out);
    return st ? std::string("<ok>") : st.error().message();
  };
  EXPECT_EQ(status(), "<ok>");
  EXPECT_EQ(fake_.hits("/v1/pay/status").back().body["serverId"].str(), testing::kFakeServerId);

  fake_.answer("/v1/pay/status", 503, R"({"error":"Stripe is down for maintenance."})");
  EXPECT_EQ(status(), "Stripe is down for maintenance.");
  fake_.answer("/v1/pay/status", 200, "[1]");
  EXPECT_EQ(status().find("Tessary's payment service sent an answer that can't be read"), 0u) << status();
  fake_.answer("/v1/pay/status", 200, "{\"x\":\"" + std::string(1024 * 1024, 'a') + "\"}");
  EXPECT_EQ(status().find("Tessary's payment service sent an answer that can't be read"), 0u) << status();

  ::setenv("TESSARY_PAY_TEST", "sk-test-key| ", 1);
  EXPECT_EQ(status().find("This shop's server has no Tessary Payments credentials yet"), 0u) << status();
  ::setenv("TESSARY_PAY_TEST", ("wrong|srv-test|" + fake_.base()).c_str(), 1);
  EXPECT_EQ(status(), "This server isn't known to Tessary's payment service.");

  // Two parts: the key and server id, and the built-in address (a setting here).
  fake_.answer("/v1/pay/status", 200, "{}");
  ::setenv("TESSARY_PAY_TEST", "sk-test-key|srv-test", 1);
  ::setenv("TESSARY_PAY_URL", (fake_.base() + "//").c_str(), 1);
  EXPECT_EQ(status(), "<ok>");

  // A service whose certificate the test CA didn't sign is refused: the setting trusts, it doesn't
  // switch checking off.
  tessary::testing::TempDir otherCA;
  FakePay stranger(otherCA.path());
  ::setenv("TESSARY_PAY_TEST", stranger.credentials().c_str(), 1);
  EXPECT_EQ(status().find("Tessary's payment service can't be reached: "), 0u) << status();
  EXPECT_EQ(stranger.hits().size(), 0u);

  ::setenv("TESSARY_PAY_TEST", fake_.credentials().c_str(), 1);
  fake_.stop();
  EXPECT_EQ(status().find("Tessary's payment service can't be reached: "), 0u) << status();
  for (const std::string& line : logged_) EXPECT_EQ(line.find("sk-test-key"), std::string::npos);
}

TEST_F(PayService, AShopWithoutADatabaseIsToldSoWithoutAPath) {
  tessary::testing::ScopedEnv env;
  env.set("TESSARY_PAY_TEST", std::nullopt);
  env.set("TESSARY_CONFIG_DIR", (tmp_.path() / "config").string());
  auto status = [] {
    json::Value out;
    auto st = stCall("/v1/pay/status", json::Value(), out);
    return st ? std::string("<ok>") : st.error().message();
  };
  EXPECT_EQ(status(),
            "Tessary Payments needs the shop's database, and this computer isn't connected to one - run Tessary "
            "Setup to connect it.");
  fs::create_directories(tmp_.path() / "config");
  std::ofstream(tmp_.path() / "config" / "database.json") << "{not json";
  EXPECT_EQ(status(),
            "Tessary Payments needs the shop's database, and this computer's database settings can't be used - run "
            "Tessary Setup again.");
  Refreshed r = stRefresh(dir_);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().message().find('/'), std::string::npos) << r.status.error().message();
  EXPECT_EQ(fake_.hits("/v1/pay/status").size(), 0u);
}

TEST_F(PayService, RefreshKeepsTheSettingsFile) {
  fake_.needsMore({"external_account", "representative.dob"});
  Refreshed r = stRefresh(dir_);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(
      fileText(stSettingsPath(dir_)),
      "{\n \"on\": true,\n \"account\": \"acct_1Test\",\n \"ready\": false,\n \"status\": \"restricted\",\n"
      " \"due\": [\n  \"external_account\",\n  \"representative.dob\"\n ],\n"
      " \"checked\": \"2026-03-05T18:00:00Z\",\n \"feeBps\": 50,\n \"feeCap\": 1500\n}");

  // Not connected any more: the account goes, the fees stay.
  fake_.notConnected();
  r = stRefresh(dir_);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(
      fileText(stSettingsPath(dir_)),
      "{\n \"on\": true,\n \"ready\": false,\n \"checked\": \"2026-03-05T18:00:00Z\",\n \"feeBps\": 50,\n"
      " \"feeCap\": 1500\n}");

  // A failure answers the stored settings with the error.
  fake_.answer("/v1/pay/status", 500, "");
  r = stRefresh(dir_);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.settings.feeCap, 1500);

  // A settings file that can't be read is never saved over.
  fake_.answer("/v1/pay/status", 200, R"({"connected":true,"account":"acct_2","ready":true})");
  ASSERT_TRUE(store::Save(stSettingsPath(dir_), "{\"on\": tr"));
  r = stRefresh(dir_);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.status.error().is(ErrUnreadable));
  EXPECT_EQ(fileText(stSettingsPath(dir_)), "{\"on\": tr");
  EXPECT_FALSE(stLoad(dir_).on) << "it reads as pay links off";
}

TEST_F(PayService, OnboardingGivesOnlyHttpsLinks) {
  auto url = stOnboard("shop@example.com");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(*url, "https://connect.stripe.test/setup/shop@example.com");
  fake_.answer("/v1/pay/onboard", 200, R"x({"url":"javascript:alert(1)"})x");
  auto bad = stOnboard("");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no link came back");
}

TEST_F(PayService, PollerChecksAtSixtySecondsThenEveryThreeMinutesWhileOn) {
  writeLink(dir_, "W100", "plink_a", "2026-03-05T17:00:00Z");
  const TimePoint start = clock_.now();
  int pauses = 0;
  std::vector<std::chrono::seconds> waits;
  stPollLoop(dir_, [&](std::chrono::seconds d) {
    waits.push_back(d);
    clock_.advance(d);
    ++pauses;
    if (pauses == 3) {  // off for one round
      StSettings s = stLoad(dir_);
      s.on = false;
      EXPECT_TRUE(stSave(dir_, s));
    } else if (pauses == 4) {
      StSettings s = stLoad(dir_);
      s.on = true;
      EXPECT_TRUE(stSave(dir_, s));
    }
    return pauses < 6;
  });
  std::vector<std::chrono::seconds> expectWaits = {std::chrono::seconds(60),  std::chrono::seconds(180),
                                                   std::chrono::seconds(180), std::chrono::seconds(180),
                                                   std::chrono::seconds(180), std::chrono::seconds(180)};
  EXPECT_EQ(waits, expectWaits);
  std::vector<long> at;
  for (const auto& h : fake_.hits("/v1/pay/check"))
    at.push_back(std::chrono::duration_cast<std::chrono::seconds>(h.at - start).count());
  EXPECT_EQ(at, (std::vector<long>{60, 240, 600, 780}));

  // A paid result and a failure each write their log line.
  fake_.pay("plink_a", 12000, "2026-03-05T18:30:00Z");
  order("W100", 12000);
  int rounds = 0;
  stPollLoop(dir_, [&](std::chrono::seconds) { return rounds++ < 1; });
  fake_.answer("/v1/pay/check", 503, R"({"error":"busy"})");
  writeLink(dir_, "W200", "plink_b", "2026-03-05T17:00:00Z");
  rounds = 0;
  stPollLoop(dir_, [&](std::chrono::seconds) { return rounds++ < 1; });
  EXPECT_EQ(logged_,
            (std::vector<std::string>{"💳 Stripe: 1 invoice(s) paid online", "💳 Stripe pay links: busy"}));
}

}  // namespace
}  // namespace tessary::paylink
