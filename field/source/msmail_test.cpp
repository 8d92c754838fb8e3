// Microsoft 365 sign-in against a fake identity server (HTTPS on 127.0.0.1 with a test CA), with
// the fake clock and sleeps that move it: the route, the device-code flow, the token cache and
// its rotation, the keep-alive, and the advice texts.

#include "field/source/msmail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/routes.h"
#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/mail/testsupport.h"
#include "shared/web/recorder.h"
#include "shared/web/server.h"
#include "shared/webguard/webguard.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Seen {
  std::string path;
  std::map<std::string, std::string> form;
};

// The identity platform's two endpoints, answering from a queue per endpoint name.
class FakeMicrosoft {
 public:
  explicit FakeMicrosoft(const mail::testing::TestCA& ca)
      : server_([this](web::ResponseWriter& w, web::Request& r) { serve(w, r); }) {
    auto certs = std::make_shared<web::CertStore>();
    (void)certs->set({{.certPem = ca.certPem, .keyPem = ca.keyPem}});
    auto id = server_.listenTls("127.0.0.1:0", certs);
    if (id) {
      (void)server_.serve(*id);
      port_ = server_.port(*id);
    }
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  void answer(const std::string& endpoint, int status, std::string body) {
    std::lock_guard lock(mu_);
    queue_[endpoint].push_back({status, std::move(body)});
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  void serve(web::ResponseWriter& w, web::Request& r) {
    Seen s{r.target, {}};
    std::string body = r.readAll().value_or("");
    size_t at = 0;
    while (at < body.size()) {
      size_t amp = body.find('&', at);
      std::string kv = body.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
      size_t eq = kv.find('=');
      s.form[*web::unescape(kv.substr(0, eq), true)] = *web::unescape(kv.substr(eq + 1), true);
      at = amp == std::string::npos ? body.size() : amp + 1;
    }
    std::string endpoint = r.path.substr(r.path.rfind('/') + 1);
    std::pair<int, std::string> a{400, R"({"error":"authorization_pending"})"};
    {
      std::lock_guard lock(mu_);
      seen_.push_back(s);
      if (!queue_[endpoint].empty()) {
        a = queue_[endpoint].front();
        queue_[endpoint].pop_front();
      }
    }
    w.header().set("Content-Type", "application/json");
    w.writeHeader(a.first);
    (void)w.write(a.second);
  }

  std::mutex mu_;
  std::map<std::string, std::deque<std::pair<int, std::string>>> queue_;
  std::vector<Seen> seen_;
  web::Server server_;
  int port_ = 0;
};

std::string idToken(const std::string& claims) {
  return "eyJhbGciOiJub25lIn0." + codec::base64Encode(claims, codec::Base64::RawUrl) + ".sig";
}

class MsMailTest : public testing::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    clock_.set(std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 9h);
    loadConfig();
    setMsSeams(
        {.authority = ms_.base(), .caFile = ca_.caFile.string(), .sleep = [this](std::chrono::seconds d) {
           std::lock_guard lock(sleepMu_);
           sleeps_.push_back(d.count());
           clock_.advance(d);
         }});
    dropMsToken();
    router_ = buildRoutes();
  }
  void TearDown() override {
    (void)post(R"({"cancel":true})");
    setMsSeams({});
    dropMsToken();
  }
  web::Recorder call(const std::string& method, const std::string& body = "") {
    return tessary::testing::callInProcess(router_->handler(), method, "/admin/api/msauth", body, [&](web::Request& r) {
      r.peer = web::IPAddr::parse("127.0.0.1");
      r.host = "127.0.0.1:" + std::to_string(port());
      r.headers.set("X-WDL", "1");
    });
  }
  json::Value post(const std::string& body, int* status = nullptr) {
    web::Recorder rec = call("POST", body);
    if (status) *status = rec.status();
    return json::parse(rec.body()).value_or(json::Value());
  }
  // Waits (really) until the poll task has ended the flow.
  json::Value awaitFlowEnd() {
    for (int i = 0; i < 1000; ++i) {
      json::Value s = msFlowStatus();
      if (s["state"].str() != "waiting") return s;
      std::this_thread::sleep_for(10ms);
    }
    return msFlowStatus();
  }
  static void setMail(mail::Settings s) {
    std::lock_guard lock(cfgMu());
    cfg().mail = std::move(s);
    ASSERT_TRUE(saveConfigLocked());
  }

