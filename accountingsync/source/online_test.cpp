// The online ledgers' plumbing in-process, against the fake provider over HTTPS on 127.0.0.1 (its
// test CA trusted through TESSARY_TEST_CA): the app keys file, token protection, signing in, the
// token request and renewal, and the API caller's outcome table with an injected clock and sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "accountingsync/source/ledger.h"
#include "accountingsync/source/onlinefixture.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/secret.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"

namespace tessary::acctsync {
namespace {

// Each keys() call rewrites the keys file in the test's own temporary folder, and the next
// keysMissing, loadKeys or oauthConf must answer from the new text. The steps build on each other,
// so their order matters: the first checks need a folder with no keys file in it.
TEST_F(Online, KeysFileTable) {
  // Nothing installed: the three texts, none for the ledgers that don't sign in this way.
  EXPECT_EQ(keysMissing("qbo"), "The QuickBooks Online app keys aren't installed with this copy of Tessary_Accounting_Sync.");
  EXPECT_EQ(keysMissing("xero"), "The Xero app key isn't installed with this copy of Tessary_Accounting_Sync.");
  EXPECT_EQ(keysMissing("sageacct"),
            "The Sage Accounting app keys aren't installed with this copy of Tessary_Accounting_Sync.");
  // An empty answer means there is nothing to complain about, not that keys are installed: a
  // ledger without this sign-in and an unknown code get it too.
  for (const char* code : {"qbd", "sage50", "", "zzz"}) EXPECT_EQ(keysMissing(code), "") << code;

  // Xero without a secret is installed and signs in with PKCE and the client id in the form.
  keys(R"({"xero":{"clientId":"x-1"},"qbo":{"clientSecret":"only-a-secret"},"sage50":{"appId":"S50"}})");
  EXPECT_EQ(keysMissing("xero"), "");
  auto xero = oauthConf("xero");
  ASSERT_TRUE(xero);
  EXPECT_TRUE(xero->pkce);
  EXPECT_FALSE(xero->basicAuth);
  // A qbo block without a client id counts for nothing.
  EXPECT_NE(keysMissing("qbo"), "");
  // The blocks are judged one by one: the qbo block without a client id is dropped while the
  // sage50 and xero blocks of the same text still count.
  EXPECT_EQ(loadKeys().sage50AppId, "S50");

  // Invalid JSON is no file; a changed file is seen at the next call.
  keys("{\"qbo\": {");
  // Xero was installed a few lines up, so this shows that a broken text also ends the keys read
  // before it; the last good ones aren't kept.
  EXPECT_NE(keysMissing("xero"), "");
  keys(kQboKeys);
  EXPECT_EQ(keysMissing("qbo"), "");
  EXPECT_EQ(loadKeys().qbo.clientSecret, "qbo-secret-XYZ");

  // Built-in keys stand until a file block with a client id replaces them whole.
  fs::remove(keysFile());
  // Built-in keys are base64 of the same JSON the file holds. The file is removed first so that
  // the next answer can come from them alone.
  setBuiltInKeysForTest(codec::base64Encode(R"({"sageacct":{"clientId":"b-id","clientSecret":"b-secret"}})"));
  EXPECT_EQ(keysMissing("sageacct"), "");
  keys(R"({"sageacct":{"clientSecret":"file-secret"}})");
  // This file block has a secret but no client id, so it replaces nothing and the built-in pair
  // stands.
  EXPECT_EQ(loadKeys().sageacct.clientSecret, "b-secret");
  keys(R"({"sageacct":{"clientId":"f-id"}})");
  // With a client id the file's block wins whole, and its absent secret reads as empty. Merging
  // field by field would give "b-secret" here and pair one app's id with another app's secret.
  EXPECT_EQ(loadKeys().sageacct.clientSecret, "");
  // The fixture's TearDown doesn't touch the built-in keys, so what this test put there is
  // replaced here, before another test of the same process runs.
  setBuiltInKeysForTest("");
}

TEST_F(Online, ProtectionRoundTripAndRefusals) {
  auto sealed = protect("{\"access\":\"a\"}");
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(sealed->starts_with("dpapi:"));
  EXPECT_EQ(sealed->find("access"), std::string::npos);
  EXPECT_EQ(unprotect(*sealed).value_or("?"), "{\"access\":\"a\"}");
  // None of these has the full "dpapi:" prefix; the last lacks just the colon. They share one
  // message, so a caller can tell text that was never sealed from sealed text that won't open.
  for (const char* plain : {"{\"access\":\"a\"}", "", "dpapi"}) {
    auto u = unprotect(plain);
    ASSERT_FALSE(u) << plain;
    EXPECT_EQ(u.error().message(), "not protected") << plain;
  }
  // Here the prefix is right and the rest can't be decoded, so the failure has to carry a
  // different message.
  auto bad = unprotect("dpapi:not base64!");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message(), "not protected");

