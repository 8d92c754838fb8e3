/*
 * Exercises registration, the session cookie and the try limits against a real temporary data
 * folder and a clock the tests move by hand. The fixture writes an accounts file; reg posts a
 * registration through handleRegister, cookieOf takes the cookie from the answer and check gives
 * it back to session(). The code under test keeps its tables for the life of the process, so SetUp
 * has to clear them before each test.
 */
#include "portal/source/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "portal/source/appstate.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/web/recorder.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
const std::string kKey2 = "bcdefghijkmnopqrstuvwxyz23456789";

// A fresh data folder with four accounts, and helpers that play the phone's side of each request.
class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test runs that go on at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("portal-session-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "zuriredu/portal");
    data_ = root_.string();
    // acc1 and acc2 share a key on purpose, to show which one gets the phone; acc3 is turned off
    // and acc4 has no PIN, and neither may register.
    accounts(R"({"accounts":[
      {"id":"acc1","name":"Old","key":")" +
             kKey + R"(","pin":"111111"},
      {"id":"acc2","name":"Ann's","key":")" +
             kKey + R"(","pin":"123456"},
      {"id":"acc3","name":"Off","key":")" +
             kKey2 + R"(","pin":"654321","off":true},
      {"id":"acc4","name":"No PIN","key":"cdefghijkmnopqrstuvwxyz234567890","pin":""}]})");
    // Several tests use the same key, so failures left from one could lock out the next.
    resetSessionMemoryForTest();
    clock_.set(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) + std::chrono::hours(12));
  }
  void TearDown() override { fs::remove_all(root_); }
  // The stream is a temporary, closed at the end of the statement, so the new text is in the file
  // before the next request looks.
  void accounts(const std::string& text) { std::ofstream(root_ / "zuriredu/portal/accounts.json") << text; }

  web::Recorder reg(const std::string& body, const std::string& ip = "198.51.100.7") {
    auto r = web::Request::make("POST", "/api/register", body);
    // The first address stands for what a caller wrote itself; only ip, the right-most, counts
    // toward the limit.
    r.headers.set("X-Forwarded-For", "10.0.0.1, " + ip);
    r.headers.set("User-Agent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)");
    return web::serveInProcess([&](web::ResponseWriter& w, web::Request& q) { handleRegister(w, q, data_); },
                               r);
  }
  static std::string body(const std::string& key, const std::string& pin, const std::string& name = "Ann") {
    // "Key" has a capital letter to show that member names match in any case.
    return R"({"Key":")" + key + R"(","pin":")" + pin + R"(","name":")" + name + R"(","phone":"555"})";
  }
  std::shared_ptr<const Session> check(const std::string& cookie) {
    auto r = web::Request::make("GET", "/api/me");
    r.headers.set("Cookie", "wcp=" + cookie);
    return session(r, data_);
  }
  // The wcp value of a successful registration.
  std::string cookieOf(const web::Recorder& rec) {
    std::string sc = rec.headers().get("Set-Cookie");
    // The 4 skips "wcp=", and the value runs up to the semicolon before the first attribute.
    auto start = sc.find("wcp=") + 4;
    return sc.substr(start, sc.find(';') - start);
  }

  fs::path root_;
  std::string data_;
  // Declared before scoped_, which is built from it; members are destroyed in reverse order, so
  // scoped_ goes first.
  FakeClock clock_;
  ScopedClock scoped_{clock_};
};

TEST_F(Sessions, RegisterGivesCookieAndHashedDevice) {
  // The blanks around the PIN are part of the test: they are trimmed before the comparison.
  auto rec = reg(body(kKey, " 123456 "));
  ASSERT_EQ(rec.status(), 200) << rec.body();
  std::string sc = rec.headers().get("Set-Cookie");
  for (const char* part : {"Path=/", "Max-Age=94608000", "HttpOnly", "SameSite=Lax", "Secure"}) {
    EXPECT_NE(sc.find(part), std::string::npos) << part << " in " << sc;
  }
  std::string cookie = cookieOf(rec);
  auto dot = cookie.find('.');
  std::string id = cookie.substr(0, dot), token = cookie.substr(dot + 1);
  // 32 random bytes written as hex make 64 characters.
  EXPECT_EQ(token.size(), 64u);
  std::ifstream f(root_ / "zuriredu/portal/devices" / (id + ".json"));
  std::string file{std::istreambuf_iterator<char>(f), {}};
  // The file holds the token's SHA-256, never the token.
  EXPECT_NE(file.find("\"hash\": \"" + crypto::sha256Hex(token) + "\""), std::string::npos) << file;
  EXPECT_EQ(file.find(token), std::string::npos);
  EXPECT_NE(file.find("\"label\": \"iPhone\""), std::string::npos);
  // Two accounts share the key: the later one in the file gets the phone.
  auto s = check(cookie);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->account.id, "acc2");

  // The cookie stops working at once when the phone or the account is turned off.
  std::ofstream(root_ / "zuriredu/portal/devices" / (id + ".off")) << "x";
  EXPECT_FALSE(check(cookie));
  fs::remove(root_ / "zuriredu/portal/devices" / (id + ".off"));
  // Also puts the session back in memory, so the refusal below has to come from noticing the
  // changed accounts file.
  EXPECT_TRUE(check(cookie));
  accounts(R"({"accounts":[{"id":"acc2","key":")" + kKey + R"(","pin":"123456","off":true}]})");
  EXPECT_FALSE(check(cookie));
}

