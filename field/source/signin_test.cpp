// Phone sign-in with the fake clock: the session cookie and store, refusals and their pause, the
// wrong-PIN limits, the session check, and the app lock.

#include "field/source/signin.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "field/source/applock.h"
#include "field/source/auth.h"
#include "field/source/routes.h"
#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/web/baseports.h"
#include "shared/web/recorder.h"
#include "shared/webguard/webguard.h"
#include "tests/support/env.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tessary::testing::readFile;

// The parts of a response the tests check. The doc stays an empty Value when the body isn't JSON.
struct Answer {
  int status;
  std::string body;
  std::string cookie;  // Set-Cookie
  json::Value doc;
};

// The config, the wrong-PIN counts, the unlocked sessions and the refusal pause are shared by the
// whole process, so SetUp puts each into a known state and TearDown clears the last three again
// for whatever test runs next.
class SignInTest : public testing::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    clock_.set(std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 9h);
    loadConfig();
    {
      std::lock_guard held(cfgMu());
      cfg().techs.clear();
      cfg().sessions.clear();
      cfg().lockSecs = 0;
      addTech("Ana Ruiz", "4321");
      addTech("Ben Orr", "1111");
      // Cy gets Ben's salt and hash, so 1111 is the right PIN for him and a refusal can come only
      // from the off flag.
      cfg().techs["Cy Off"] = cfg().techs["Ben Orr"];
      cfg().techs["Cy Off"].off = true;
      cfg().techs["Dee NoPin"] = TechAuth{};
    }
    resetFails();
    lockAll();
    // Counts the pauses instead of waiting 400 ms for each, so a test can check that a refusal
    // paused without taking real time.
    setRefusalPause([this] { pauses_++; });
    router_ = buildRoutes();
  }
  void TearDown() override {
    // The pause set in SetUp holds a pointer to this fixture, so it has to go before the fixture
    // does.
    setRefusalPause(nullptr);
    resetFails();
    lockAll();
  }
  // Writes straight into the shared map, so the caller holds cfgMu. The salt is fresh on each
  // call, so two technicians with the same PIN still get different hashes.
  static void addTech(const std::string& name, const std::string& pin) {
    TechAuth t;
    t.salt = randHex(16);
    t.hash = hashPin(pin, t.salt);
    cfg().techs[name] = t;
  }

  // Sends one request through the real routes without a socket. The peer decides which client the
  // wrong-PIN limit counts against, and the default User-Agent is what makes sessions read
  // "iPhone" in the checks below.
  Answer call(std::string method, std::string target, std::string body = "",
              std::string peer = "192.168.1.20", std::string token = "",
              std::string ua = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)") {
    web::Request r = web::Request::make(std::move(method), target, body);
    r.peer = web::IPAddr::parse(peer);
    r.headers.set("User-Agent", ua);
    if (!token.empty()) r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    web::Recorder rec = web::serveInProcess(router_->handler(), r);
    Answer a{rec.status(), rec.body(), rec.headers().get("Set-Cookie"), {}};
    if (auto v = json::parse(a.body)) a.doc = *v;
    return a;
  }
  Answer login(std::string tech, std::string pin, std::string peer = "192.168.1.20") {
    json::Value b = json::Value::newObject();
    b.set("tech", tech);
    b.set("pin", pin);
    return call("POST", "/api/login", json::encode(b), std::move(peer));
  }
  // The token from a sign-in's cookie.
  static std::string tokenOf(const Answer& a) {
    // From "wrv_session=ab12; Path=/" the '=' is at 11 and the ';' at 16, so this cuts 4
    // characters from 12: "ab12". Without a cookie, npos + 1 wraps to 0 and the token comes out
    // empty.
    auto start = a.cookie.find('=') + 1;
    return a.cookie.substr(start, a.cookie.find(';') - start);
  }
  // A route behind the gate.
  Answer gated(const std::string& token) {
    // Shows how the gate judges a token: status 200 when it lets the request in, else a body
    // saying "signin" or "locked". This counts as a real request, so it also restarts the app
    // lock's timer and may save lastSeen.
    auto h = requireAuth([](web::ResponseWriter& w, web::Request&) { web::error(w, "in", 200); });
    web::Recorder rec = tessary::testing::callInProcess(h, "GET", "/x", {}, [&](web::Request& r) {
      r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    });
    return {rec.status(), rec.body(), "", {}};
  }

  // Must stay above scoped_, which is built from it and has to be destroyed first.
  FakeClock clock_;
  ScopedClock scoped_{clock_};
  std::shared_ptr<web::Router> router_;
  int pauses_ = 0;
};

