/*
 * Turns a session cookie into a person and decides from that whether a request may go on. The
 * cookie's token is hashed and looked up in one in-memory map, read from its JSON file on first
 * use and written back whole when a handler changes it. Login adds an entry, lock and unlock flip
 * its flag, logout erases it, and bwGate reads it for the other API paths. Functions ending in
 * Locked need bwSessMu held by the caller. PIN checks run outside that mutex, so handlers look the
 * session up again afterwards.
 */
#include "masterkey/source/bwsession.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "masterkey/source/appstate.h"
#include "shared/attempts/attempts.h"
#include "shared/bwperm/bwperm.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"
#include "shared/web/jsonio.h"

namespace tessary::masterkey {
namespace {

// Minutes, handed to the page in the state answer. The server side of locking is the Locked flag,
// which handleLock sets.
constexpr int kIdleMin = 15;
constexpr auto kFailPause = std::chrono::milliseconds(400);
// 400 days. Applied only at a sign-in, which sweeps out older entries.
constexpr auto kMaxAge = std::chrono::hours(24 * 400);
constexpr size_t kBodyMax = 4096;

// Guards the session map and its file. Taken before bwRead's lock.
std::mutex bwSessMu;
// Keyed by bwTok of the cookie's token. No value means the file hasn't been read yet; an empty map
// means it was read and nobody is signed in.
std::optional<std::map<std::string, bwSess>> sessions;

// Wrong PINs of sign-ins and unlocks, counted per person and per client: the fifth starts a
// minute's wait and the count begins again. A person's success clears that person's and that
// client's count, never anyone else's.
attempts::Rule deskRule() {
  return {.limit = 5,
          .lockFor = [](int) -> attempts::Duration { return std::chrono::minutes(1); },
          .restartAfterLock = true};
}
// The two rules pair up with the two keys given to begin: the person first, the client second.
// Callers must keep that order.
attempts::Limiter& pinTries() {
  static attempts::Limiter lim({deskRule(), deskRule()});
  return lim;
}

// The client a desk request comes from: a relay on this computer names its own clients.
std::string clientKey(const web::Request& r) {
  // Requests without a known peer share this one count.
  if (!r.peer) return "client:";
  if (r.peer->loopback()) {
    // The header is read for loopback peers only; from elsewhere it is ignored, or a client could
    // pick a fresh count for each try.
    std::string relayed(text::trimSpace(r.headers.get("X-BW-Client")));
    // A blank name or one of 64 characters or more falls back to the peer's address. The "bw:"
    // prefix keeps relayed names apart from addresses.
    if (!relayed.empty() && relayed.size() < 64) return "bw:" + relayed;
  }
  return "client:" + r.peer->str();
}

std::string sessionsPath() { return localDir() + "/" + kSessionsFile; }

// The map is created before the file is read, so a missing or malformed file leaves it empty and
// isn't read again at each request.
void loadLocked() {
  if (sessions) return;
  sessions.emplace();
  auto bytes = store::Read(sessionsPath());
  if (!bytes) return;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return;
  for (const auto& [hash, v] : doc->object()) {
    if (!v.isObject()) continue;
    (*sessions)[hash] = {v["opId"].str(), v["name"].str(), v["created"].str(), v["locked"].asBool()};
  }
}

// Writes the map whole; a failed write leaves the old file and memory stays the truth.
void saveLocked() {
  json::Value doc = json::Value::newObject();
  for (const auto& [hash, s] : *sessions) {
    json::Value o = json::Value::newObject();
    o.set("opId", s.OpID);
    o.set("name", s.Name);
    o.set("created", s.Created);
    if (s.Locked) o.set("locked", true);
    doc.set(hash, std::move(o));
  }
  (void)store::WriteAtomic(sessionsPath(), json::encode(doc, {.indent = 1}), "sessions");
}

// "" stands for no cookie or an empty one, so an empty token is never hashed into a key that looks
// real.
std::string cookieHash(const web::Request& r) {
  auto c = r.cookie(kSessionCookie);
  if (!c || c->empty()) return "";
  return bwTok(*c);
}

// An unreadable time becomes the clock's epoch, which makes the session count as very old: the
// next sign-in sweeps it out.
TimePoint createdAt(const bwSess& s) {
  auto t = timefmt::parseRfc3339(s.Created);
  return t ? *t : TimePoint{};
}

// The session under bwSessMu, with bwStill's verdict.
std::optional<bwSess> sessionLocked(const web::Request& r) {
  std::string h = cookieHash(r);
  if (h.empty()) return std::nullopt;
  loadLocked();
  auto it = sessions->find(h);
  if (it == sessions->end()) return std::nullopt;
  // A refused session is hidden, not erased; its entry stays until a sign-in, a sign-out or
  // bwRoutes removes it.
  if (!bwStill(it->second.OpID, createdAt(it->second))) return std::nullopt;
  return it->second;
}

// The wrong try is counted before the pause, so parallel guesses can't slip in uncounted while
// this one sleeps. Call it without bwSessMu, or the pause would hold up every session lookup.
void refusePin(web::ResponseWriter& w, const attempts::Limiter::Attempt& a, std::string_view text) {
  pinTries().finish(a, attempts::Limiter::Outcome::Wrong);
  std::this_thread::sleep_for(kFailPause);
  web::jsonError(w, 403, std::string(text));
}

// At most kBodyMax bytes; a longer body is cut and so fails to parse.
json::Value smallBody(web::Request& r) {
  std::string body;
  char buf[1024];
  while (body.size() < kBodyMax) {
    auto n = r.read(buf, std::min(sizeof buf, kBodyMax - body.size()));
    if (!n || *n == 0) break;
    body.append(buf, *n);
  }
  auto v = json::parse(body);
  // Anything but an object becomes an empty one, so a bad body goes on as a blank name or PIN
  // instead of getting an answer of its own.
  return v && v->isObject() ? *v : json::Value::newObject();
}

void ok(web::ResponseWriter& w) { web::writeJson(w, 200, json::Value(json::Object{{"ok", true}})); }

void tooMany(web::ResponseWriter& w) {
  web::jsonError(w, 429, "Too many wrong PINs - try again in a minute.");
}

void setCookie(web::ResponseWriter& w, const std::string& token) {
  web::Cookie c{.name = kSessionCookie, .value = token, .path = "/", .httpOnly = true, .sameSite = "Strict"};
  // A Max-Age of zero makes the browser drop the cookie; handleLogout passes an empty token for
  // this.
  if (token.empty()) c.maxAge = 0;
  web::setCookie(w, c);
}

json::Value permJSON(const operators::PermMap& m) {
  json::Value o = json::Value::newObject();
  for (const auto& [k, p] : m) o.set(k, bwperm::toJSON({p.see, p.edit, p.del}));
  return o;
}

void handleState(web::ResponseWriter& w, web::Request& r) {
  json::Value out = json::Value::newObject();
  bool on = bwOn();
  std::optional<bwSess> s;
  {
    std::lock_guard lock(bwSessMu);
    s = sessionLocked(r);
  }
  out.set("on", on);
  out.set("signedIn", s.has_value());
  out.set("idleMin", kIdleMin);
  // Names are offered only while someone still has to sign in. People switched off are left out.
  if (on && !s) {
    std::vector<std::string> names;
    for (const auto& u : bwRead().first)
      if (!u.Off) names.push_back(u.Name);
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
      return text::simpleLower(a) < text::simpleLower(b);
    });
    json::Value list = json::Value::newArray();
    for (auto& n : names) list.push(std::move(n));
    out.set("names", std::move(list));
  }
  if (s) {
    out.set("locked", s->Locked);
    out.set("who", s->Name);
    // The mutex was released after the lookup, so the person is checked again; if refused by now,
    // the answer simply lacks the rights.
    if (auto u = bwStill(s->OpID, createdAt(*s))) {
      json::Value feat = json::Value::newObject();
      for (auto key : bwFeatureKeys()) feat.set(key, bwFeature(*u, key));
      out.set("feat", std::move(feat));
      // A person without a permission map counts as an admin, just as bwGate lets such a person
      // through.
      out.set("admin", u->Admin || !u->Perm);
      out.set("perm", u->Perm ? permJSON(*u->Perm) : json::Value());
      out.set("sections", json::Value::raw(bwperm::sectionsJSON()));
    }
  }
  web::writeJson(w, 200, out);
}