  // A token set sealed under another user's key reads as not connected.
  connected();
  // This must succeed before the folder is switched, or the refusals below would prove nothing.
  // The switch changes TESSARY_APPDATA and leaves TESSARY_CONFIG_DIR alone, so the same settings
  // are read with another key.
  ASSERT_TRUE(loadTokenSet("qbo"));
  ::setenv("TESSARY_APPDATA", (tmp_ / "another-user").c_str(), 1);
  EXPECT_FALSE(loadTokenSet("qbo"));
  EXPECT_FALSE(loadTokens(loadConfig(), "qbo"));
  auto f = freshToken("qbo");
  ASSERT_FALSE(f);
  // A set that can't be opened counts as offline, the same class of error as a connection that was
  // never made or has ended.
  EXPECT_TRUE(isOffline(f.error()));
}

TEST_F(Online, SignInStartAndCallback) {
  // The routes report by redirecting to "/?msg=...", which msgOf unescapes. A ledger of another
  // kind is told so even though no keys file exists yet; the missing-keys text is for ledgers that
  // do sign in here.
  EXPECT_EQ(msgOf(get(handleOAuthStart, "/oauth/start?p=qbd")), "QuickBooks Desktop doesn't connect this way");
  EXPECT_EQ(msgOf(get(handleOAuthStart, "/oauth/start?p=sage50")), "Sage 50 (Peachtree) doesn't connect this way");
  EXPECT_EQ(msgOf(get(handleOAuthStart, "/oauth/start?p=qbo")),
            "The QuickBooks Online app keys aren't installed with this copy of Tessary_Accounting_Sync.");

  keys(kQboKeys);
  auto start = get(handleOAuthStart, "/oauth/start?p=qbo");
  ASSERT_EQ(start.status(), 303);
  std::string loc = start.headers().get("Location");
  ASSERT_TRUE(loc.starts_with(fake_->base() + "/connect/oauth2?client_id=qbo-client&redirect_uri=")) << loc;
  EXPECT_NE(loc.find("&response_type=code&scope=com.intuit.quickbooks.accounting&state="), std::string::npos) << loc;
  EXPECT_EQ(loc.find("code_challenge"), std::string::npos);
  // This address goes through the browser, so the client secret must not be part of it; it is sent
  // later, in the token request.
  EXPECT_EQ(loc.find("qbo-secret"), std::string::npos);

  // The provider's page sends the browser back to the callback with a code and the company.
  web::Client::Request page;
  page.url = loc;
  auto back = httpc().send(page);
  ASSERT_TRUE(back);
  // The client has to hand back the 302 itself, because the test needs its Location. Following it
  // would use up the state before the callback is run in-process below.
  ASSERT_EQ(back->status, 302);
  std::string cb = back->headers.get("Location");
  std::string prefix = "http://localhost:" + std::to_string(port());
  ASSERT_TRUE(cb.starts_with(prefix + "/oauth/callback?")) << cb;
  // Request::make is given path and query, so scheme, host and port are cut off and
  // "/oauth/callback?..." is left.
  std::string target = cb.substr(prefix.size());
  EXPECT_EQ(msgOf(get(handleOAuthCallback, target)),
            "Connected to QuickBooks Online. The lists are being read now.");
  auto t = loadTokenSet("qbo");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Realm, fake_->realm());
  EXPECT_EQ(t->Access, "acc-1");
  // The token request authenticated the client with Basic, the secret never in the form.
  auto tok = fake_->hits("/oauth2/v1/tokens/bearer");
  // Exactly one, because the fixture starts a new fake provider for each test and the attempts
  // refused above never got as far as a token request.
  ASSERT_EQ(tok.size(), 1u);
  EXPECT_TRUE(tok[0].headers.get("Authorization").starts_with("Basic "));
  EXPECT_NE(tok[0].body.find("grant_type=authorization_code"), std::string::npos);
  EXPECT_EQ(tok[0].body.find("client_secret"), std::string::npos);
  // Nothing plain in the settings or the log.
  std::string settings = readFile(cfgFile());
  EXPECT_NE(settings.find("\"qbo\": \"dpapi:"), std::string::npos) << settings;
  for (const std::string& file : {settings, readFile(logPath())}) {
    EXPECT_EQ(file.find("acc-1"), std::string::npos);
    EXPECT_EQ(file.find("ref-1"), std::string::npos);
    EXPECT_EQ(file.find("qbo-secret"), std::string::npos);
  }
  // The log does name the company, so the checks above aren't passing on an empty log.
  EXPECT_NE(readFile(logPath()).find("connected to QuickBooks Online " + fake_->realm()), std::string::npos);

