#include "field/source/msmail.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "field/source/config.h"
#include "field/source/requestguard.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/web/client.h"
#include "shared/web/response.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSmtpScope = "https://outlook.office.com/SMTP.Send";
constexpr const char* kNotSignedIn =
    "Not signed in to Microsoft yet - on the Setup page (Email for invoices) click Sign in with Microsoft.";
constexpr const char* kRanOut = "The code ran out of time - click Sign in with Microsoft again.";
constexpr const char* kDeclined = "The sign-in was declined on the Microsoft page.";
constexpr auto kFlowLife = 15min;
constexpr auto kTokenMargin = 120s;

std::mutex& seamsMu() {
  static std::mutex mu;
  return mu;
}
MsSeams& seams() {
  static MsSeams s = [] {
    MsSeams d;
    // The identity platform's address is a setting like every outside service's, so a test of
    // the program as a process can point it at a fake on this computer.
    if (const char* a = std::getenv("TESSARY_MS_AUTHORITY"); a != nullptr && *a != '\0') d.authority = a;
    return d;
  }();
  return s;
}
MsSeams currentSeams() {
  std::lock_guard lock(seamsMu());
  return seams();
}

void pause(std::chrono::seconds d) {
  auto s = currentSeams();
  if (s.sleep) {
    s.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

// The token cache (msTok).
struct TokenCache {
  std::string tok, key;
  TimePoint exp;
};
std::mutex& msTokMu() {
  static std::mutex mu;
  return mu;
}
TokenCache& msTok() {
  static TokenCache c;
  return c;
}

// The current device-code sign-in (msFlow), under its own lock.
struct Flow {
  std::string state, code, uri, err, account;
  TimePoint exp;
  uint64_t gen = 0;
};
std::mutex& flowMu() {
  static std::mutex mu;
  return mu;
}
Flow& flow() {
  static Flow f;
  return f;
}

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string tenantOr(std::string_view t) {
  std::string s = trimmed(t);
  return s.empty() ? "organizations" : s;
}

// Percent-encodes every byte but the unreserved ones (a path segment or a form value).
std::string escape(std::string_view s, bool form) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ' && form) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The host name of an address, without the port.
std::string hostOf(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (host.starts_with("[")) return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.rfind(':'));
}

int64_t intOf(const json::Value& v, std::string_view key) {
  const json::Value& m = v[key];
  if (!m.isNumber()) return 0;
  if (auto n = m.asInt()) return *n;
  if (auto d = m.asDouble()) return static_cast<int64_t>(*d);
  return 0;
}

// The settings made by a sign-in when there are none yet.
mail::Settings& mailOrDefaultsLocked() {
  if (!cfg().mail) cfg().mail = mail::Settings{.host = kMsSmtpHost, .port = 587};
  return *cfg().mail;
}

// A failed settings write inside these steps is still reported (in the crash log), never
// silently dropped; the values in memory stay.
void saveReported(const char* what) {
  if (auto st = saveConfigLocked(); !st)
    webguard::logCrash(std::string("field.json could not be saved after ") + what + ": " +
                       st.error().message());
}

void cacheToken(const std::string& client, const std::string& refresh, const MsTokenResp& t) {
  TokenCache& c = msTok();
  c.tok = t.access_token;
  c.key = client + "|" + refresh;
  c.exp = now() + std::chrono::seconds(t.expires_in);
}

// Sets the flow's end, only while gen is still the flow's generation.
void endFlow(uint64_t gen, const std::string& state, const std::string& err,
             const std::string& account = "") {
  std::lock_guard lock(flowMu());
  Flow& f = flow();
  if (f.gen != gen) return;
  f.state = state;
  f.err = err;
  if (state == "done") {
    f.account = account;
    f.code.clear();
  }
}

json::Value errorBody(std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  return e;
}

}  // namespace

void setMsSeams(MsSeams s) {
  std::lock_guard lock(seamsMu());
  seams() = std::move(s);
}

Result<MsTokenResp> msPost(const std::string& tenant, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& form) {
  MsSeams s = currentSeams();
  web::Client::Request req;
  req.method = "POST";
  req.url = s.authority + "/" + escape(tenant, false) + "/oauth2/v2.0/" + path;
  req.headers.set("Content-Type", "application/x-www-form-urlencoded");
  req.headers.set("Accept", "application/json");
  for (size_t i = 0; i < form.size(); ++i)
    req.body += (i ? "&" : "") + escape(form[i].first, true) + "=" + escape(form[i].second, true);
  req.timeout = 30s;
  req.maxResponseBytes = 1 << 20;
  req.caFile = s.caFile;
  static const web::Client client;
  auto resp = client.send(req);
  if (!resp)
    return failMsg("This PC couldn't reach Microsoft's sign-in (" + hostOf(s.authority) +
                   ") - check that it's online. (" + resp.error().message() + ")");
  MsTokenResp t;
  if (auto doc = json::parse(resp->body); doc && doc->isObject()) {
    t.access_token = doc->memberText("access_token");
    t.refresh_token = doc->memberText("refresh_token");
    t.expires_in = intOf(*doc, "expires_in");
    t.id_token = doc->memberText("id_token");
    t.error = doc->memberText("error");
    t.error_description = doc->memberText("error_description");
    t.user_code = doc->memberText("user_code");
    t.device_code = doc->memberText("device_code");
    t.verification_uri = doc->memberText("verification_uri");
    t.interval = intOf(*doc, "interval");
  }
  if (resp->status >= 400 && t.error.empty()) {
    t.error = std::to_string(resp->status);
    if (const char* reason = web::statusText(resp->status); *reason != '\0')
      t.error += std::string(" ") + reason;
  }
  return t;
}

