// The payment and receivables switches around a stub handler that reads the body again.

#include "field/source/paygates.h"

#include <gtest/gtest.h>

#include "field/source/applock.h"
#include "field/source/config.h"
#include "field/source/orderaccess.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

constexpr const char* kOwnOff =
    "Taking payments from the field is turned off for you on the office PC. Tell the office how the "
    "customer paid.";
constexpr const char* kOtherOff =
    "Marking invoices paid is turned off for you on the office PC. Tell the office how the customer "
    "paid.";

class PayGatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store::Insert(tmp_.path().string(), store::Orders, "wo-ann", R"({"tech":" ANN "})"));
    ASSERT_TRUE(store::Insert(tmp_.path().string(), store::Orders, "wo-bob", R"({"tech":"Bob"})"));
    ASSERT_TRUE(store::Insert(tmp_.path().string(), store::Orders, "wo-team", R"({"tech":"Bob","moreTechs":["Ann"]})"));
    std::lock_guard held(cfgMu());
    cfg() = Config{};
    cfg().dataDir = tmp_.path().string();
    cfg().lockSecs = 3600;
  }
  void TearDown() override {
    std::lock_guard held(cfgMu());
    cfg() = Config{};
  }
  std::string signedIn(std::map<std::string, bool> feat) {
    std::string token = randHex(32);
    std::string t0 = timefmt::formatRfc3339(now(), timefmt::Zone::utc());
    std::lock_guard held(cfgMu());
    cfg().techs["Ann"] = TechAuth{.salt = "s", .hash = "h", .feat = std::move(feat)};
    cfg().sessions[tokenKey(token)] = Device{.tech = "Ann", .name = "iPhone", .created = t0, .lastSeen = t0};
    setUnlocked(tokenKey(token));
    return token;
  }
  web::Recorder run(const web::Handler& h, const std::string& token, const std::string& method,
                    const std::string& target, const std::string& body = "") {
    return tessary::testing::callInProcess(h, method, target, body, [&](web::Request& r) {
      r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    });
  }
  static web::Handler echo() {
    return [](web::ResponseWriter& w, web::Request& r) {
      auto b = r.readAll();
      web::error(w, "ran:" + (b ? *b : std::string("?")), 200);
    };
  }
  tessary::testing::TempDir tmp_;
};

TEST_F(PayGatesTest, PaidNeedsTheRightSwitch) {
  struct Case {
    const char* name;
    std::map<std::string, bool> feat;
    const char* body;
    int status;
    const char* error;  // "" when the handler runs
  };
  const Case cases[] = {
      {"own order, acceptPay", {{"acceptPay", true}, {"markPaid", false}}, R"({"id":"wo-ann"})", 200, ""},
      {"own order, only markPaid and accounting",
       {{"acceptPay", false}, {"markPaid", true}, {"accounting", true}},
       R"({"id":"wo-ann"})",
       403,
       kOwnOff},
      {"other's order, accounting",
       {{"markPaid", false}, {"accounting", true}},
       R"({"id":"wo-bob"})",
       200,
       ""},
      // markPaid reaches only the orders the technician may work.
      {"other's order, markPaid", {{"markPaid", true}}, R"({"id":"wo-bob"})", 403, kNotYourOrder},
      {"other's order, neither",
       {{"acceptPay", true}, {"markPaid", false}},
       R"({"id":"wo-bob"})",
       403,
       kNotYourOrder},
      {"shared order, markPaid", {{"acceptPay", false}, {"markPaid", true}}, R"({"id":"wo-team"})", 200, ""},
      {"shared order, neither", {{"acceptPay", true}, {"markPaid", false}}, R"({"id":"wo-team"})", 403, kOtherOff},
      {"missing order is nobody's", {{"markPaid", true}}, R"({"id":"wo-none"})", 403, kNotYourOrder},
      {"bad id", {}, R"({"id":"../x"})", 400, "bad request"},
      {"no body", {}, "", 400, "bad request"},
  };
  for (const Case& c : cases) {
    web::Recorder rec = run(payWrap(echo()), signedIn(c.feat), "POST", "/api/invoice/paid", c.body);
    EXPECT_EQ(rec.status(), c.status) << c.name << ": " << rec.body();
    if (std::string(c.error).empty()) {
      EXPECT_EQ(rec.body(), std::string("ran:") + c.body + "\n") << c.name << ": the body is handed on";
    } else {
      EXPECT_EQ(json::parse(rec.body()).value_or(json::Value())["error"].str(), c.error) << c.name;
    }
  }
  // Only that one route is tested.
  EXPECT_EQ(run(payWrap(echo()), signedIn({{"markPaid", false}}), "POST", "/api/invoice/paidall",
                R"({"id":"wo-bob"})")
                .status(),
            200);
  EXPECT_EQ(run(payWrap(echo()), "nobody", "POST", "/api/invoice/paid", "{}").status(), 401);
}

TEST_F(PayGatesTest, EveryCustomersReceivablesNeedAccounting) {
  std::string off = signedIn({{"accounting", false}});
  EXPECT_EQ(run(arWrap(echo()), off, "GET", "/api/ar").status(), 403);
  EXPECT_EQ(run(arWrap(echo()), off, "GET", "/api/ar?sys=k1").status(), 200);
  EXPECT_EQ(run(arWrap(echo()), off, "GET", "/api/ar?name=Smith").status(), 200);
  EXPECT_EQ(run(arWrap(echo()), signedIn({{"accounting", true}}), "GET", "/api/ar").status(), 200);
}

}  // namespace
}  // namespace tessary::field