  // A state works once.
  EXPECT_EQ(msgOf(get(handleOAuthCallback, target)),
            "That connection attempt has expired or didn't start here - click Connect again.");
  // A state that was never issued gets the same text as a used one, so the answer doesn't reveal
  // which it was.
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=never&code=x")),
            "That connection attempt has expired or didn't start here - click Connect again.");

  // A refusal on the provider's side, and a Xero look-up with no adapter registered (this test
  // program has none).
  std::string state = get(handleOAuthStart, "/oauth/start?p=qbo").headers().get("Location");
  // "state=" is 6 characters and the state itself 32, so this takes the value without whatever
  // parameter may follow it.
  state = state.substr(state.find("state=") + 6, 32);
  // The provider's code access_denied is shown with a space in place of the underscore.
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + state + "&error=access_denied")),
            "QuickBooks Online didn't connect (access denied).");
  keys(R"({"xero":{"clientId":"x-1"}})");
  // Xero's token request is sent to the fake's one token path, which is why the same path is
  // searched for the verifier below.
  setTokenURLOverride("xero", fake_->base() + "/oauth2/v1/tokens/bearer");
  std::string xs = get(handleOAuthStart, "/oauth/start?p=xero").headers().get("Location");
  EXPECT_NE(xs.find("code_challenge_method=S256"), std::string::npos) << xs;
  xs = xs.substr(xs.find("state=") + 6, 32);
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + xs + "&code=c")),
            "Connected to Xero, but couldn't read the organisation: not connected to Xero yet - click Connect on the "
            "Tessary_Accounting_Sync page");
  // The verifier belongs to the S256 challenge sent at the start. back() picks Xero's request,
  // since the earlier hit on this path is the QuickBooks one.
  EXPECT_NE(fake_->hits("/oauth2/v1/tokens/bearer").back().body.find("code_verifier="), std::string::npos);
  auto x = loadTokenSet("xero");
  // The tokens are saved although the look-up failed, with an empty Tenant: signing in and
  // choosing the organisation are separate steps, and the second can fail alone.
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Tenant, "");
  // TearDown doesn't undo the override, so the test does.
  setTokenURLOverride("xero", "");
}

TEST_F(Online, PendingSignInsAreClearedAfterHalfAnHourByTheNextStart) {
  keys(kQboKeys);
  FakeClock clock(now());
  ScopedClock fixed(clock);
  auto stateOf = [&] {
    std::string loc = get(handleOAuthStart, "/oauth/start?p=qbo").headers().get("Location");
    return loc.substr(loc.find("state=") + 6, 32);
  };
  // Taken whatever its age while no later start came.
  std::string old = stateOf();
  // 45 minutes is past the limit of 30, yet the state is still taken: age is applied when a new
  // sign-in starts, not when the callback comes.
  clock.advance(std::chrono::minutes(45));
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + old + "&code=c&realmId=1")),
            "Connected to QuickBooks Online. The lists are being read now.");
  // A later start clears those over 30 minutes old, and keeps the younger.
  std::string stale = stateOf();
  // The ages in minutes: when young is issued, stale is 20 and stays. After 11 more, the next
  // start finds stale at 31 and clears it, and young at 11 and keeps it.
  clock.advance(std::chrono::minutes(20));
  std::string young = stateOf();
  clock.advance(std::chrono::minutes(11));
  (void)stateOf();
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + stale + "&code=c&realmId=1")),
            "That connection attempt has expired or didn't start here - click Connect again.");
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + young + "&code=c&realmId=1")),
            "Connected to QuickBooks Online. The lists are being read now.");
  // No company named: not connected.
  EXPECT_EQ(msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + stateOf() + "&code=c")),
            "QuickBooks Online didn't say which company was connected - click Connect again.");
}