std::string msFriendly(const MsTokenResp& t) {
  std::string desc = t.error_description;
  if (size_t cut = desc.find("\r\n"); cut != std::string::npos) desc = desc.substr(0, cut);
  std::string match = lower(t.error + " " + desc);
  auto holds = [&](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      if (match.find(w) != std::string::npos) return true;
    }
    return false;
  };
  std::string lead;
  if (holds({"aadsts7000218", "client_assertion", "client_secret"})) {
    lead =
        "In the app registration, turn on Authentication > Allow public client flows (Yes), Save, then sign "
        "in "
        "again. (";
  } else if (holds({"aadsts700016", "aadsts90002", "unauthorized_client"})) {
    lead =
        "Microsoft doesn't know that Application (client) ID in this organization - check the client ID and "
        "directory (tenant) ID. (";
  } else if (holds({"aadsts65001", "consent"})) {
    lead =
        "The SMTP.Send permission needs to be allowed: in the app registration, API permissions > Grant "
        "admin "
        "consent, then sign in again. (";
  } else if (t.error == "invalid_grant" || holds({"aadsts700082", "aadsts50173"})) {
    lead =
        "The Microsoft sign-in on this PC has expired or the password was changed - on the Setup page click "
        "Sign in with Microsoft again. (";
  } else {
    return "Microsoft sign-in failed: " + trimmed(t.error + " " + desc);
  }
  return lead + desc + ")";
}

std::string idTokenAccount(std::string_view idt) {
  size_t dot = idt.find('.');
  if (dot == std::string_view::npos) return "";
  std::string_view payload = idt.substr(dot + 1);
  payload = payload.substr(0, payload.find('.'));
  while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
  auto bytes = codec::base64Decode(payload, codec::Base64::RawUrl);
  if (!bytes) return "";
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return "";
  for (const char* claim : {"email", "preferred_username", "upn"}) {
    std::string v = doc->memberText(claim);
    if (v.find('@') != std::string::npos) return lower(trimmed(v));
  }
  return "";
}

void dropMsToken() {
  std::lock_guard lock(msTokMu());
  msTok() = TokenCache{};
}

Result<std::string> msAccessToken(const mail::Settings& ms) {
  if (trimmed(ms.msRefresh).empty() || trimmed(ms.msClient).empty()) return failMsg(kNotSignedIn);
  // Held across the request, so only one refresh runs at a time.
  std::lock_guard tokLock(msTokMu());
  std::string key = ms.msClient + "|" + ms.msRefresh;
  if (msTok().key == key && msTok().exp - now() > kTokenMargin) return msTok().tok;
  auto t = msPost(tenantOr(ms.msTenant), "token",
                  {{"client_id", ms.msClient},
                   {"grant_type", "refresh_token"},
                   {"refresh_token", ms.msRefresh},
                   {"scope", std::string(kSmtpScope) + " offline_access"}});
  if (!t) return std::unexpected(t.error());
  if (t->access_token.empty()) return failMsg(msFriendly(*t));
  std::string newest = ms.msRefresh;
  if (!t->refresh_token.empty() && t->refresh_token != ms.msRefresh) {
    std::lock_guard cfgLock(cfgMu());
    // A sign-in made meanwhile is never overwritten.
    if (cfg().mail && cfg().mail->msRefresh == ms.msRefresh) {
      cfg().mail->msRefresh = t->refresh_token;
      cfg().mail->msRenewed = timefmt::formatRfc3339(now(), timefmt::Zone::local());
      saveReported("a Microsoft refresh");
    }
    newest = t->refresh_token;
  }
  cacheToken(ms.msClient, newest, *t);
  return t->access_token;
}

json::Value msFlowStatus() {
  std::lock_guard lock(flowMu());
  Flow& f = flow();
  if (f.state == "waiting" && now() >= f.exp) {
    f.state = "error";
    f.err = kRanOut;
  }
  json::Value out = json::Value::newObject();
  out.set("state", f.state);
  out.set("code", f.code);
  out.set("uri", f.uri);
  out.set("error", f.err);
  out.set("account", f.account);
  return out;
}