  mail::testing::TestCA ca_ = mail::testing::makeTestCA(tmp_.path());
  FakeMicrosoft ms_{ca_};
  FakeClock clock_;
  ScopedClock scoped_{clock_};
  std::mutex sleepMu_;
  std::vector<int64_t> sleeps_;
  std::shared_ptr<web::Router> router_;
};

TEST_F(MsMailTest, StartRefusesShortClientIdAndPostsToTheTenantEndpoint) {
  struct Case {
    std::string client, tenant;
    int status;
    const char* path;  // nullptr: Microsoft isn't asked
  };
  const Case cases[] = {
      {" " + std::string(29, 'c') + " ", "", 400, nullptr},
      {std::string(30, 'c'), "", 200, "/organizations/oauth2/v2.0/devicecode"},
      {std::string(36, 'd'), " a b/c ", 200, "/a%20b%2Fc/oauth2/v2.0/devicecode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client + "|" + c.tenant);
    size_t before = ms_.seen().size();
    ms_.answer("devicecode", 200,
               R"({"device_code":"DEV","user_code":"ABCD","verification_uri":"https://v","interval":0})");
    ms_.answer("token", 400, R"({"error":"expired_token"})");
    json::Value body = json::Value::newObject();
    body.set("clientId", c.client);
    body.set("tenant", c.tenant);
    int status = 0;
    json::Value a = post(json::encode(body), &status);
    EXPECT_EQ(status, c.status);
    if (c.path == nullptr) {
      EXPECT_EQ(
          a["error"].str(),
          "Paste the Application (client) ID from the app registration first (looks like 1a2b3c4d-....).");
      EXPECT_EQ(ms_.seen().size(), before);
      continue;
    }
    EXPECT_EQ(a["state"].str(), "waiting");
    EXPECT_EQ(a["code"].str(), "ABCD");
    ASSERT_GT(ms_.seen().size(), before);
    Seen s = ms_.seen()[before];
    EXPECT_EQ(s.path, c.path);
    EXPECT_EQ(s.form["scope"], "https://outlook.office.com/SMTP.Send offline_access openid email profile");
    EXPECT_EQ(awaitFlowEnd()["error"].str(),
              "The code ran out of time - click Sign in with Microsoft again.");
    mail::Settings m = mailCfg();
    EXPECT_EQ(m.auth, "ms");
    EXPECT_EQ(m.host, "smtp.office365.com");
    EXPECT_EQ(m.port, 587);
    EXPECT_EQ(m.msTenant, std::string(text::trimSpace(c.tenant)));
  }
}

TEST_F(MsMailTest, PendingSlowDownSuccessStoresTheSignInProtected) {
  ms_.answer(
      "devicecode", 200,
      R"({"device_code":"DEV-1","user_code":"WXYZ","verification_uri":"https://microsoft.com/devicelogin","interval":1})");
  ms_.answer("token", 400, R"({"error":"authorization_pending"})");
  ms_.answer("token", 400, R"({"error":"slow_down"})");
  ms_.answer("token", 200,
             R"({"access_token":"AT-1","refresh_token":"RT-SECRET-1","expires_in":3600,"id_token":")" +
                 idToken(R"({"email":"no-at-sign","preferred_username":" Office@Shop.Test "})") + R"("})");
  int status = 0;
  json::Value a = post(R"({"clientId":"11111111-2222-3333-4444-555555555555","user":""})", &status);
  ASSERT_EQ(status, 200);
  json::Value end = awaitFlowEnd();
  EXPECT_EQ(end["state"].str(), "done") << end["error"].str();
  EXPECT_EQ(end["account"].str(), "office@shop.test");
  EXPECT_EQ(end["code"].str(), "");
  {
    std::lock_guard lock(sleepMu_);
    EXPECT_EQ(sleeps_, (std::vector<int64_t>{5, 5, 10})) << "interval 1 polls every 5 s; slow_down adds 5";
  }
  auto seen = ms_.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].form["grant_type"], "urn:ietf:params:oauth:grant-type:device_code");
  EXPECT_EQ(seen[3].form["device_code"], "DEV-1");

  std::string file = tessary::testing::readFile(fieldJson());
  EXPECT_EQ(file.find("RT-SECRET-1"), std::string::npos) << "the refresh token is protected at rest";
  EXPECT_EQ(file.find("AT-1"), std::string::npos);
  loadConfig();
  mail::Settings m = mailCfg();
  EXPECT_EQ(m.msRefresh, "RT-SECRET-1");
  EXPECT_EQ(m.msAccount, "office@shop.test");
  EXPECT_EQ(m.user, "office@shop.test");
  EXPECT_TRUE(m.ready());
  // The access token of the sign-in is cached: a send right after asks Microsoft nothing.
  auto tok = msAccessToken(m);
  ASSERT_TRUE(tok) << tok.error().message();
  EXPECT_EQ(*tok, "AT-1");
  EXPECT_EQ(ms_.seen().size(), 4u);
}