TEST_F(Online, TokenAnswersAndRenewal) {
  keys(kQboKeys);
  auto cfg = oauthConf("qbo");
  ASSERT_TRUE(cfg);
  FakeClock clock(now());
  ScopedClock fixed(clock);
  // A positive whole number of seconds is taken, also when it comes as text ("3600"). Zero, no
  // value, a negative and a fraction fall back to 1800 seconds, so an odd answer still gives a
  // usable expiry.
  for (auto [life, want] : {std::pair{json::Value(0), 1800}, {json::Value(), 1800}, {json::Value("3600"), 3600},
                            {json::Value(-4), 1800}, {json::Value(7.5), 1800}}) {
    fake_->tokenLife(life);
    auto t = exchange(*cfg, {{"grant_type", "refresh_token"}, {"refresh_token", "r"}}, "");
    ASSERT_TRUE(t);
    // The injected clock stands still during the exchange, so the difference is exact and needs no
    // tolerance.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(t->Expiry - clock.now()).count(), want)
        << json::encode(life);
  }
  fake_->queueToken({.status = 400});
  auto e = exchange(*cfg, {{"grant_type", "refresh_token"}}, "");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "400 Bad Request");
  // A 400 is the provider's decision about this request, so it isn't offline; the 503 below is,
  // because trying again later may work.
  EXPECT_FALSE(isOffline(e.error()));
  fake_->queueToken({.status = 503});
  e = exchange(*cfg, {{"grant_type", "refresh_token"}}, "");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "QuickBooks Online is having trouble (503) - trying again later");
  EXPECT_TRUE(isOffline(e.error()));

  // 121 seconds left: no renewal; 120: renewed, the stored refresh token kept when none came.
  fake_->tokenLife(3600);
  connected(std::chrono::seconds(121));
  // The exchanges above hit the same token path, so the count has to start again.
  fake_->clearHits();
  ASSERT_TRUE(freshToken("qbo"));
  EXPECT_EQ(tokenHits(), 0u);
  connected(std::chrono::seconds(120));
  fake_->queueToken({.body = R"({"access_token":"acc-new","expires_in":3600})"});
  auto f = freshToken("qbo");
  ASSERT_TRUE(f);
  EXPECT_EQ(tokenHits(), 1u);
  EXPECT_EQ(f->Access, "acc-new");
  // Read back from the settings, not from the result: the renewed set must be saved with the old
  // refresh token and company carried over. Saving the answer as it came would lose both.
  EXPECT_EQ(loadTokenSet("qbo")->Refresh, "ref-0");
  EXPECT_EQ(loadTokenSet("qbo")->Realm, fake_->realm());

  // A refused refresh token ends the connection; never connected says so.
  expireToken("qbo");
  fake_->queueToken({.status = 400, .body = R"({"error":"invalid_grant"})"});
  f = freshToken("qbo");
  ASSERT_FALSE(f);
  // exchange alone reports a 400 as not offline; freshToken turns a refused refresh into an ended
  // connection, which is offline and carries the provider's error code.
  EXPECT_TRUE(isOffline(f.error()));
  EXPECT_EQ(f.error().message(), "the connection to QuickBooks Online has ended (invalid_grant) - click Connect again "
                                 "on the Tessary_Accounting_Sync page");
  f = freshToken("sageacct");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message(), "not connected to Sage Accounting yet - click Connect on the Tessary_Accounting_Sync page");
}

TEST_F(Online, ConcurrentCallersRenewOnce) {
  connected(std::chrono::seconds(30));
  // With 30 seconds left all four callers need a renewal. The delay keeps the first one in flight
  // long enough for the others to arrive; a caller that comes later should find the new token
  // already saved.
  fake_->tokenDelay(std::chrono::milliseconds(300));
  fake_->clearHits();
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { ok += freshToken("qbo").has_value(); });
  for (auto& t : ts) t.join();
  // Successes are counted in the threads and checked after the joins. All four must get a token
  // from the single request, so waiting callers share the result rather than fail.
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(tokenHits(), 1u);
}