void msPoll(uint64_t gen, const std::string& tenant, const std::string& client, const std::string& device,
            int64_t iv) {
  for (;;) {
    pause(std::chrono::seconds(iv));
    {
      std::lock_guard lock(flowMu());
      const Flow& f = flow();
      if (f.gen != gen || f.state != "waiting" || now() >= f.exp) return;
    }
    auto t = msPost(tenant, "token",
                    {{"client_id", client},
                     {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                     {"device_code", device}});
    if (!t || t->error == "authorization_pending") continue;
    if (t->error == "slow_down") {
      iv += 5;
      continue;
    }
    if (t->error == "expired_token") return endFlow(gen, "error", kRanOut);
    if (t->error == "authorization_declined") return endFlow(gen, "error", kDeclined);
    if (!t->access_token.empty() && !t->refresh_token.empty()) {
      std::string account = idTokenAccount(t->id_token);
      std::string saveFailed;
      {
        std::lock_guard lock(cfgMu());
        mail::Settings& m = mailOrDefaultsLocked();
        m.auth = "ms";
        m.msClient = client;
        m.msRefresh = t->refresh_token;
        m.msAccount = account;
        m.msRenewed = timefmt::formatRfc3339(now(), timefmt::Zone::local());
        m.msErr.clear();
        if (m.user.empty()) m.user = account;
        if (auto st = saveConfigLocked(); !st) saveFailed = st.error().message();
      }
      {
        std::lock_guard lock(msTokMu());
        cacheToken(client, t->refresh_token, *t);
      }
      // The sign-in works until the program stops, but the page must say it wasn't kept.
      if (!saveFailed.empty())
        return endFlow(
            gen, "error",
            "The sign-in worked, but the settings file couldn't be saved, so it will be lost when the "
            "program restarts (" +
                saveFailed + ").");
      return endFlow(gen, "done", "", account);
    }
    return endFlow(gen, "error", msFriendly(*t));
  }
}

void handleAdminMSAuth(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET") return jsonOut(w, 200, msFlowStatus());
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  r.limitBody(4096);
  auto body = r.readAll();
  auto doc = body ? json::parse(*body) : Result<json::Value>(failMsg("too big"));
  if (!doc || !doc->isObject()) return jsonOut(w, 400, errorBody("bad request"));
  const json::Value& in = *doc;

  if (in["cancel"].asBool() || in["signOut"].asBool()) {
    {
      std::lock_guard lock(flowMu());
      Flow& f = flow();
      ++f.gen;
      f.state.clear();
      f.code.clear();
      f.err.clear();
    }
    if (in["signOut"].asBool()) {
      std::lock_guard lock(cfgMu());
      if (cfg().mail) {
        cfg().mail->msRefresh.clear();
        cfg().mail->msAccount.clear();
        cfg().mail->msErr.clear();
        if (auto st = saveConfigLocked(); !st)
          return jsonOut(w, 500, errorBody("The sign-out couldn't be saved: " + st.error().message()));
      }
    }
    return jsonOut(w, 200, msFlowStatus());
  }

  std::string client = trimmed(in.memberText("clientId"));
  std::string tenant = trimmed(in.memberText("tenant"));
  if (text::runeCount(client) < 30)
    return jsonOut(w, 400,
                   errorBody("Paste the Application (client) ID from the app registration first (looks "
                             "like 1a2b3c4d-....)."));
  {
    std::lock_guard lock(cfgMu());
    mail::Settings& m = mailOrDefaultsLocked();
    m.auth = "ms";
    m.msClient = client;
    m.msTenant = tenant;
    if (std::string user = trimmed(in.memberText("user")); !user.empty()) m.user = user;
    if (auto st = saveConfigLocked(); !st)
      return jsonOut(w, 500, errorBody("The mail settings couldn't be saved: " + st.error().message()));
  }
  auto t = msPost(
      tenantOr(tenant), "devicecode",
      {{"client_id", client}, {"scope", std::string(kSmtpScope) + " offline_access openid email profile"}});
  if (!t) return jsonOut(w, 502, errorBody(t.error().message()));
  if (t->device_code.empty()) return jsonOut(w, 400, errorBody(msFriendly(*t)));
  uint64_t gen;
  {
    std::lock_guard lock(flowMu());
    Flow& f = flow();
    gen = ++f.gen;
    f.state = "waiting";
    f.code = t->user_code;
    f.uri = t->verification_uri;
    f.err.clear();
    f.account.clear();
    f.exp = now() + kFlowLife;
  }
  int64_t iv = t->interval >= 2 ? t->interval : 5;
  std::thread(msPoll, gen, tenantOr(tenant), client, t->device_code, iv).detach();
  jsonOut(w, 200, msFlowStatus());
}

void msKeepAliveCheck() {
  mail::Settings ms = mailCfg();
  if (!ms.usesMS() || ms.msRefresh.empty()) return;
  auto renewed = timefmt::parseRfc3339(ms.msRenewed);
  if (renewed && now() - *renewed <= 24h) return;
  dropMsToken();
  auto tok = msAccessToken(ms);
  if (tok) return;
  std::lock_guard lock(cfgMu());
  if (!cfg().mail) return;
  cfg().mail->msErr = tok.error().message();
  saveReported("a failed Microsoft renewal");
}

void msKeepAlive() {
  for (;;) {
    pause(10min);
    msKeepAliveCheck();
  }
}

}  // namespace tessary::field