// One text for an unknown name, a technician turned off and one without a PIN, so the answer
// doesn't tell which it was.
constexpr const char* kCantSignIn =
    "That name can't sign in (no PIN yet, or turned off). Ask the office - PINs are set in Tessary "
    "Zuriredu > Settings > Operators.";

TEST_F(SignInTest, GoodPinOpensSessionKeyedByTokenHash) {
  Answer a = login("  ana RUIZ ", "4321");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.doc["tech"].str(), "Ana Ruiz") << "the name as stored";
  EXPECT_TRUE(a.doc["ok"].asBool());
  std::string token = tokenOf(a);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(a.cookie.find("Path=/"), std::string::npos) << a.cookie;
  EXPECT_NE(a.cookie.find("Max-Age=15552000"), std::string::npos) << a.cookie;
  EXPECT_NE(a.cookie.find("HttpOnly"), std::string::npos) << a.cookie;
  EXPECT_NE(a.cookie.find("SameSite=Strict"), std::string::npos) << a.cookie;
  // A browser doesn't send a Secure cookie back over plain HTTP to a phone's usual address, so
  // with that flag the next request would arrive signed out.
  EXPECT_EQ(a.cookie.find("Secure"), std::string::npos) << "plain HTTP: not Secure";

  std::string file = readFile(fieldJson());
  EXPECT_EQ(file.find(token), std::string::npos) << "the token itself is never stored";
  EXPECT_NE(file.find(crypto::sha256Hex(token)), std::string::npos);
  {
    std::lock_guard held(cfgMu());
    // Checked with an ASSERT first, because the [] below would quietly add an empty session if the
    // key were missing.
    ASSERT_EQ(cfg().sessions.count(tokenKey(token)), 1u);
    EXPECT_EQ(cfg().sessions[tokenKey(token)].tech, "Ana Ruiz");
    EXPECT_EQ(cfg().sessions[tokenKey(token)].name, "iPhone");
  }

  Answer info = call("GET", "/api/info", "", "192.168.1.20", token);
  EXPECT_TRUE(info.doc["signedIn"].asBool());
  EXPECT_EQ(info.doc["tech"].str(), "Ana Ruiz");
  EXPECT_FALSE(info.doc["locked"].asBool()) << "a fresh sign-in starts unlocked";
  EXPECT_EQ(json::encode(info.doc["lock"]["keys"]), "[]");
  {
    std::lock_guard held(cfgMu());
    cfg().sessions[tokenKey(token)].keys = {Passkey{.id = "k1", .rp = "shop.example.net"},
                                            Passkey{.id = "k2", .rp = "other.example.net"}};
  }
  web::Request viaName = web::Request::make("GET", "/api/info");
  // Mixed case and a port on purpose: the host has to be lower-cased and lose its port before it
  // equals the passkey's rp "shop.example.net".
  viaName.host = "Shop.Example.net:" + std::to_string(web::baseport::kField + 1);
  viaName.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
  EXPECT_EQ(json::encode(lockInfo(viaName)["keys"]), R"(["k1"])") << "only the keys of this address";
  EXPECT_TRUE(call("GET", "/api/info").doc["lock"]["keys"].isNull()) << "no session: no keys member";
  EXPECT_EQ(gated(token).status, 200);

  Answer out = call("POST", "/api/logout", "", "192.168.1.20", token);
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.cookie.find("Max-Age=0"), std::string::npos) << out.cookie;
  // The old token is sent again here, so this proves that the session itself is gone, not merely
  // the phone's cookie.
  EXPECT_EQ(gated(token).body, "{\"error\":\"signin\"}\n");
  Answer bare = call("POST", "/api/logout");
  EXPECT_EQ(bare.status, 200) << "sign-out without a cookie still answers";
  EXPECT_NE(bare.cookie.find("Max-Age=0"), std::string::npos);
}