struct CallCase {
  const char* name;
  // Queued answers are used up first; after them the fake gives its ordinary answer, a 200 with a
  // JSON object.
  std::vector<QboReply> replies;
  // The status the caller reports at the end; 0 when it gave up without a final one.
  int status;
  // Compared as the start of the message, and in full for 422.
  const char* error;  // "" for none
  bool offline;
  // The waits between tries in seconds, in order, as the fixture's sleeper recorded them.
  std::vector<int> waits;
  size_t apiHits;
  size_t tokenHits = 0;
};

TEST_F(Online, CallerOutcomeTable) {
  std::string k1000;
  for (int i = 0; i < 1000; ++i) k1000 += "\xc3\xa9";  // é, two bytes each
  std::string k400;
  for (int i = 0; i < 400; ++i) k400 += "\xc3\xa9";
  std::string e422 = "QuickBooks Online: " + k400;
  const QboReply r429{.status = 429};
  // 429, 502, 503 and 504 are tried again, up to five tries; 500 and 501 are not. Retry-After is
  // followed for 3 and 120; with 0, 121, -5 or a date the wait is 5 seconds times the number of
  // the try, hence 5, 10, 15, 20. A 401 leads to one renewal and one more try, but not on the
  // fifth try, where no try is left. A 404 is handed back as a status without an error.
  const std::vector<CallCase> cases = {
      {"401 then 200", {{.status = 401}}, 200, "", false, {}, 2, 1},
      {"two 401s", {{.status = 401}, {.status = 401}}, 401,
       "QuickBooks Online refused the connection - click Connect again on the Tessary_Accounting_Sync page", true, {}, 2, 1},
      {"Retry-After 3", {{.status = 429, .retryAfter = "3"}}, 200, "", false, {3}, 2},
      {"Retry-After 0", {{.status = 503, .retryAfter = "0"}}, 200, "", false, {5}, 2},
      {"Retry-After 121", {{.status = 502, .retryAfter = "121"}, {.status = 504, .retryAfter = "120"}}, 200, "", false,
       {5, 120}, 3},
      {"Retry-After -5", {{.status = 429, .retryAfter = "-5"}}, 200, "", false, {5}, 2},
      {"Retry-After a date", {{.status = 429, .retryAfter = "Wed, 21 Oct 2026 07:28:00 GMT"}}, 200, "", false, {5}, 2},
      {"five 429s", {r429, r429, r429, r429, r429}, 429, "QuickBooks Online is busy (429) - trying again later", true,
       {5, 10, 15, 20}, 5},
      {"429 x4 then 401", {r429, r429, r429, r429, {.status = 401}}, 0,
       "QuickBooks Online didn't answer - trying again later", true, {5, 10, 15, 20}, 5, 0},
      {"500", {{.status = 500}}, 500, "QuickBooks Online is having trouble (500) - trying again later", true, {}, 1},
      {"501", {{.status = 501}}, 501, "QuickBooks Online is having trouble (501) - trying again later", true, {}, 1},
      {"empty 400", {{.status = 400}}, 400, "QuickBooks Online: ", false, {}, 1},
      {"long 422", {{.status = 422, .body = "  " + k1000 + "\n"}}, 422, e422.c_str(), false, {}, 1},
      {"404", {{.status = 404, .body = "{\"x\":1}"}}, 404, "", false, {}, 1},
      {"204", {{.status = 204}}, 204, "", false, {}, 1},
      {"200 empty", {{.status = 200}}, 200, "", false, {}, 1},
      {"200 not JSON", {{.status = 200, .body = "<html>"}}, 200, "QuickBooks Online sent back something unexpected", false,
       {}, 1},
  };
  for (const auto& c : cases) {
    // Saved anew for each case, since a case with a 401 changes the stored tokens; an hour left
    // rules out a renewal for age, so a token hit can only come from a 401.
    connected();
    fake_->clearHits();
    waits_.clear();
    for (const auto& r : c.replies) fake_->queueApi(r);
    json::Value out = "untouched";
    ApiCaller api{.prov = "qbo"};
    auto got = api.call("GET", url("companyinfo/" + fake_->realm()), nullptr, &out);
    EXPECT_EQ(got.status, c.status) << c.name;
    if (std::string(c.error).empty()) {
      EXPECT_FALSE(got.error) << c.name << ": " << got.error->message();
      // More hits than queued replies means the last answer was the fake's own. "401 then 200" has
      // 2 hits for 1 reply, so out is filled; "200 empty" has 1 for 1, so out must keep its old
      // value.
      bool filled = c.status == 200 && c.apiHits > c.replies.size();
      EXPECT_EQ(out.isObject(), filled) << c.name;
      if (!filled) {
        EXPECT_EQ(out, json::Value("untouched")) << c.name;
      }
    } else {
      ASSERT_TRUE(got.error) << c.name;
      EXPECT_TRUE(got.error->message().starts_with(c.error)) << c.name << ": " << got.error->message();
      if (c.status == 422) {
        // The body is 1000 two-byte characters with blanks around them. The exact match shows that
        // it is trimmed and then cut to 400 characters, 800 bytes, so no character is split.
        EXPECT_EQ(got.error->message(), c.error);
      }
      EXPECT_EQ(isOffline(*got.error), c.offline) << c.name;
    }
    EXPECT_EQ(waits_, c.waits) << c.name;
    EXPECT_EQ(fake_->hits("/v3/").size(), c.apiHits) << c.name;
    EXPECT_EQ(tokenHits(), c.tokenHits) << c.name;
  }
}

