// The key shop's view of the customers' app through the running program: its overview never holds
// an account's PIN, invite link or QR code, it has no routes that set customers up, and what the
// desk writes carries the desk person's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;
// The ports tried lie above this base, and the program is started with the distance from it.
constexpr int kBase = web::baseport::kKeyShop;

// Each test gets a program of its own on a fresh temporary root and talks to it over HTTP alone,
// so what one test writes is never there for the next.
class KeyShopPortal : public ::testing::Test {
 protected:
  // The settings, desk people and portal records are written before the program starts, so it
  // finds them from its first request on.
  void SetUp() override {
    zt::writeFile(root_.path() / "appdata/TessaryBitwell/settings.json", R"({"dataDir": ")" + data().string() + "\"}");
    operators::OpFile f;
    // The three differ in their rights: Ann has no permission map and passes the checks below, Pat
    // may see and edit the customer app but not delete, and Quinn may only see pricing.
    f.users = {testing::deskPerson("a", "Ann", "1111", std::nullopt),
               testing::deskPerson("p", "Pat", "5555", operators::PermMap{{"capp", {.see = true, .edit = true}}}),
               testing::deskPerson("q", "Quinn", "7777", operators::PermMap{{"pricing", {.see = true}}})};
    zt::writeFile(data() / "zuriredu/operators.json", operators::encodeFile(f));
    // The key and PIN are texts the overview test searches for, so a change here has to be made
    // there too.
    zt::writeFile(data() / "zuriredu/portal/accounts.json",
                  R"({"accounts":[{"id":"acc1","name":"Bell","systemIds":["s1"],"key":"SECRETKEYSECRETKEYSECRETKEY12345","pin":"424242"}]})");
    zt::writeFile(data() / "zuriredu/portal/public.json", R"({"at":"2026-12-28T10:00:00.000Z","url":"http://127.0.0.1:9/"})");
    port_ = zt::freePortAbove(kBase);
    p_ = std::make_unique<zt::Program>(root_.path(), port_ - kBase, std::vector<std::string>{}, TESSARY_TEST_PROGRAM, kBase);
    // Waits up to 300 times 50 ms, about 15 s of sleep. Running out isn't reported here; the
    // sign-in check below then ends the test.
    for (int i = 0; i < 300 && zt::http(port_, {.target = "/api/info"}).status != 200; ++i) std::this_thread::sleep_for(50ms);
    ann_ = testing::deskSignIn(port_, "ann", "1111");
    ASSERT_FALSE(ann_.empty());
  }
  fs::path data() const { return root_.path() / "data"; }
  zt::Answer call(const std::string& method, const std::string& target, const std::string& token,
                  const std::string& body = "") const {
    // A PUT without X-WDL set to 1 is answered 403, as process_test.cpp shows, so each call
    // carries it. An empty token leaves the cookie out, which makes the call a signed-out one.
    zt::Call c{.method = method, .target = target, .headers = {{"X-WDL", "1"}}, .body = body};
    if (!token.empty()) c.headers["Cookie"] = "wbw_session=" + token;
    return zt::http(port_, c);
  }

  // Declared before p_, so destroyed after it: the program is gone before its folder is removed.
  zt::TempDir root_;
  int port_ = 0;
  std::unique_ptr<zt::Program> p_;
  std::string ann_;
};

TEST_F(KeyShopPortal, TheOverviewHoldsNoSecretsAndSetsNobodyUp) {
  auto o = call("GET", "/api/portal?qr=acc1", ann_);
  ASSERT_EQ(o.status, 200) << o.body;
  auto v = json::parse(o.body).value();
  const json::Value& acc = v["accounts"].at(0);
  // The members are looked up by name first; the searches of the whole body then also catch a
  // value that turns up under another name.
  for (const char* k : {"pin", "link", "qr", "key"}) EXPECT_EQ(acc.find(k), nullptr) << k;
  EXPECT_EQ(o.body.find("424242"), std::string::npos);
  EXPECT_EQ(o.body.find("SECRETKEY"), std::string::npos);
  // Both methods must give 404, since a route that merely refuses one of them could answer 405.
  // Ann's rights are enough for the overview, so a refusal for lack of rights isn't what is seen.
  for (const char* path : {"/api/portal/account", "/api/portal/agreement", "/api/portal/device", "/api/portal/keylog?a=acc1",
                           "/api/portal/inbox/replies", "/api/portal/inbox/settings"}) {
    EXPECT_EQ(call("POST", path, ann_, "{}").status, 404) << path;
    EXPECT_EQ(call("GET", path, ann_).status, 404) << path;
  }
  EXPECT_EQ(call("GET", "/api/portal", "").status == 200, false) << "signed out: refused";
  EXPECT_EQ(call("GET", "/api/portal", testing::deskSignIn(port_, "quinn", "7777")).status, 403) << "no customer app right";
}

TEST_F(KeyShopPortal, WhatTheDeskWritesCarriesTheDeskPerson) {
  std::string pat = testing::deskSignIn(port_, "pat", "5555");
  ASSERT_FALSE(pat.empty());
  // The body claims to be from Mallory, and the upload below claims the same in its query; both
  // must come back as Pat, the signed-in person.
  auto m = call("POST", "/api/portal/msg", pat, R"({"a":"acc1","text":"Your keys are ready","by":"Mallory"})");
  ASSERT_EQ(m.status, 200) << m.body;
  EXPECT_EQ(json::parse(m.body).value()["msg"].memberText("by"), "Pat");
  auto s = call("POST", "/api/portal/inbox/set", pat, R"({"key":"t:acc1","status":"cust"})");
  ASSERT_EQ(s.status, 200) << s.body;
  EXPECT_EQ(json::parse(s.body).value()["item"].memberText("by"), "Pat");
  auto up = call("POST", "/api/portal/docs/up?a=acc1&name=keys.pdf&by=Mallory", pat, "%PDF-1.4 x");
  ASSERT_EQ(up.status, 200) << up.body;
  auto doc = json::parse(up.body).value()["doc"];
  EXPECT_EQ(doc.memberText("by"), "Pat");
  // Taking a document away needs the "del" right.
  auto del = call("POST", "/api/portal/docs/del", pat, R"({"a":"acc1","id":")" + doc.memberText("id") + R"("})");
  EXPECT_EQ(del.status, 403) << del.body;
  // Ann's delete of the same id succeeds, which shows that Pat's 403 came from the missing right
  // and not from a wrong id.
  EXPECT_EQ(call("POST", "/api/portal/docs/del", ann_, R"({"a":"acc1","id":")" + doc.memberText("id") + R"("})").status, 200);
}

}  // namespace
}  // namespace tessary::masterkey