TEST_F(MsMailTest, CachedTokenReusedWithMoreThan120SecondsLeft) {
  mail::Settings m{.host = "h", .auth = "ms", .msClient = "client", .msRefresh = "R1", .msAccount = "a@b.co"};
  setMail(m);
  ms_.answer("token", 200, R"({"access_token":"AT-A","expires_in":3600})");
  ms_.answer("token", 200, R"({"access_token":"AT-B","expires_in":3600})");
  EXPECT_EQ(msAccessToken(m).value_or("?"), "AT-A");
  clock_.advance(3600s - 121s);
  EXPECT_EQ(msAccessToken(m).value_or("?"), "AT-A");
  EXPECT_EQ(ms_.seen().size(), 1u);
  clock_.advance(1s);
  EXPECT_EQ(msAccessToken(m).value_or("?"), "AT-B");
  ASSERT_EQ(ms_.seen().size(), 2u);
  Seen s = ms_.seen()[1];
  EXPECT_EQ(s.form["grant_type"], "refresh_token");
  EXPECT_EQ(s.form["refresh_token"], "R1");
  EXPECT_EQ(s.form["scope"], "https://outlook.office.com/SMTP.Send offline_access");
  EXPECT_EQ(mailCfg().msRefresh, "R1") << "no new refresh token: the stored one stays";
}

TEST_F(MsMailTest, OneRefreshAtATimeWhateverTheNumberOfSenders) {
  mail::Settings m{.host = "h", .auth = "ms", .msClient = "client", .msRefresh = "R1", .msAccount = "a@b.co"};
  setMail(m);
  for (int round = 0; round < 20; ++round) {
    dropMsToken();
    ms_.answer("token", 200, R"({"access_token":"AT-)" + std::to_string(round) + R"(","expires_in":3600})");
    size_t before = ms_.seen().size();
    std::vector<std::string> got(8);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < got.size(); ++i)
      senders.emplace_back([&, i] { got[i] = msAccessToken(m).value_or("failed"); });
    for (auto& t : senders) t.join();
    EXPECT_EQ(ms_.seen().size(), before + 1) << "round " << round;
    for (const auto& g : got) EXPECT_EQ(g, "AT-" + std::to_string(round));
  }
}

TEST_F(MsMailTest, RotatedTokenReplacesOnlyAnUnchangedStoredOne) {
  struct Case {
    const char* storedMeanwhile;  // the stored token when the answer comes
    const char* after;
  };
  for (const Case& c : {Case{"R1", "R2"}, Case{"R9", "R9"}}) {
    SCOPED_TRACE(c.storedMeanwhile);
    dropMsToken();
    mail::Settings sent{
        .host = "h", .auth = "ms", .msClient = "client", .msRefresh = "R1", .msAccount = "a@b.co"};
    mail::Settings stored = sent;
    stored.msRefresh = c.storedMeanwhile;
    setMail(stored);
    ms_.answer("token", 200, R"({"access_token":"AT-R","refresh_token":"R2","expires_in":3600})");
    EXPECT_EQ(msAccessToken(sent).value_or("?"), "AT-R");
    mail::Settings now = mailCfg();
    EXPECT_EQ(now.msRefresh, c.after);
    EXPECT_EQ(now.msRenewed.empty(), std::string(c.after) != "R2");
    loadConfig();
    EXPECT_EQ(mailCfg().msRefresh, c.after) << "written to the file";
    // Cached under the newest refresh token.
    sent.msRefresh = "R2";
    size_t before = ms_.seen().size();
    EXPECT_EQ(msAccessToken(sent).value_or("?"), "AT-R");
    EXPECT_EQ(ms_.seen().size(), before);
  }
}