// One good cookie, then one broken rule at a time: no dot, no id, a token of 31 or 129 characters
// where 32 to 128 are taken, a bad character in the id, and a token of the right length with its
// last digit changed. The path-like value starts with a dot, so it is refused for having no id.
TEST_F(Sessions, CookieForms) {
  std::string cookie = cookieOf(reg(body(kKey, "123456")));
  std::string id = cookie.substr(0, cookie.find('.'));
  std::string token = cookie.substr(cookie.find('.') + 1);
  struct Case {
    std::string value;
    bool ok;
  } cases[] = {
      {cookie, true},
      {id + token, false},
      {"." + token, false},
      {id + "." + token.substr(0, 31), false},
      {id + "." + std::string(129, 'a'), false},
      {id + "!." + token, false},
      {id + "." + token.substr(0, 63) + (token[63] == 'a' ? "b" : "a"), false},
      {"../accounts." + token, false},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.value) != nullptr, c.ok) << c.value;
}

// Each refusal is checked for its status and its exact text. The blank name comes with the right
// PIN, because the name is looked at only after the PIN matches; the body with a short key fails
// before any account is read.
TEST_F(Sessions, RegistrationRefusals) {
  struct Case {
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"not json", 400, "This link isn't right - open the link you were sent again."},
      {body("short", "123456"), 400, "This link isn't right - open the link you were sent again."},
      {body(kKey, "123456", " \\t "), 400, "Type your name, so the office knows who is sending."},
      {body(kKey, "999999"), 403, "That PIN isn't right. Check the PIN you were given."},
      {body(kKey2, "654321"), 403, "That PIN isn't right. Check the PIN you were given."},  // account off
      {body("cdefghijkmnopqrstuvwxyz234567890", ""), 403,
       "That PIN isn't right. Check the PIN you were given."},
      // A PIN is text: the right digits sent as a number are no PIN.
      {R"({"key":")" + kKey + R"(","pin":123456,"name":"Ann"})", 400,
       "This link isn't right - open the link you were sent again."},
      {R"({"key":")" + kKey + R"(","pin":123456.4,"name":"Ann"})", 400,
       "This link isn't right - open the link you were sent again."},
  };
  int ip = 0;
  for (const auto& c : cases) {
    // Each case comes from its own address, so failures in earlier cases can't add up to a 429
    // here.
    auto rec = reg(c.body, "203.0.113." + std::to_string(++ip));
    EXPECT_EQ(rec.status(), c.status) << c.body;
    EXPECT_EQ(rec.body(), std::string("{\"error\":\"") + c.error + "\"}\n") << c.body;
  }
}

// The limit is tested on one side at a time: first many failures from a single address, then many
// for a single key.
TEST_F(Sessions, LockOutPerAddressAndPerKey) {
  // Five wrong PINs from one address: the right PIN from there is refused, from elsewhere not.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(body(kKey2, "000000"), "192.0.2.1").status(), 403);
  // The wrong PINs were for kKey2, so kKey has no failures yet and only the address can be what
  // refuses this.
  EXPECT_EQ(reg(body(kKey, "123456"), "192.0.2.1").status(), 429);
  // Only the tunnel's (right-most) address counts: a caller can't escape by writing its own.
  EXPECT_EQ(reg(body(kKey, "123456"), "192.0.2.1").status(), 429);
  // This success and the two refusals above must leave nothing counted against kKey; otherwise the
  // fifth wrong PIN below would already get 429 instead of 403.
  EXPECT_EQ(reg(body(kKey, "123456"), "192.0.2.2").status(), 200);

  // Five wrong PINs for one key from five addresses lock that key everywhere.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(reg(body(kKey, "000000"), "198.18.0." + std::to_string(i)).status(), 403);
  // Still inside the 15-minute window. The next step brings the total to 15 minutes and 1 second,
  // when the failures no longer count.
  clock_.advance(std::chrono::minutes(14));
  EXPECT_EQ(reg(body(kKey, "123456"), "198.18.1.1").status(), 429);
  clock_.advance(std::chrono::minutes(1) + std::chrono::seconds(1));
  EXPECT_EQ(reg(body(kKey, "123456"), "198.18.1.1").status(), 200);
}

