/*
 * Drives the sign-in routes through in-process requests and checks status, body and cookie, going
 * straight to the session table only where hashing would cost too much. Operators are written to
 * the file first, and sessions and failures then build up in the fixture's Access, so the steps
 * within a test depend on their order. Where limits or idle times matter, a fake clock is moved by
 * hand. The one test of the wrong-password delay measures real time instead.
 */
#include <chrono>

#include "shared/core/clock.h"
#include "tests/support/inprocess.h"
#include "zuriredu/source/access/testsupport.h"

namespace tessary::zuriredu::access::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

class SignIn : public AccessEnv {};

TEST_F(SignIn, FirstStartPasswordSignsInAndMeShowsTheOperator) {
  auto out = call({.target = "/api/me"});
  ASSERT_EQ(out.status(), 200);
  EXPECT_EQ(out.body(), R"({"signedIn":false,"remote":false,"users":[{"user":"admin","name":"Admin"}]})"
                        "\n");
  EXPECT_EQ(call({.target = "/api/me", .tls = true}).body(), R"({"signedIn":false,"remote":true})"
                                                             "\n");

  // The member name in capitals and the padded "Admin" must still reach the operator admin, so
  // neither letter case nor outer spaces matter.
  auto rec =
      call({.method = "POST", .target = "/api/login", .body = R"({"USER":" Admin ","pw":"first-start-pw"})"});
  ASSERT_EQ(rec.status(), 200) << rec.body();
  std::string cookie = rec.headers().get("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("wd_session=")) << cookie;
  EXPECT_NE(cookie.find("Path=/; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
  // The request came without TLS, so the cookie must not be marked Secure.
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);
  // "wd_session=" takes 11 characters, and the key after it is 48 long, from opRandHex(24).
  std::string key = cookie.substr(11, 48);

  auto me = parsed(call({.target = "/api/me", .cookie = key}));
  EXPECT_TRUE(me["signedIn"].asBool());
  EXPECT_EQ(me["name"].str(), "Admin");
  EXPECT_TRUE(me["defaultPw"].asBool());
  EXPECT_FALSE(me["remote"].asBool());
  EXPECT_TRUE(me["perm"]["customers"]["del"].asBool()) << "an admin has every right";
  EXPECT_EQ(me["sections"].size(), 18u);

  // The first-time password is for the office PC only.
  auto remote = call({.method = "POST",
                      .target = "/api/login",
                      .body = R"({"user":"admin","pw":"first-start-pw"})",
                      .tls = true});
  EXPECT_EQ(remote.status(), 403);
  EXPECT_NE(remote.body().find("still has the first-time password"), std::string::npos);
  EXPECT_FALSE(remote.headers().has("Set-Cookie"));

  auto bye = call({.method = "POST", .target = "/api/logout", .cookie = key});
  EXPECT_EQ(bye.body(), "{\"ok\":true}\n");
  EXPECT_NE(bye.headers().get("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // The old key is sent again although the cookie was cleared, which shows that the session itself
  // is gone on the server.
  EXPECT_EQ(call({.target = "/api/data", .cookie = key}).status(), 401);
}

// With no operators to load, sign-in answers 503, not 401: no password was judged. The empty
// password is tried because it must not match an unset first-start password, and the refusals must
// not create the operators file.
TEST_F(SignIn, WithoutAFirstStartPasswordNothingSignsIn) {
  ::unsetenv("TESSARY_ADMIN_PASSWORD");
  auto me = parsed(call({.target = "/api/me"}));
  EXPECT_FALSE(me["signedIn"].asBool());
  EXPECT_EQ(me["error"].str(), operators::kNoFirstStartPassword);
  auto rec = call({.method = "POST", .target = "/api/login", .body = R"({"user":"admin","pw":""})"});
  EXPECT_EQ(rec.status(), 503);
  EXPECT_FALSE(fs::exists(root_ / "data/zuriredu/operators.json"));
}

TEST_F(SignIn, EightFailuresLockTheUserNameForFiveMinutes) {
  operators::OpFile f;
  f.users.push_back(person("u1", "Bob", "Bob", "bobs-password"));
  writeOps(f);
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock scoped(clock);

  // A user name that exists and one that doesn't lock out alike.
  for (std::string user : {"Bob", "nobody"}) {
    SCOPED_TRACE(user);
    auto first = clock.now();
    // The failures fall at 0, 10 and so on up to 70 seconds, and the next try comes at 80. All
    // eight are then inside the window, so even Bob's right password gets 429.
    for (int i = 0; i < 8; ++i) {
      auto rec = call(
          {.method = "POST", .target = "/api/login", .body = R"({"user":")" + user + R"(","pw":"wrong"})"});
      ASSERT_EQ(rec.status(), 401);
      EXPECT_EQ(rec.body(), "{\"error\":\"Wrong username or password.\"}\n");
      clock.advance(seconds(10));
    }
    std::string right = user == "Bob" ? "bobs-password" : "x";
    // Typed differently from the failed tries, to show that the lock covers every spelling that
    // lowers and trims to the same key.
    std::string typed = user == "Bob" ? "bob " : "NOBODY";
    auto locked = call({.method = "POST",
                        .target = "/api/login",
                        .body = R"({"user":")" + typed + R"(","pw":")" + right + R"("})"});
    EXPECT_EQ(locked.status(), 429);
    EXPECT_EQ(locked.body(), "{\"error\":\"Too many wrong passwords. Wait 5 minutes and try again.\"}\n");
    // At 301 seconds the failure from second 0 has left the five-minute window. Seven remain, one
    // below the limit, so the next attempt is let through.
    clock.set(first + minutes(5) + seconds(1));
    if (user == "Bob") {
      EXPECT_FALSE(login("bob", "bobs-password").empty()) << "the oldest failure has expired";
      // A right sign-in forgot every failure: seven more wrong ones don't lock.
      for (int i = 0; i < 7; ++i) login("bob", "wrong");
      EXPECT_FALSE(login("bob", "bobs-password").empty());
    }
  }
}

TEST_F(SignIn, WrongPasswordWaitsAndAddressesAreLimited) {
  operators::OpFile f;
  f.users.push_back(person("u1", "Bob", "bob", "bobs-password"));
  writeOps(f);
  Config cfg = acc_->cfg();
  cfg.wrongPasswordDelay = std::chrono::milliseconds(400);
  // A second Access with its own router keeps the 400 ms delay away from the other calls here. Its
  // one failure for bob lands in its own table, not in the fixture's.
  auto slow = makeAccess(cfg);
  web::Router router;
  addAccessRoutes(router, slow);
  // The handler really sleeps, so the wait is measured on the steady clock.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(tessary::testing::callInProcess(router.handler(), "POST", "/api/login", R"({"user":"bob","pw":"wrong"})").status(), 401);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));

  // One phone trying many user names is stopped after 30 failures; the office PC itself is not.
  for (int i = 0; i < 30; ++i)
    call({.method = "POST",
          .target = "/api/login",
          .body = R"({"user":"n)" + std::to_string(i) + R"(","pw":"x"})",
          .tls = true,
          .peer = "10.0.0.7"});
  auto phone = call({.method = "POST",
                     .target = "/api/login",
                     .body = R"({"user":"bob","pw":"bobs-password"})",
                     .tls = true,
                     .peer = "10.0.0.7"});
  EXPECT_EQ(phone.status(), 429);
  EXPECT_FALSE(login("bob", "bobs-password").empty());
}

TEST_F(SignIn, FailureTableStaysBounded) {
  writeOps(operators::OpFile{});
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock scoped(clock);
  // Straight at the table: a sign-in of an unknown name costs a whole password hash.
  for (std::size_t i = 0; i < Sessions::kMaxFailureKeys + 100; ++i) {
    auto a = acc_->sessions().begin("user:u" + std::to_string(i), "");
    ASSERT_TRUE(a);
    acc_->sessions().finish(*a, Sessions::Outcome::Wrong);
  }
  EXPECT_EQ(acc_->sessions().failureKeys(), Sessions::kMaxFailureKeys);
  // Six minutes put all the earlier failures outside the window, so the single key left afterwards
  // is that of "late".
  clock.advance(minutes(6));
  call({.method = "POST", .target = "/api/login", .body = R"({"user":"late","pw":"x"})"});
  EXPECT_EQ(acc_->sessions().failureKeys(), 1u) << "expired failures are pruned at every sign-in";
}

TEST_F(SignIn, RemoteSessionsEndAfterTwelveIdleHoursAndRemovedPeopleAtOnce) {
  operators::OpFile f;
  f.users.push_back(person("u1", "Bob", "bob", "bobs-password"));
  f.users.push_back(person("u2", "Carla", "carla", "carlas-password"));
  writeOps(f);
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock scoped(clock);

  auto rec = call({.method = "POST",
                   .target = "/api/login",
                   .body = R"({"user":"bob","pw":"bobs-password"})",
                   .tls = true,
                   .peer = "10.0.0.7"});
  ASSERT_EQ(rec.status(), 200);
  EXPECT_NE(rec.headers().get("Set-Cookie").find("; Secure"), std::string::npos);
  EXPECT_TRUE(parsed(rec)["remote"].asBool());
  std::string remote = rec.headers().get("Set-Cookie").substr(11, 48);
  std::string local = login("carla", "carlas-password");

  // Exactly 12 hours isn't over the limit, and the request that succeeds sets the last use to now.
  // The next wait is therefore measured from here, and its one extra second ends the session.
  clock.advance(hours(12));
  EXPECT_EQ(call({.target = "/api/data", .cookie = remote, .tls = true}).status(), 200);
  clock.advance(hours(12) + seconds(1));
  auto gone = call({.target = "/api/data", .cookie = remote, .tls = true});
  EXPECT_EQ(gone.status(), 401);
  EXPECT_EQ(gone.body(), "{\"error\":\"Sign in to Tessary Zuriredu.\",\"signin\":true}\n");
  // By now Carla's session has been idle for 11 days and one second, since none of the requests in
  // between used her key.
  clock.advance(hours(24 * 10));
  EXPECT_EQ(call({.target = "/api/data", .cookie = local}).status(), 200)
      << "office PC sessions have no idle limit";

  // Another computer clears Carla's user name: she is signed out at the next request.
  f.users[1].user.clear();
  writeOps(f);
  EXPECT_EQ(call({.target = "/api/data", .cookie = local}).status(), 401);
}

// Rights changed in the operators file on another computer hold from the next request of a
// session that is already signed in: taken away, given back.
TEST_F(SignIn, RightsChangedInTheFileHoldFromTheNextRequest) {
  operators::OpFile f;
  f.users.push_back(person("u1", "Bob", "bob", "bobs-password"));
  f.users[0].perm["accounting"] = operators::Perm{true, false, false};
  writeOps(f);
  std::string key = login("bob", "bobs-password");
  ASSERT_FALSE(key.empty());
  // Every check uses the same key with no new sign-in, so a changed answer can only come from the
  // file.
  auto refused = [&] { return call({.target = "/api/ap", .cookie = key}).status() == 403; };
  EXPECT_FALSE(refused());
  // Asked twice before the file changes, so that the later refusal follows a session already in
  // use.
  EXPECT_FALSE(refused());
  f.users[0].perm.erase("accounting");
  writeOps(f);
  EXPECT_TRUE(refused());
  f.users[0].perm["accounting"] = operators::Perm{true, false, false};
  writeOps(f);
  EXPECT_FALSE(refused());
}

TEST_F(SignIn, ChangeOwnPassword) {
  std::string key = login("admin", kFirstPw);
  ASSERT_FALSE(key.empty());
  struct Case {
    std::string old, pw;
    int status;
    std::string error;
  };
  // The order matters. The refused cases must leave the password alone, since later ones give
  // kFirstPw as the old password again. The case that succeeds comes last because kFirstPw stops
  // working after it. Each refused case passes the checks before its own: "not-it" comes with a
  // new password of valid length, and the default is tried with the right old password.
  const Case cases[] = {
      {kFirstPw, "short", 400, "Use at least 6 characters."},
      {kFirstPw, std::string(101, 'x'), 400, "Use at least 6 characters."},
      {"not-it", "new-password", 400, "Your current password isn't right."},
      {kFirstPw, kFirstPw, 400, "Pick a password other than the default."},
      {kFirstPw, std::string(100, 'x'), 200, ""},
  };
  for (const auto& c : cases) {
    json::Writer b;
    b.beginObject().member("old", c.old).member("pw", c.pw).endObject();
    auto rec = call({.method = "POST", .target = "/api/me/password", .body = b.str(), .cookie = key});
    EXPECT_EQ(rec.status(), c.status) << c.pw.size() << " " << rec.body();
    if (c.status != 200) {
      EXPECT_EQ(parsed(rec)["error"].str(), c.error);
    } else {
      EXPECT_FALSE(parsed(rec)["defaultPw"].asBool());
      // The answer to a password change has no remote member at all, unlike the answer to a
      // sign-in.
      EXPECT_TRUE(parsed(rec).find("remote") == nullptr);
    }
  }
  // Both directions are checked: the old password no longer signs in, and the new one of 100
  // characters does.
  EXPECT_TRUE(login("admin", kFirstPw).empty());
  EXPECT_FALSE(login("admin", std::string(100, 'x')).empty());
  // The method is checked before the session, so this 405 says nothing about whether the key is
  // still live.
  EXPECT_EQ(call({.method = "GET", .target = "/api/me/password", .cookie = key}).status(), 405);
}

}  // namespace
}  // namespace tessary::zuriredu::access::testing