TEST_F(MsMailTest, TokenErrorsAreSentencesForTheUser) {
  mail::Settings m{.host = "h", .auth = "ms", .msClient = "client", .msRefresh = "R1"};
  setMail(m);
  struct Case {
    int status;
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {400, "not json", "Microsoft sign-in failed: 400 Bad Request"},
      {400,
       R"({"error":"invalid_grant","error_description":"AADSTS70043: The refresh token has expired.\r\nTrace ID: 1"})",
       "The Microsoft sign-in on this PC has expired or the password was changed - on the Setup page click "
       "Sign in "
       "with Microsoft again. (AADSTS70043: The refresh token has expired.)"},
      {400,
       R"({"error":"invalid_client","error_description":"AADSTS7000218: body must contain client_assertion"})",
       "In the app registration, turn on Authentication > Allow public client flows (Yes), Save, then sign "
       "in again. "
       "(AADSTS7000218: body must contain client_assertion)"},
      {400, R"({"error":"invalid_request","error_description":"AADSTS90002: Tenant not found"})",
       "Microsoft doesn't know that Application (client) ID in this organization - check the client ID and "
       "directory "
       "(tenant) ID. (AADSTS90002: Tenant not found)"},
      {400,
       R"({"error":"invalid_grant","error_description":"AADSTS65001: The user or administrator has not consented"})",
       "The SMTP.Send permission needs to be allowed: in the app registration, API permissions > Grant admin "
       "consent, then sign in again. (AADSTS65001: The user or administrator has not consented)"},
      {500, R"({"error":"temporarily_unavailable","error_description":"try later"})",
       "Microsoft sign-in failed: temporarily_unavailable try later"},
  };
  for (const auto& c : cases) {
    ms_.answer("token", c.status, c.body);
    auto tok = msAccessToken(m);
    ASSERT_FALSE(tok);
    EXPECT_EQ(tok.error().message(), c.text);
  }
  auto none = msAccessToken({.host = "h", .auth = "ms", .msClient = "client", .msRefresh = "  "});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "Not signed in to Microsoft yet - on the Setup page (Email for invoices) click Sign in with "
            "Microsoft.");
  setMsSeams({.authority = "https://127.0.0.1:1", .caFile = ca_.caFile.string()});
  auto off = msAccessToken(m);
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().message().starts_with(
      "This PC couldn't reach Microsoft's sign-in (127.0.0.1) - check that it's online. ("))
      << off.error().message();
}

TEST_F(MsMailTest, KeepAliveRenewsAfter24HoursAndKeepsTheFailure) {
  struct Case {
    std::chrono::seconds since;  // since msRenewed; 0: never renewed
    bool asks;
  };
  for (const Case& c : {Case{24h - 1s, false}, Case{24h, false}, Case{24h + 1s, true}, Case{0s, true}}) {
    SCOPED_TRACE(c.since.count());
    mail::Settings m{
        .host = "h",
        .auth = "ms",
        .msClient = "client",
        .msRefresh = "R1",
        .msAccount = "a@b.co",
        .msRenewed = c.since == 0s ? "" : timefmt::formatRfc3339(now() - c.since, timefmt::Zone::utc())};
    setMail(m);
    if (c.asks)
      ms_.answer("token", 400, R"({"error":"invalid_grant","error_description":"AADSTS50173: expired"})");
    size_t before = ms_.seen().size();
    msKeepAliveCheck();
    EXPECT_EQ(ms_.seen().size() > before, c.asks);
    loadConfig();
    EXPECT_EQ(mailCfg().msErr,
              c.asks ? "The Microsoft sign-in on this PC has expired or the password was changed - "
                       "on the Setup page click Sign in with Microsoft again. (AADSTS50173: expired)"
                     : "");
  }
}

TEST_F(MsMailTest, SignOutForgetsTheSignInAndKeepsTheRest) {
  setMail({.host = "smtp.office365.com",
           .port = 587,
           .user = "u@shop.test",
           .auth = "ms",
           .msClient = "client",
           .msTenant = "t",
           .msRefresh = "R1",
           .msAccount = "u@shop.test",
           .msRenewed = "2026-03-01T00:00:00Z",
           .msErr = "old"});
  int status = 0;
  json::Value a = post(R"({"signOut":true})", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(a["state"].str(), "");
  loadConfig();
  mail::Settings m = mailCfg();
  EXPECT_EQ(m.msRefresh, "");
  EXPECT_EQ(m.msAccount, "");
  EXPECT_EQ(m.msErr, "");
  EXPECT_EQ(m.auth, "ms");
  EXPECT_EQ(m.msClient, "client");
  EXPECT_EQ(m.msRenewed, "2026-03-01T00:00:00Z");
  EXPECT_FALSE(m.ready());
  EXPECT_EQ(call("DELETE").status(), 405);
}

// Sleeps of the poll tasks that wait until the test lets a sleep of that length end.
class Gate {
 public:
  void sleep(std::chrono::seconds d) {
    std::unique_lock lock(mu_);
    waiting_.push_back(d.count());
    cv_.notify_all();
    cv_.wait(lock, [&] { return permits_[d.count()] > 0; });
    --permits_[d.count()];
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), d.count()));
    cv_.notify_all();
  }
  // Waits until a task sleeps for d, then lets it go and waits until it is awake.
  bool release(int64_t d) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 10s,
                      [&] { return std::find(waiting_.begin(), waiting_.end(), d) != waiting_.end(); }))
      return false;
    ++permits_[d];
    cv_.notify_all();
    return cv_.wait_for(lock, 10s, [&] { return permits_[d] == 0; });
  }
  bool sleeping(int64_t d) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s,
                        [&] { return std::find(waiting_.begin(), waiting_.end(), d) != waiting_.end(); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int64_t> waiting_;
  std::map<int64_t, int> permits_;
};

