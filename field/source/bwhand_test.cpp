// The key shop hand-off link on a data folder whose operators file has a key shop person, a field
// technician who also works the key shop, and a key shop person turned off.

#include "field/source/bwhand.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/applock.h"
#include "field/source/config.h"
#include "field/source/opsync.h"
#include "field/source/signin.h"
#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/operators/opstore.h"
#include "shared/web/baseports.h"
#include "shared/web/port.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace ops = operators;

using testing::person;
using testing::pinPart;

class BWHandTest : public testing::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    clock_.set(TimePoint(std::chrono::seconds(1'800'000'000)));
    fs::create_directories(tmp_ / "data");
    loadConfig();
    {
      std::lock_guard held(cfgMu());
      cfg() = Config{.secret = cfg().secret};
      cfg().dataDir = (tmp_ / "data").string();
    }
    ops::OpFile f;
    f.rvImported = "2026-01-01T00:00:00Z";
    ops::Operator kay = person("op7", "Kay"), bob = person("op9", "Bob"), off = person("op3", "Otto");
    kay.bw = pinPart("7777");
    bob.rv = pinPart("1234");
    bob.bw = pinPart("9999");
    off.bw = pinPart("3333");
    off.bw->off = true;
    f.users = {kay, bob, off};
    ASSERT_TRUE(ops::opsWrite((tmp_ / "data").string(), f));
    rvOpsSync();
    forgetUsedLinks();
  }

  int64_t nowSec() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
  }
  std::string hashOf(const std::string& name) {
    std::lock_guard held(cfgMu());
    return cfg().techs.at(name).bwHash;
  }
  // A token as the key shop's phone program makes it.
  std::string token(const std::string& opId, int64_t exp, const std::string& view, const std::string& key) {
    std::string e = std::to_string(exp);
    return opId + "." + e + "." + view + "." + crypto::hmacSha256Hex(key, opId + "|" + e + "|" + view);
  }
  web::Recorder open(const std::string& t, const std::string& back = "", bool tls = false) {
    return tessary::testing::callInProcess(handleBWHand, "GET", "/bw?t=" + t + "&back=" + back, "",
                                           [&](web::Request& r) {
                                             r.host = tessary::testing::withPort("192.168.1.10:{port}", web::baseport::kField);
                                             r.peer = web::IPAddr::parse("192.168.1.30");
                                             r.tls = tls;
                                             r.headers.set("User-Agent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)");
                                           });
  }
  static std::string refusal(const web::Recorder& r) {
    auto at = r.body().find("</h1><p>");
    std::string said = at == std::string::npos ? "" : r.body().substr(at + 8, r.body().find("</p>", at) - at - 8);
    for (size_t q; (q = said.find("&#39;")) != std::string::npos;) said.replace(q, 5, "'");
    return said;
  }

  FakeClock clock_;
  ScopedClock scoped_{clock_};
};

TEST_F(BWHandTest, GoodLinkOpensAnUnlockedSessionOnce) {
  const std::string t = token("op7", nowSec() + 300, "tc", hashOf("Kay"));
  const std::string back = "http%3A%2F%2F192.168.1.30%3A" + std::to_string(web::baseport::kKeyShopMobile) + "%2Fhome";
  web::Recorder got = open(t, back);
  ASSERT_EQ(got.status(), 302) << got.body();
  EXPECT_EQ(got.header().get("Location"), "/?bwfresh=1&bwback=" + back + "#/tc");
  const std::string cookie = got.header().get("Set-Cookie");
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("Max-Age=15552000"), std::string::npos);
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP";
  const std::string session = cookie.substr(cookie.find('=') + 1, 64);
  web::Request r = web::Request::make("GET", "/api/info");
  r.headers.set("Cookie", std::string(kSessionCookie) + "=" + session);
  auto d = sessionOf(r);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->tech, "Kay");
  EXPECT_EQ(d->name, "iPhone (from Bitwell Mobile)");
  EXPECT_TRUE(isUnlocked(r));

  web::Recorder again = open(t);
  EXPECT_EQ(again.status(), 403);
  EXPECT_EQ(refusal(again), "That link was already used.");
  EXPECT_NE(again.body().find("<a href=\"/\">Sign in here</a> with your name and key shop PIN"), std::string::npos);

  // Over TLS the cookie is Secure; a field technician with a key shop PIN is that technician.
  web::Recorder bob = open(token("op9", nowSec(), "", hashOf("Bob")), "", true);
  ASSERT_EQ(bob.status(), 302);
  EXPECT_EQ(bob.header().get("Location"), "/?bwfresh=1&bwback=#/");
  EXPECT_NE(bob.header().get("Set-Cookie").find("Secure"), std::string::npos);
}