TEST_F(SignInTest, RefusalsCountAndPause) {
  struct Case {
    const char* tech;
    const char* pin;
    const char* error;
  };
  // The two empty PINs differ: for Dee an empty PIN must not match the missing one, while for Ana
  // it is simply wrong.
  const Case cases[] = {
      {"Nobody", "4321", kCantSignIn},    {"Cy Off", "1111", kCantSignIn}, {"Dee NoPin", "", kCantSignIn},
      {"Ana Ruiz", "4322", "Wrong PIN."}, {"Ana Ruiz", "", "Wrong PIN."},
  };
  int n = 0;
  for (const Case& c : cases) {
    Answer a = login(c.tech, c.pin, "10.0.0." + std::to_string(++n));
    EXPECT_EQ(a.status, 403) << c.tech;
    EXPECT_EQ(a.doc["error"].str(), c.error) << c.tech;
    // Both numbers run on over the whole loop, so a case that paused twice or not at all would
    // fail here.
    EXPECT_EQ(pauses_, n) << c.tech << ": every refusal waits first";
  }
  Answer techs = call("GET", "/api/techs");
  // The list holds just the names that could sign in: Cy (off) and Dee (no PIN) are left out.
  EXPECT_EQ(json::encode(techs.doc), R"({"techs":["Ana Ruiz","Ben Orr"]})");
  EXPECT_EQ(call("GET", "/api/login").status, 405);
}

TEST_F(SignInTest, WrongPinLimitsPerClientAndOverall) {
  const std::string peer = "192.168.1.30";
  // The clock stands still, so all five are checked and refused as wrong. The wait starts after
  // the fifth.
  for (int i = 0; i < 5; i++) EXPECT_EQ(login("Ana Ruiz", "0000", peer).status, 403);
  clock_.advance(1s);  // a wait of exactly a minute would read 2
  // Even the right PIN gets 429 during the wait, since the limit is asked before the PIN is
  // checked. The minutes are rounded up: 59 s left reads 1 min, and so do the 29 s left after the
  // next step.
  Answer a = login("Ana Ruiz", "4321", peer);
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.doc["error"].str(), "Too many wrong PINs. Try again in 1 min.");
  clock_.advance(30s);
  EXPECT_EQ(login("Ana Ruiz", "4321", peer).doc["error"].str(), "Too many wrong PINs. Try again in 1 min.");
  // Failures 6 to 9 each wait a minute; the 10th makes it five.
  for (int i = 6; i <= 10; i++) {
    // 61 s outlasts the one-minute wait, so each try is really checked. The two tries refused with
    // 429 above didn't count as failures; otherwise the five-minute wait would begin before the
    // loop ends and a later try would get 429.
    clock_.advance(61s);
    EXPECT_EQ(login("Ana Ruiz", "0000", peer).status, 403) << i;
  }
  clock_.advance(1s);
  EXPECT_EQ(login("Ana Ruiz", "4321", peer).doc["error"].str(), "Too many wrong PINs. Try again in 5 min.");
  clock_.advance(5min + 1s);
  EXPECT_EQ(login("Ana Ruiz", "4321", peer).status, 200) << "a good PIN after the wait";
  // With the ten earlier failures still counted, this wrong PIN would start a new wait and the
  // right one after it would get 429.
  EXPECT_EQ(login("Ana Ruiz", "0000", peer).status, 403);
  EXPECT_EQ(login("Ana Ruiz", "4321", peer).status, 200) << "the good PIN cleared the count";

  // Thirty failures in an hour from many clients stop everyone, a fresh client too.
  resetFails();
  // One failure per address keeps every client far below its own limit, so what stops the fresh
  // client can only be the overall count. All thirty fall at the same moment and so expire
  // together; one second later 3599 s remain, which reads 60 min.
  for (int i = 0; i < 30; i++) login("Ana Ruiz", "0000", "10.1.0." + std::to_string(i));
  clock_.advance(1s);
  Answer fresh = login("Ana Ruiz", "4321", "10.2.0.1");
  EXPECT_EQ(fresh.status, 429);
  EXPECT_EQ(fresh.doc["error"].str(), "Too many wrong PINs. Try again in 60 min.");
  clock_.advance(1h + 1s);
  EXPECT_EQ(login("Ana Ruiz", "4321", "10.2.0.1").status, 200) << "failures older than an hour drop";
}

