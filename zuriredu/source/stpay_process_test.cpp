// The card payment routes of the running dispatch program against the fake pay service over HTTPS
// (its test CA trusted through TESSARY_TEST_CA): turning pay links on needs a connected account,
// turning them off works with the service down, a refresh that fails still answers the stored
// settings, and every change leaves one change-log entry.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shared/changelog/changelog.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/paylink/fakepay.h"
#include "tests/support/env.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// Runs the program against a fake pay service that lives as long as the test. The order in SetUp
// matters: the base fixture provides root_, the fake is built on it, and the two environment
// variables are set before start(), so the program finds them when it comes up.
class StPayProgram : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_FALSE(HasFailure());
    fake_ = std::make_unique<paylink::testing::FakePay>(root_);
    ::setenv("TESSARY_TEST_CA", fake_->caFile().c_str(), 1);
    ::setenv("TESSARY_PAY_TEST", fake_->credentials().c_str(), 1);
    start();
    ASSERT_FALSE(HasFailure()) << "the program did not start or sign in";
  }
  Answer post(const std::string& target, const std::string& body) const {
    return program_->send("POST", target, body);
  }
  // The change log as "area / who" strings, for comparing counts before and after a request. A log
  // that can't be listed reads as empty.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const auto& e : changelog::List(data().string(), "").value_or(std::vector<changelog::Entry>{}))
      out.push_back(e.area + " / " + e.who);
    return out;
  }

  std::unique_ptr<paylink::testing::FakePay> fake_;
};