TEST_F(Sessions, FailureTableIsPrunedAndCapped) {
  auto& tries = registerTries();
  // Uses the limiter directly, without requests, with the same pair of key and address that
  // handleRegister passes.
  tries.finish(*tries.begin({"one", ""}), attempts::Limiter::Outcome::Wrong);
  clock_.advance(std::chrono::minutes(16));
  tries.finish(*tries.begin({"two", ""}), attempts::Limiter::Outcome::Wrong);
  // "one" failed 16 minutes ago, outside the 15-minute window, which leaves only "two".
  EXPECT_EQ(tries.size(), 1u);  // an emptied list leaves the table
  for (size_t i = 0; i < kMaxTryKeys + 50; ++i)
    tries.finish(*tries.begin({"", "flood" + std::to_string(i)}), attempts::Limiter::Outcome::Wrong);
  // 20,050 different addresses were added, and the table stops at 20,000.
  EXPECT_EQ(tries.size(), kMaxTryKeys);
}

// Registration stamps the file at 12:00 but not the in-memory table, so the first check, at 12:01,
// writes. At 12:10 only 9 minutes have passed and the file stays as it was; at 12:11:01 it is 10
// minutes and 1 second, and the file is written again.
TEST_F(Sessions, LastSeenWrittenOncePerTenMinutes) {
  std::string cookie = cookieOf(reg(body(kKey, "123456")));
  std::string id = cookie.substr(0, cookie.find('.'));
  auto lastOf = [&] { return portalfolder::readDevice(data_, id)->last; };
  clock_.advance(std::chrono::minutes(1));
  ASSERT_TRUE(check(cookie));
  std::string first = lastOf();
  EXPECT_EQ(first, "2026-05-01T12:01:00.000Z");
  clock_.advance(std::chrono::minutes(9));
  ASSERT_TRUE(check(cookie));
  EXPECT_EQ(lastOf(), first);
  clock_.advance(std::chrono::minutes(1) + std::chrono::seconds(1));
  ASSERT_TRUE(check(cookie));
  EXPECT_EQ(lastOf(), "2026-05-01T12:11:01.000Z");
}

// Needs no folder or clock, so it doesn't use the fixture.
TEST(Session, ClientAddressAndLabels) {
  struct Case {
    std::vector<std::string> xff;
    std::string want;
  } cases[] = {
      {{}, "127.0.0.1"},
      {{"203.0.113.5"}, "203.0.113.5"},
      {{"1.1.1.1, 203.0.113.5"}, "203.0.113.5"},
      {{"1.1.1.1, 203.0.113.5 , "}, "203.0.113.5"},
      {{"1.1.1.1", "203.0.113.6"}, "203.0.113.6"},
  };
  for (const auto& c : cases) {
    auto r = web::Request::make("GET", "/");
    r.peer = web::IPAddr::parse("127.0.0.1");
    // add keeps each value as a header line of its own, which the two-line case depends on; set
    // would replace the first.
    for (const auto& v : c.xff) r.headers.add("X-Forwarded-For", v);
    EXPECT_EQ(clientIP(r), c.want);
  }
  // Names both devices, which pins down the order of the checks in uaLabel.
  EXPECT_EQ(uaLabel("Mozilla (iPad; iPhone OS)"), "iPhone");
  EXPECT_EQ(uaLabel("Linux; Android 14"), "Android phone");
  EXPECT_EQ(uaLabel("Windows NT 10.0"), "Windows computer");
  EXPECT_EQ(uaLabel("Macintosh; Intel"), "Mac");
  EXPECT_EQ(uaLabel("curl/8"), "Phone / computer");
}

}  // namespace
}  // namespace tessary::portal