TEST_F(SignInTest, SessionEndsWithAgeOrTechTurnedOff) {
  {
    std::lock_guard held(cfgMu());
    cfg().lockSecs = 3600;  // the app lock stays out of the way
  }
  std::string token = tokenOf(login("Ben Orr", "1111"));
  EXPECT_EQ(gated(token).status, 200);
  std::string before = readFile(fieldJson());
  // 9 minutes after the sign-in is too soon for another save; the 2 minutes added below make it
  // 11, and the file changes.
  clock_.advance(9min);
  EXPECT_EQ(gated(token).status, 200);
  EXPECT_EQ(readFile(fieldJson()), before) << "lastSeen is saved at most every 10 minutes";
  clock_.advance(2min);
  EXPECT_EQ(gated(token).status, 200);
  EXPECT_NE(readFile(fieldJson()), before);

  {
    std::lock_guard held(cfgMu());
    cfg().techs["Ben Orr"].off = true;
  }
  // Turning a technician off blocks the session but doesn't delete it: the same token works again
  // below once he is turned back on.
  EXPECT_EQ(gated(token).body, "{\"error\":\"signin\"}\n");
  {
    std::lock_guard held(cfgMu());
    cfg().techs["Ben Orr"].off = false;
  }
  EXPECT_EQ(gated(token).status, 200);
  // 11 minutes have already passed, so this lands exactly 180 days after the sign-in. The age
  // counts from the sign-in and not from the last use, as the request made here doesn't keep the
  // session alive one second longer.
  clock_.advance(std::chrono::days(180) - 11min);
  setUnlocked(tokenKey(token));  // only the session's age decides here
  Answer last = gated(token);
  EXPECT_EQ(last.status, 200) << "180 days to the second: " << last.body;
  clock_.advance(1s);
  setUnlocked(tokenKey(token));
  EXPECT_EQ(gated(token).body, "{\"error\":\"signin\"}\n");
}

// An iPad's browser can present itself as a Macintosh, so that word reads as "iPad" too. Android
// counts as a phone only with "Mobile" in the text, and whatever matches no rule is "Device".
TEST(DeviceNameTest, FirstMatchingRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "iPad"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "iPhone"},
      {"Mozilla/5.0 (Linux; Android 14) Mobile Safari", "Android phone"},
      {"Mozilla/5.0 (Linux; Android 14) Safari", "Android tablet"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "iPad"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Windows PC"},
      {"curl/8.0", "Device"},
  };
  for (const auto& [ua, name] : cases) EXPECT_EQ(deviceName(ua), name) << ua;
  // É and é are two bytes each in UTF-8, so folding ASCII letters alone would not make these
  // equal.
  EXPECT_TRUE(sameName(" ÉLODIE ", "élodie"));
  EXPECT_FALSE(sameName("Ana", "Anna"));
}

TEST_F(SignInTest, AppLockTimes) {
  struct Case {
    int64_t stored;
    int64_t effective;
  };
  // The lock time is picked from fixed choices, not clamped to a range: 45 lies between the
  // accepted 10 and 60 and 7200 is above 3600, yet both become 60.
  const Case cases[] = {{0, 60}, {45, 60}, {7200, 60}, {10, 10}, {60, 60}, {3600, 3600}};
  for (const Case& c : cases) {
    {
      std::lock_guard held(cfgMu());
      cfg().lockSecs = c.stored;
    }
    std::string token = tokenOf(login("Ana Ruiz", "4321"));
    // For a lock time of 10 the steps are 309 s, 309 s and 311 s. The second passes although 618 s
    // have gone by since the sign-in, because the first request restarted the timer; the third is
    // past 310 s and locks.
    clock_.advance(std::chrono::seconds(c.effective + 299));
    EXPECT_EQ(gated(token).status, 200) << c.stored << ": within the lock time + 300 s";
    clock_.advance(std::chrono::seconds(c.effective + 299));
    EXPECT_EQ(gated(token).status, 200) << c.stored << ": the last request refreshed it";
    clock_.advance(std::chrono::seconds(c.effective + 301));
    EXPECT_EQ(gated(token).body, "{\"error\":\"locked\"}\n") << c.stored;
    Answer info = call("GET", "/api/info", "", "192.168.1.20", token);
    EXPECT_TRUE(info.doc["locked"].asBool());
    // The phone is told the time in effect, not the stored one: 60 for a stored 45.
    EXPECT_EQ(info.doc["lock"]["secs"].asInt().value_or(0), c.effective);
  }
}