TEST_F(Online, CallerBodyRedirectsAndUnreachable) {
  connected();
  // A body goes out as JSON with its type, the same bytes again after a renewal.
  fake_->queueApi({.status = 401});
  ApiCaller api{.prov = "qbo"};
  json::Value body = json::Value::newObject();
  body.set("DisplayName", "O'Brien & Sons");
  json::Value out;
  auto got = api.call("POST", url("customer"), &body, &out);
  ASSERT_TRUE(got) << got.error->message();
  auto hits = fake_->hits("/v3/");
  // One hit for the 401 and one after the renewal. The body must be kept for the second send, or
  // it would go out empty.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].body, hits[1].body);
  EXPECT_EQ(hits[1].headers.get("Content-Type"), "application/json");
  EXPECT_EQ(out["Customer"].memberText("DisplayName"), "O'Brien & Sons");

  // A redirect to another host name is followed without the bearer token.
  fake_->clearHits();
  fake_->queueApi({.redirectElsewhere = true});
  got = api.call("GET", url("companyinfo/" + fake_->realm()), nullptr, &out);
  ASSERT_TRUE(got) << got.error->message();
  hits = fake_->hits("/v3/");
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[1].headers.get("Host").rfind("localhost", 0), 0u) << hits[1].headers.get("Host");
  EXPECT_FALSE(hits[1].headers.has("Authorization"));

  // A server whose certificate isn't of the trusted CA is not reached.
  TempDir otherCA;
  // A second fake with a CA of its own; TESSARY_TEST_CA still names the fixture's, so this
  // certificate doesn't verify.
  FakeQbo stranger(otherCA.path());
  got = api.call("GET", stranger.base() + "/v3/company/9130/companyinfo/9130?minorversion=75", nullptr, &out);
  ASSERT_TRUE(got.error);
  EXPECT_TRUE(got.error->message().starts_with("can't reach QuickBooks Online (")) << got.error->message();
  // The connection fails in the TLS handshake, before a request is sent, so the bearer token never
  // reaches this server.
  EXPECT_TRUE(stranger.hits().empty());

  // A refused connection: one try, offline.
  std::string gone = url("companyinfo/" + fake_->realm());
  fake_->stop();
  got = api.call("GET", gone, nullptr, &out);
  // Without an HTTP answer there is no status to report, so callers have to look at the error.
  EXPECT_EQ(got.status, 0);
  ASSERT_TRUE(got.error);
  EXPECT_TRUE(isOffline(*got.error));
  EXPECT_TRUE(got.error->message().starts_with("can't reach QuickBooks Online (")) << got.error->message();
  // Unlike a 429 or 503, a failed connection isn't retried. The list was never cleared in this
  // test, so it also shows that the renewal and the redirect above didn't wait.
  EXPECT_TRUE(waits_.empty());
}

}  // namespace
}  // namespace tessary::acctsync