TEST_F(BWHandTest, RefusedLinks) {
  const std::string key = hashOf("Kay");
  const std::string kNobody =
      "You can't be signed in from Bitwell Mobile right now (turned off in Zuriredu, or the office PC is still "
      "catching up).";
  struct Case {
    const char* name;
    std::string t;
    std::string want;
  };
  const Case cases[] = {
      {"no token", "", "That link isn't right."},
      {"three parts", "op7." + std::to_string(nowSec()) + ".tc", "That link isn't right."},
      {"unknown view", token("op7", nowSec(), "admin", key), "That link isn't right."},
      {"a second ago", token("op7", nowSec() - 1, "tc", key), "That link has run out."},
      {"301 s ahead", token("op7", nowSec() + 301, "tc", key), "That link has run out."},
      {"not a number", token("op7", 0, "tc", key).replace(4, 1, "x"), "That link has run out."},
      {"wrong signature", token("op7", nowSec(), "tc", "not the hash"), kNobody},
      {"unknown person", token("op1", nowSec(), "tc", key), kNobody},
      {"turned off", token("op3", nowSec(), "tc", "s"), kNobody},
  };
  for (const auto& c : cases) {
    web::Recorder got = open(c.t);
    EXPECT_EQ(got.status(), 403) << c.name;
    EXPECT_EQ(refusal(got), c.want) << c.name;
  }
  // The wrong signature is used up as well.
  EXPECT_EQ(refusal(open(token("op7", nowSec(), "tc", "not the hash"))), "That link was already used.");
  // Otto has a key shop PIN but is turned off: even his own signature is refused.
  {
    std::lock_guard held(cfgMu());
    ASSERT_TRUE(cfg().techs.contains("Otto"));
  }
  EXPECT_EQ(refusal(open(token("op3", nowSec(), "pos", hashOf("Otto")))), kNobody);
}

TEST_F(BWHandTest, BackAddressesKeptOnlyForThisShop) {
  web::Request r = web::Request::make("GET", "/bw");
  r.host = tessary::testing::withPort("rovarin.local:{port}", web::baseport::kField);
  const int companion = web::port(web::baseport::kKeyShopMobile);
  struct Case {
    std::string back;
    bool kept;
  };
  const Case cases[] = {
      {tessary::testing::withPort("http://192.168.1.30:{port}/home", companion), true},
      {tessary::testing::withPort("https://pc.tail1234.ts.net:{port}/", companion), true},
      {"http://100.101.1.2/", true},
      {"http://rovarin.local:9/x", true},
      {"http://127.0.0.1:" + std::to_string(companion) + "/", true},
      {"http://127.0.0.1:" + std::to_string(companion + 1) + "/", false},
      {"https://evil.example/", false},
      {"http://8.8.8.8/", false},
      {"http://192.168.1.30@evil.example/", false},
      {"ftp://192.168.1.30/", false},
      {"javascript:alert(1)", false},
      {"http://192.168.1.30/a b", false},
      {"http://192.168.1.30/\"", false},
      {"http://192.168.1.30/" + std::string(190, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(keptBack(c.back, r), c.kept ? c.back : "") << c.back;
  // A dropped address leaves an empty bwback.
  web::Recorder got = open(token("op7", nowSec(), "quotes", hashOf("Kay")), "https%3A%2F%2Fevil.example%2F");
  EXPECT_EQ(got.header().get("Location"), "/?bwfresh=1&bwback=#/quotes");
}

}  // namespace
}  // namespace tessary::field