void handleLogin(web::ResponseWriter& w, web::Request& r) {
  json::Value body = smallBody(r);
  std::string name = body["name"].str();
  // Begun before the PIN is looked at: while either key is waiting, even the right PIN gets 429.
  auto attempt = pinTries().begin({bwWhoKey(name), clientKey(r)});
  if (!attempt) return tooMany(w);
  auto u = bwCheck(name, body["pin"].str());
  if (!u) return refusePin(w, *attempt, "Wrong name or PIN.");
  pinTries().finish(*attempt, attempts::Limiter::Outcome::Right);
  std::string token = crypto::randomHex(32);
  {
    std::lock_guard lock(bwSessMu);
    loadLocked();
    // Signing in again from the same browser replaces its old session, which no cookie would point
    // to any more.
    if (std::string own = cookieHash(r); !own.empty()) sessions->erase(own);
    TimePoint t = now();
    std::erase_if(*sessions, [&](const auto& kv) { return t - createdAt(kv.second) > kMaxAge; });
    (*sessions)[bwTok(token)] = {u->ID, u->Name, timefmt::formatRfc3339Nano(t, timefmt::Zone::utc()), false};
    saveLocked();
  }
  setCookie(w, token);
  web::writeJson(w, 200, json::Value(json::Object{{"ok", true}, {"who", u->Name}}));
}

// Answers ok even without a session, as there is nothing left to lock then.
void handleLock(web::ResponseWriter& w, web::Request& r) {
  {
    std::lock_guard lock(bwSessMu);
    loadLocked();
    if (auto it = sessions->find(cookieHash(r)); it != sessions->end()) {
      it->second.Locked = true;
      saveLocked();
    }
  }
  ok(w);
}