// One story whose steps build on each other: no account, connected but not ready, ready and on,
// service down, off. Moving a step changes what the later ones find stored.
TEST_F(StPayProgram, ConnectTurnOnAndOffWithOneLogEntryEach) {
  Answer early = post("/api/stpay", R"({"on":true})");
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(parsed(early.body)["error"].str(), "Connect your Stripe account first.");
  // "yes" is valid JSON of the wrong type and "{" doesn't parse at all; the handler refuses both
  // in the same check.
  EXPECT_EQ(post("/api/stpay", R"({"on":"yes"})").status, 400);
  EXPECT_EQ(parsed(post("/api/stpay", "{").body)["error"].str(), "Bad request.");

  Answer connect = post("/api/stpay/connect", R"({"email":"office@example.com"})");
  ASSERT_EQ(connect.status, 200) << connect.body;
  EXPECT_EQ(parsed(connect.body)["url"].str(), "https://connect.stripe.test/setup/office@example.com");
  EXPECT_EQ(program_->get("/api/stpay/connect").status, 405);

  // One open requirement leaves the account known but not ready, with exactly one entry in due.
  fake_->needsMore({"external_account"});
  json::Value got = parsed(program_->get("/api/stpay?refresh=1").body);
  EXPECT_EQ(got["account"].str(), "acct_1Test");
  EXPECT_FALSE(got["ready"].asBool());
  EXPECT_EQ(got["due"].size(), 1u);
  EXPECT_EQ(got["made"].numberText(), "0");
  EXPECT_EQ(got.find("warn"), nullptr);

  // Counted after the refresh above, so that only the changes from here on are measured.
  const auto before = logged().size();
  fake_->ready();
  Answer on = post("/api/stpay", R"({"on":true})");
  ASSERT_EQ(on.status, 200) << on.body;
  json::Value s = parsed(on.body);
  EXPECT_TRUE(s["on"].asBool());
  EXPECT_TRUE(s["ready"].asBool());
  EXPECT_EQ(s["by"].str(), "Admin");
  EXPECT_FALSE(s["at"].str().empty());
  EXPECT_EQ(s.find("warn"), nullptr);
  EXPECT_EQ(s["feeCap"].numberText(), "1500");
  ASSERT_EQ(logged().size(), before + 1);
  EXPECT_EQ(logged().front(), "Tessary Payments (Stripe) / Admin");

  // The service goes away: a refresh answers what is stored, with the reason; turning off works.
  fake_->stop();
  Answer down = program_->get("/api/stpay?refresh=1");
  ASSERT_EQ(down.status, 200) << down.body;
  json::Value d = parsed(down.body);
  // The stored "on" survives the failed refresh; only warn tells the office that the service is
  // down.
  EXPECT_TRUE(d["on"].asBool());
  EXPECT_EQ(d["account"].str(), "acct_1Test");
  EXPECT_EQ(d["warn"].str().find("Tessary's payment service can't be reached: "), 0u) << d["warn"].str();
  // Turning on needs a refresh that worked, so it is refused here although pay links are already
  // on and the account is stored.
  EXPECT_EQ(
      parsed(post("/api/stpay", R"({"on":true})").body)["error"].str().find("Tessary's payment service"), 0u);
  Answer off = post("/api/stpay", R"({"on":false})");
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_FALSE(parsed(off.body)["on"].asBool());
  // Without refresh=1 the handler only loads the stored settings, so this proves that the change
  // was saved and not merely answered.
  EXPECT_FALSE(parsed(program_->get("/api/stpay").body)["on"].asBool());
  // Two more than before: one for turning on, one for turning off. The failed refresh and the
  // refused turn-on add none.
  EXPECT_EQ(logged().size(), before + 2);
  std::ifstream in(data() / "zuriredu/stripe/settings.json");
  std::string stored(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(stored.find("\"on\": false"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("sk-test-key"), std::string::npos);
}

// Follows one payment from the fake service to the invoice. The order and its link are written
// straight into the data folder, so no route has to create them first.
TEST_F(StPayProgram, CheckNowMarksTheInvoicePaid) {
  fake_->ready();
  ASSERT_EQ(post("/api/stpay", R"({"on":true})").status, 200);
  fs::create_directories(data() / "zuriredu/orders");
  // The order id W100 ties this order to the link file below, and plink_9 ties that link to the
  // fake payment. The amount is 12345 in all three places.
  std::ofstream(data() / "zuriredu/orders/W100.json")
      << R"({"id":"W100","no":"26-1001","invoice":{"no":"26-1001","total":12345}})";
  fs::create_directories(data() / "zuriredu/stripe/links");
  std::ofstream(data() / "zuriredu/stripe/links/W100.json")
      << R"({"order":"W100","invoice":"26-1001","amount":12345,"url":"https://pay.stripe.test/l/9","link":"plink_9","at":")"
      << timefmt::formatUtc(tessary::now()) << "\"}";
  fake_->pay("plink_9", 12345, "2026-03-06T03:30:00Z");
  Answer checked = post("/api/stpay/check", "{}");
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(parsed(checked.body)["paid"].numberText(), "1");
  // The confirmation number ends in the link's id, which shows that the payment was booked through
  // this link.
  EXPECT_EQ(parsed(program_->get("/api/invoice/paidall").body)["paid"]["W100"]["confirmNo"].str(),
            "Stripe 1234-plink_9");
  json::Value s = parsed(program_->get("/api/stpay").body);
  // One link file gives made 1, and the check has moved paid to 1 as well.
  EXPECT_EQ(s["made"].numberText(), "1");
  EXPECT_EQ(s["paid"].numberText(), "1");
  // A second check finds the same payment again but counts 0, so repeated checks don't mark an
  // invoice twice.
  EXPECT_EQ(parsed(post("/api/stpay/check", "{}").body)["paid"].numberText(), "0");
  EXPECT_EQ(program_->get("/api/stpay/check").status, 405);
}

// A shop without a database: the card says what the pay service needs, never a file's path.
class StPayNoDatabase : public RecordsTest {};

TEST_F(StPayNoDatabase, TheCardSaysThePayServiceNeedsTheDatabase) {
  tessary::testing::ScopedEnv env;
  // StPayProgram sets this variable to reach its fake service. It has to be gone before start(),
  // or the program could pick up those credentials instead of looking for the database.
  env.set("TESSARY_PAY_TEST", std::nullopt);
  start();
  ASSERT_FALSE(HasFailure());
  const std::string sentence =
      "Tessary Payments needs the shop's database, and this computer isn't connected to one - run Tessary Setup to "
      "connect it.";
  // The same sentence arrives in two ways: as warn in a 200 answer for a refresh, and as the error
  // of a 400 when turning pay links on.
  Answer got = program_->get("/api/stpay?refresh=1");
  ASSERT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(parsed(got.body)["warn"].str(), sentence);
  Answer on = program_->send("POST", "/api/stpay", R"({"on":true})");
  EXPECT_EQ(on.status, 400);
  EXPECT_EQ(parsed(on.body)["error"].str(), sentence);
  EXPECT_EQ(got.body.find("database.json"), std::string::npos);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