TEST_F(MsMailTest, NewerStartWinsAndAWaitingCodeRunsOutAfter15Minutes) {
  Gate gate;
  setMsSeams({.authority = ms_.base(),
              .caFile = ca_.caFile.string(),
              .sleep = [&gate](std::chrono::seconds d) { gate.sleep(d); }});
  const std::string client = "11111111-2222-3333-4444-555555555555";
  ms_.answer("devicecode", 200,
             R"({"device_code":"DEV-A","user_code":"AAAA","verification_uri":"https://v","interval":6})");
  ASSERT_EQ(post(R"({"clientId":")" + client + R"("})")["code"].str(), "AAAA");
  ASSERT_TRUE(gate.sleeping(6));
  ms_.answer("devicecode", 200,
             R"({"device_code":"DEV-B","user_code":"BBBB","verification_uri":"https://v","interval":7})");
  ASSERT_EQ(post(R"({"clientId":")" + client + R"("})")["code"].str(), "BBBB");
  ASSERT_TRUE(gate.sleeping(7));
  size_t asked = ms_.seen().size();

  // The older task wakes, finds a newer flow, and ends without polling.
  ASSERT_TRUE(gate.release(6));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ms_.seen().size(), asked);
  EXPECT_EQ(msFlowStatus()["code"].str(), "BBBB");

  // Nobody answers on Microsoft's page for 15 minutes: the status read ends the flow.
  clock_.advance(15min);
  json::Value st = json::parse(call("GET").body()).value_or(json::Value());
  EXPECT_EQ(st["state"].str(), "error");
  EXPECT_EQ(st["error"].str(), "The code ran out of time - click Sign in with Microsoft again.");
  ASSERT_TRUE(gate.release(7));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ms_.seen().size(), asked) << "a flow that ended polls no more";
}

TEST_F(MsMailTest, PlainSecretsOfAnOlderFileAreReadAndSealedAtTheNextSave) {
  tessary::testing::writeFile(fieldJson(),
                              R"({"mail":{"host":"smtp.x.com","user":"u@x.com","pass":"plain-pass-7",)"
                              R"("auth":"ms","msClient":"c","msRefresh":"plain-refresh-7"}})");
  loadConfig();
  mail::Settings m = mailCfg();
  EXPECT_EQ(m.pass, "plain-pass-7");
  EXPECT_EQ(m.msRefresh, "plain-refresh-7");
  {
    std::lock_guard lock(cfgMu());
    ASSERT_TRUE(saveConfigLocked());
  }
  std::string file = tessary::testing::readFile(fieldJson());
  EXPECT_EQ(file.find("plain-pass-7"), std::string::npos) << file;
  EXPECT_EQ(file.find("plain-refresh-7"), std::string::npos) << file;
  loadConfig();
  m.msRenewed = std::string(mail::kZeroTime);  // always written
  EXPECT_EQ(mailCfg(), m);
}

TEST(IdTokenAccount, FirstClaimWithAnAtSign) {
  struct Case {
    std::string token;
    const char* account;
  };
  const Case cases[] = {
      {idToken(R"({"email":"A@B.CO","preferred_username":"x@y.co"})"), "a@b.co"},
      {idToken(R"({"email":"","preferred_username":"nope","upn":" Up@N.co "})"), "up@n.co"},
      {idToken(R"({"name":"no claims"})"), ""},
      {"eyJ." + codec::base64Encode(R"({"email":"p@d.co"})", codec::Base64::Url) + ".s", "p@d.co"},  // padded
      {"onlyonepart", ""},
      {"a.!!!.c", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(idTokenAccount(c.token), c.account) << c.token;
}

}  // namespace
}  // namespace tessary::field
