#include "accountingsync/source/oauth.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "accountingsync/source/config.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/httpx.h"
#include "accountingsync/source/keys.h"
#include "accountingsync/source/ledger.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/secret.h"
#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"

namespace tessary::acctsync {
namespace {

constexpr std::size_t kTokenAnswerCap = 1u << 20;
constexpr auto kPendingLife = std::chrono::minutes(30);
constexpr auto kRenewBefore = std::chrono::seconds(120);

struct PendingAuth {
  std::string prov, verifier;
  TimePoint at;
};
std::mutex authMu;
std::map<std::string, PendingAuth> pending;

std::mutex tokMu;

std::mutex gSettingsMu;
std::map<std::string, std::string> gTokenURL;
std::map<std::string, TenantPick> gPickers;

const std::map<std::string, std::string, std::less<>>& defaultBases() {
  static const std::map<std::string, std::string, std::less<>> m = {
      {"qbo.auth", "https://appcenter.intuit.com"},
      {"qbo.token", "https://oauth.platform.intuit.com"},
      {"qbo.api", "https://quickbooks.api.intuit.com"},
      {"qbo.sandbox", "https://sandbox-quickbooks.api.intuit.com"},
      {"xero.auth", "https://login.xero.com"},
      {"xero.token", "https://identity.xero.com"},
      {"xero.api", "https://api.xero.com"},
      {"sageacct.auth", "https://www.sageone.com"},
      {"sageacct.token", "https://oauth.accounting.sage.com"},
      {"sageacct.api", "https://api.accounting.sage.com"},
  };
  return m;
}

std::string rfc(TimePoint t) {
  if (t == TimePoint{}) return "0001-01-01T00:00:00Z";
  return timefmt::formatRfc3339(t, timefmt::Zone::utc());
}
TimePoint fromRfc(std::string_view s) {
  auto t = timefmt::parseRfc3339(s);
  if (!t || s.starts_with("0001-")) return TimePoint{};
  return *t;
}

// Form encoding: letters, digits and -._~ as they are, a blank as "+", every other byte %XX.
std::string formEncode(const FormFields& f) {
  std::string s;
  for (const auto& [k, v] : f) {
    if (!s.empty()) s += '&';
    s += text::queryEscape(k) + "=" + text::queryEscape(v);
  }
  return s;
}

// A lifetime in whole seconds, given as a number or as text holding one; nullopt otherwise.
std::optional<std::int64_t> seconds(const json::Value& v) {
  if (v.isNumber()) {
    if (auto n = v.asInt()) return *n;
    return std::nullopt;
  }
  if (v.isString()) {
    if (auto n = text::parseInt64(text::trimAscii(v.str()))) return *n;
  }
  return std::nullopt;
}

std::string statusLine(int status) {
  static const std::map<int, std::string> reasons = {
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {409, "Conflict"}, {410, "Gone"}, {415, "Unsupported Media Type"},
      {422, "Unprocessable Entity"}, {429, "Too Many Requests"}};
  auto it = reasons.find(status);
  return std::to_string(status) + (it == reasons.end() ? "" : " " + it->second);
}

}  // namespace

json::Value toJson(const TokenSet& t) {
  json::Value v = json::Value::newObject();
  v.set("access", t.Access);
  v.set("refresh", t.Refresh);
  v.set("expiry", rfc(t.Expiry));
  v.set("refreshUntil", rfc(t.RefreshUntil));
  if (!t.Realm.empty()) v.set("realm", t.Realm);
  if (!t.Tenant.empty()) v.set("tenant", t.Tenant);
  if (!t.TenantName.empty()) v.set("tenantName", t.TenantName);
  if (t.Sandbox) v.set("sandbox", true);
  v.set("connected", rfc(t.Connected));
  return v;
}

std::optional<TokenSet> tokenSetFrom(const json::Value& v) {
  if (!v.isObject()) return std::nullopt;
  TokenSet t;
  t.Access = v.memberText("access");
  t.Refresh = v.memberText("refresh");
  t.Expiry = fromRfc(v.memberText("expiry"));
  t.RefreshUntil = fromRfc(v.memberText("refreshUntil"));
  t.Realm = v.memberText("realm");
  t.Tenant = v.memberText("tenant");
  t.TenantName = v.memberText("tenantName");
  t.Sandbox = v.memberBool("sandbox");
  t.Connected = fromRfc(v.memberText("connected"));
  return t;
}

std::string baseAddr(std::string_view which) {
  // Only a loopback https address stands in: the test fake, never another host.
  if (const char* t = std::getenv("TESSARY_LEDGER_TEST"); t && std::string_view(t).starts_with("https://127.")) {
    return t;
  }
  auto it = defaultBases().find(which);
  return it == defaultBases().end() ? "" : it->second;
}

void setTokenURLOverride(const std::string& prov, const std::string& url) {
  std::lock_guard lock(gSettingsMu);
  if (url.empty()) {
    gTokenURL.erase(prov);
  } else {
    gTokenURL[prov] = url;
  }
}

void setTenantPicker(const std::string& prov, TenantPick pick) {
  std::lock_guard lock(gSettingsMu);
  gPickers[prov] = std::move(pick);
}

Result<OAuthCfg> oauthConf(std::string_view prov) {
  AppKeys keys = loadKeys();
  const OAuthKeys* k = keys.of(prov);
  if (!k) return failMsg(provName(prov) + " doesn't connect this way");
  if (std::string missing = keysMissing(prov); !missing.empty()) return failMsg(missing);
  OAuthCfg c;
  c.prov = std::string(prov);
  c.clientID = k->clientId;
  c.secret = k->clientSecret;
  c.redirect = redirectAddress(prov);
  std::string p(prov);
  if (prov == "qbo") {
    c.authURL = baseAddr("qbo.auth") + "/connect/oauth2";
    c.tokenURL = baseAddr("qbo.token") + "/oauth2/v1/tokens/bearer";
    c.scope = "com.intuit.quickbooks.accounting";
    c.basicAuth = true;
  } else if (prov == "xero") {
    c.authURL = baseAddr("xero.auth") + "/identity/connect/authorize";
    c.tokenURL = baseAddr("xero.token") + "/connect/token";
    c.scope = "offline_access accounting.contacts accounting.settings accounting.invoices accounting.payments";
    c.pkce = c.secret.empty();
    c.basicAuth = !c.secret.empty();
  } else {
    c.authURL = baseAddr("sageacct.auth") + "/oauth2/auth/central";
    c.tokenURL = baseAddr("sageacct.token") + "/token";
    c.scope = "full_access";
    c.extra["filter"] = {"apiv3.1"};
  }
  std::lock_guard lock(gSettingsMu);
  if (auto it = gTokenURL.find(p); it != gTokenURL.end()) c.tokenURL = it->second;
  return c;
}

std::string randHex(std::size_t n) { return crypto::randomHex(n); }

Result<TokenSet> exchange(const OAuthCfg& cfg, FormFields form, const std::string& verifier) {
  std::string name = provName(cfg.prov);
  if (!verifier.empty()) form.emplace_back("code_verifier", verifier);
  if (!cfg.basicAuth) {
    form.emplace_back("client_id", cfg.clientID);
    if (!cfg.secret.empty()) form.emplace_back("client_secret", cfg.secret);
  }
  web::Client::Request req;
  req.method = "POST";
  req.url = cfg.tokenURL;
  req.timeout = kHttpLimit;
  req.maxResponseBytes = kTokenAnswerCap;
  req.followRedirects = true;
  req.headers.set("Content-Type", "application/x-www-form-urlencoded");
  req.headers.set("Accept", "application/json");
  if (cfg.basicAuth) req.headers.set("Authorization", "Basic " + codec::base64Encode(cfg.clientID + ":" + cfg.secret));
  req.body = formEncode(form);
  auto got = httpc().send(req);
  if (!got) return fail(ErrOffline, "can't reach " + name + " (" + got.error().message() + ")");
  json::Value a = json::parse(got->body).value_or(json::Value::newObject());
  if (got->status >= 500) {
    return fail(ErrOffline, name + " is having trouble (" + std::to_string(got->status) + ") - trying again later");
  }
  std::string access = a.memberText("access_token");
  if (got->status == 200 && !access.empty()) {
    TimePoint t = now();
    TokenSet s;
    s.Access = access;
    s.Refresh = a.memberText("refresh_token");
    auto life = seconds(a["expires_in"]);
    s.Expiry = t + std::chrono::seconds(life && *life >= 1 ? *life : 1800);
    auto x = seconds(a["x_refresh_token_expires_in"]);
    auto r = seconds(a["refresh_token_expires_in"]);
    if (x && *x > 0) {
      s.RefreshUntil = t + std::chrono::seconds(*x);
    } else if (r && *r > 0) {
      s.RefreshUntil = t + std::chrono::seconds(*r);
    }
    return s;
  }
  std::string why;
  for (std::string c : {a.memberText("error_description"), a.memberText("error"), got->body, statusLine(got->status)}) {
    if (!text::trimAscii(c).empty()) {
      why = std::string(text::trimAscii(c));
      break;
    }
  }
  return failMsg(cutChars(why, 300));
}

Status saveTokens(const std::string& prov, const TokenSet& t) {
  auto sealed = protect(json::encode(toJson(t)));
  if (!sealed) return fail(sealed.error());
  return updateConfig([&](Config& c) { c.tokens[prov] = *sealed; });
}

namespace {
std::optional<TokenSet> tokensOf(const Config& c, const std::string& prov) {
  auto it = c.tokens.find(prov);
  if (it == c.tokens.end() || it->second.empty()) return std::nullopt;
  auto plain = unprotect(it->second);
  if (!plain) return std::nullopt;
  auto v = json::parse(*plain);
  if (!v) return std::nullopt;
  return tokenSetFrom(*v);
}
}  // namespace

std::optional<TokenSet> loadTokenSet(const std::string& prov) { return tokensOf(loadConfig(), prov); }

namespace {
// prov's token set as the settings file holds it now, for a caller holding tokMu. Unsealing reads
// the key file and decrypts, and every request of a pass asks: the set is kept with the decoded
// file it came from and unsealed again only once the file changed.
std::optional<TokenSet> keptTokenSet(const std::string& prov) {
  static std::shared_ptr<const Config> from;
  static std::map<std::string, TokenSet> sets;
  auto cfg = storedConfig();
  if (!cfg) return loadTokenSet(prov);
  if (cfg != from) {
    from = cfg;
    sets.clear();
  }
  if (auto it = sets.find(prov); it != sets.end()) return it->second;
  auto t = tokensOf(*cfg, prov);
  if (t) sets[prov] = *t;  // a set that couldn't be unsealed is tried again next time
  return t;
}
}  // namespace

std::optional<Tokens> loadTokens(const Config& c, std::string_view code) {
  auto t = tokensOf(c, std::string(code));
  if (!t) return std::nullopt;
  return Tokens{t->TenantName, t->Realm, rfc(t->Connected)};
}

Result<TokenSet> freshToken(const std::string& prov) {
  std::lock_guard lock(tokMu);
  std::string name = provName(prov);
  auto t = keptTokenSet(prov);
  if (!t || (t->Access.empty() && t->Refresh.empty())) {
    return fail(ErrOffline, "not connected to " + name + " yet - click Connect on the Tessary_Accounting_Sync page");
  }
  if (t->Expiry - now() > kRenewBefore) return *t;
  auto cfg = oauthConf(prov);
  if (!cfg) return fail(ErrOffline, cfg.error().message());
  auto fresh = exchange(*cfg, {{"grant_type", "refresh_token"}, {"refresh_token", t->Refresh}}, "");
  if (!fresh) {
    if (isOffline(fresh.error())) return fail(fresh.error());
    return fail(ErrOffline, "the connection to " + name + " has ended (" + fresh.error().message() +
                                ") - click Connect again on the Tessary_Accounting_Sync page");
  }
  t->Access = fresh->Access;
  t->Expiry = fresh->Expiry;
  if (!fresh->Refresh.empty()) t->Refresh = fresh->Refresh;
  if (fresh->RefreshUntil != TimePoint{}) t->RefreshUntil = fresh->RefreshUntil;
  if (auto st = saveTokens(prov, *t); !st) return fail(st.error());
  return *t;
}

void expireToken(const std::string& prov) {
  std::lock_guard lock(tokMu);
  auto t = keptTokenSet(prov);
  if (!t) return;
  t->Expiry = TimePoint{};
  (void)saveTokens(prov, *t);
}

void handleOAuthStart(web::ResponseWriter& w, web::Request& r) {
  std::string prov = r.query("p");
  auto cfg = oauthConf(prov);
  if (!cfg) {
    back(w, cfg.error().message());
    return;
  }
  std::string state = randHex(16);
  std::map<std::string, std::string> params = {{"response_type", "code"}, {"client_id", cfg->clientID},
                                               {"redirect_uri", cfg->redirect}, {"scope", cfg->scope},
                                               {"state", state}};
  FormFields extra;
  for (const auto& [k, vs] : cfg->extra) {
    for (const auto& v : vs) extra.emplace_back(k, v);
  }
  std::string verifier;
  if (cfg->pkce) {
    verifier = randHex(32);
    params["code_challenge"] = codec::base64Encode(crypto::sha256(verifier), codec::Base64::RawUrl);
    params["code_challenge_method"] = "S256";
  }
  {
    std::lock_guard lock(authMu);
    TimePoint t = now();
    std::erase_if(pending, [&](const auto& e) { return t - e.second.at > kPendingLife; });
    pending[state] = {prov, verifier, t};
  }
  FormFields all(params.begin(), params.end());
  all.insert(all.end(), extra.begin(), extra.end());
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  w.header().set("Location", cfg->authURL + "?" + formEncode(all));
  w.writeHeader(303);
}

void handleOAuthCallback(web::ResponseWriter& w, web::Request& r) {
  std::optional<PendingAuth> p;
  {
    std::lock_guard lock(authMu);
    if (auto it = pending.find(r.query("state")); it != pending.end()) {
      p = it->second;
      pending.erase(it);
    }
  }
  if (!p) {
    back(w, "That connection attempt has expired or didn't start here - click Connect again.");
    return;
  }
  std::string name = provName(p->prov);
  if (std::string err = r.query("error"); !err.empty()) {
    std::string why = r.query("error_description");
    if (text::trimAscii(why).empty()) why = err;
    std::replace(why.begin(), why.end(), '_', ' ');
    back(w, name + " didn't connect (" + why + ").");
    return;
  }
  auto cfg = oauthConf(p->prov);
  if (!cfg) {
    back(w, cfg.error().message());
    return;
  }
  auto t = exchange(*cfg, {{"grant_type", "authorization_code"}, {"code", r.query("code")}, {"redirect_uri", cfg->redirect}},
                    p->verifier);
  if (!t) {
    back(w, "Couldn't finish connecting to " + name + ": " + t.error().message());
    return;
  }
  t->Connected = now();
  if (p->prov == "qbo") {
    t->Realm = r.query("realmId");
    t->Sandbox = loadKeys().qbo.sandbox;
    if (t->Realm.empty()) {
      back(w, "QuickBooks Online didn't say which company was connected - click Connect again.");
      return;
    }
  } else {
    // The look-up asks the provider with the new token, so the set is saved first.
    if (auto st = saveTokens(p->prov, *t); !st) {
      back(w, "Connected, but the connection couldn't be saved: " + st.error().message());
      return;
    }
    TenantPick pick;
    {
      std::lock_guard lock(gSettingsMu);
      if (auto it = gPickers.find(p->prov); it != gPickers.end()) pick = it->second;
    }
    Status st = pick ? pick(*t)
                     : Status(failMsg("not connected to " + name + " yet - click Connect on the Tessary_Accounting_Sync page"));
    if (!st) {
      back(w, std::string(p->prov == "xero" ? "Connected to Xero, but couldn't read the organisation: "
                                            : "Connected to Sage Accounting, but couldn't read the business: ") +
                  st.error().message());
      return;
    }
  }
  if (auto st = saveTokens(p->prov, *t); !st) {
    back(w, "Connected, but the connection couldn't be saved: " + st.error().message());
    return;
  }
  logf("connected to " + name + " " + (t->TenantName.empty() ? t->Realm : t->TenantName));
  passWake(true);
  back(w, "Connected to " + name + (t->TenantName.empty() ? "" : " - " + t->TenantName) + ". The lists are being read now.");
}

}  // namespace tessary::acctsync