TEST_F(SignInTest, LockAndUnlock) {
  std::string token = tokenOf(login("Ana Ruiz", "4321"));
  // The id goes into the JSON text as it is, so it must not hold quotes or backslashes.
  auto lock = [&](const std::string& id) {
    return call("POST", "/api/lock", R"({"id":")" + id + R"("})", "192.168.1.20", token);
  };
  auto unlock = [&](const std::string& pin, const std::string& id) {
    return call("POST", "/api/unlock", R"({"pin":")" + pin + R"(","lockId":")" + id + R"("})", "192.168.1.20",
                token);
  };
  EXPECT_EQ(lock("a1").status, 200);
  EXPECT_EQ(gated(token).body, "{\"error\":\"locked\"}\n");
  Answer wrong = unlock("9999", "a1");
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.doc["error"].str(), "Wrong PIN.");
  EXPECT_EQ(pauses_, 1);
  Answer ok = unlock("4321", "a1");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.doc["tech"].str(), "Ana Ruiz");
  // The unlock above named a1, so a lock with that id arriving afterwards is answered 200 but
  // ignored. Without this, a delayed lock request would shut a phone that was just unlocked. A new
  // id, b2, does lock.
  EXPECT_EQ(lock("a1").status, 200);
  EXPECT_EQ(gated(token).status, 200) << "a late lock changes nothing";
  EXPECT_EQ(lock("b2").status, 200);
  EXPECT_EQ(gated(token).status, 401);

  std::string longId(65, 'x');
  EXPECT_EQ(unlock("4321", longId).status, 200);
  // Had the unlock recorded this id, the lock would be ignored as a1 was; it takes effect instead.
  lock(longId);
  EXPECT_EQ(gated(token).status, 401) << "a 65-byte lock id isn't recorded";

  unlock("4321", "c3");
  EXPECT_EQ(gated(token).status, 200);
  // Drops what is unlocked but keeps the sessions, so the gate answers "locked" and not "signin":
  // the PIN is enough to go on.
  lockAll();  // what a restart does
  EXPECT_EQ(gated(token).body, "{\"error\":\"locked\"}\n");
  EXPECT_EQ(call("POST", "/api/lock", "{}").status, 200) << "no session: still ok";
  EXPECT_EQ(call("POST", "/api/unlock", "{}").doc["error"].str(), "signin");
}

TEST_F(SignInTest, SetupPageRoutesOnlyOnThisComputer) {
  // The Host below carries the plain base port, so no offset may shift the port the program
  // expects.
  env_.set("TESSARY_PORT_OFFSET", "0");
  auto admin = [&](const std::string& peer, const std::string& target, const std::string& body) {
    web::Recorder rec = tessary::testing::callInProcess(router_->handler(), "POST", target, body, [&](web::Request& r) {
      r.peer = web::IPAddr::parse(peer);
      r.host = "127.0.0.1:" + std::to_string(web::baseport::kField);
    });
    return std::pair{rec.status(), rec.body()};
  };
  EXPECT_EQ(admin("192.168.1.20", "/admin/api/lock", R"({"lockSecs":10})").first, 403);
  auto [status, body] = admin("127.0.0.1", "/admin/api/lock", R"({"lockSecs":45,"noBio":true})");
  EXPECT_EQ(status, 200);
  // The reply gives the time in effect, 60, while the config keeps the 45 that was sent.
  EXPECT_EQ(body, "{\"lockSecs\":60,\"noBio\":true,\"ok\":true}\n");
  {
    std::lock_guard held(cfgMu());
    EXPECT_EQ(cfg().lockSecs, 45) << "stored as sent";
  }
  EXPECT_NE(readFile(fieldJson()).find("\"lockSecs\": 45"), std::string::npos);
  for (const char* moved :
       {"/admin/api/techpin", "/admin/api/techoff", "/admin/api/options", "/admin/api/techfeat"}) {
    // Another computer gets 403 and not the 409 with the hint, so the check for this computer
    // comes before the handler's answer.
    EXPECT_EQ(admin("192.168.1.20", moved, "{}").first, 403) << moved;
    auto [st, b] = admin("127.0.0.1", moved, "{}");
    EXPECT_EQ(st, 409) << moved;
    EXPECT_NE(b.find("Tessary Zuriredu > Settings > Operators now."), std::string::npos) << b;
  }
}

TEST_F(SignInTest, WhoTheRequestActsFor) {
  std::string token = tokenOf(login("ben orr", "1111"));
  // The body names Ana while the session is Ben's, so a lookup that trusted the body would show up
  // at once.
  web::Request r = web::Request::make("POST", "/x", R"({"tech":"Ana Ruiz"})");
  r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
  EXPECT_EQ(sessionTech(r), "Ben Orr") << "never from the body";
  EXPECT_EQ(whoLabel(r), "Ben Orr (iPhone)");
  r.setValue(kActingNameKey, std::string("Ana Ruiz"));
  EXPECT_EQ(sessionTech(r), "Ana Ruiz") << "an in-process caller's acting name comes first";
  web::Request none = web::Request::make("GET", "/x");
  // Without a session the name stays empty, so callers can test for it, while the label falls back
  // to words fit for a record.
  EXPECT_EQ(sessionTech(none), "");
  EXPECT_EQ(whoLabel(none), "Field technician");
}

}  // namespace
}  // namespace tessary::field