void handleUnlock(web::ResponseWriter& w, web::Request& r) {
  json::Value body = smallBody(r);
  std::optional<bwSess> s;
  {
    std::lock_guard lock(bwSessMu);
    s = sessionLocked(r);
  }
  // Without a session there is no person to count, so the first key is empty. A client that is
  // already waiting gets 429 before the 401 below.
  auto attempt = pinTries().begin({s ? "id:" + s->OpID : "", clientKey(r)});
  if (!attempt) return tooMany(w);
  if (!s) {
    pinTries().finish(*attempt, attempts::Limiter::Outcome::Neither);
    return web::jsonError(w, 401, "signin");
  }
  if (!bwCheck(s->Name, body["pin"].str())) return refusePin(w, *attempt, "Wrong PIN.");
  // A good unlock clears nothing: only a sign-in does.
  pinTries().finish(*attempt, attempts::Limiter::Outcome::Neither);
  {
    std::lock_guard lock(bwSessMu);
    // The mutex was free during the PIN check, so the session may have been signed out meanwhile;
    // then nothing is unlocked.
    if (auto it = sessions->find(cookieHash(r)); it != sessions->end()) {
      it->second.Locked = false;
      saveLocked();
    }
  }
  ok(w);
}

void handleLogout(web::ResponseWriter& w, web::Request& r) {
  {
    std::lock_guard lock(bwSessMu);
    loadLocked();
    if (std::string h = cookieHash(r); !h.empty() && sessions->erase(h) > 0) saveLocked();
  }
  setCookie(w, "");
  ok(w);
}

web::Handler postOnly(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (r.method != "POST") return web::error(w, "method not allowed", 405);
    h(w, r);
  };
}

std::string_view verb(std::string_view act) {
  if (act == "see") return "see";
  if (act == "edit") return "change";
  return "delete in";
}

std::string sectionLabel(std::string_view area) {
  for (const auto& s : bwperm::Sections())
    if (s.Key == area) return std::string(s.Label);
  return std::string(area);
}

// The perm member tells a missing right apart from the 403 of a wrong PIN.
void refuse(web::ResponseWriter& w, const std::string& message) {
  web::writeJson(w, 403, json::Value(json::Object{{"error", message}, {"perm", true}}));
}

}  // namespace

std::string bwTok(std::string_view token) { return crypto::sha256Hex(token); }

std::optional<bwSess> bwSession(const web::Request& r) {
  std::lock_guard lock(bwSessMu);
  return sessionLocked(r);
}

// The checks run in a fixed order: exempt paths or a desk that is off, then the session, its lock,
// the person, and last the right. The /api/bw/ paths must stay exempt, or nobody could sign in or
// unlock.
bool bwGate(web::ResponseWriter& w, web::Request& r) {
  const std::string& p = r.path;
  // /api/info answers the next start of the program, which carries no session.
  if (!p.starts_with("/api/") || p.starts_with("/api/bw/") || p == "/api/heartbeat" || p == "/api/quit" ||
      p == "/api/info" || !bwOn()) {
    return true;
  }
  auto s = bwSession(r);
  if (!s) return web::jsonError(w, 401, "signin"), false;
  if (s->Locked) return web::jsonError(w, 401, "locked"), false;
  auto u = bwStill(s->OpID, createdAt(*s));
  if (!u) return web::jsonError(w, 401, "signin"), false;
  auto need = bwperm::Need(r);
  if (u->Admin || !u->Perm || need.act == "any") return true;
  if (need.act == "admin") return refuse(w, "Only a Bitwell admin can do that."), false;
  operators::Perm g;
  if (auto it = u->Perm->find(need.area); it != u->Perm->end()) g = it->second;
  // Edit includes see, but nothing else is implied: a person with edit alone passes "see" and
  // "edit" and is refused "del". An act not named here is refused.
  if ((need.act == "see" && (g.see || g.edit)) || (need.act == "edit" && g.edit) ||
      (need.act == "del" && g.del)) {
    return true;
  }
  refuse(w, "You aren't allowed to " + std::string(verb(need.act)) + " " + sectionLabel(need.area) +
                ". An admin can change that in Tessary Zuriredu > Settings > Operators > Key shop.");
  return false;
}

void bwRoutes(web::Router& router) {
  {
    std::lock_guard lock(bwSessMu);
    loadLocked();
    if (!sessions->empty()) {
      sessions->clear();
      saveLocked();
    }
  }
  router.handle("/api/bw/state", handleState);
  router.handle("/api/bw/login", postOnly(handleLogin));
  router.handle("/api/bw/lock", postOnly(handleLock));
  router.handle("/api/bw/unlock", postOnly(handleUnlock));
  router.handle("/api/bw/logout", postOnly(handleLogout));
}

// The file is left alone, so the next use loads it again.
void bwSessForget() {
  std::lock_guard lock(bwSessMu);
  sessions.reset();
  pinTries().reset();
}

}  // namespace tessary::masterkey
