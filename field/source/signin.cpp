/*
 * Signs technicians in by name and PIN and recognises their later requests by a cookie.
 * handleLogin asks beginPin for an attempt, compares the PIN, and on success files a Device under
 * the hash of a random token; the token itself goes only into the cookie. sessionOf hashes the
 * cookie the same way to find the Device again, and sessionTech and whoLabel build on it. Sessions
 * and technicians live in cfg() under cfgMu, the two test hooks under their own mutex.
 */
#include "field/source/signin.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "field/source/requestguard.h"
#include "field/source/unlocks.h"
#include "shared/attempts/attempts.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

// Counted from when the session was created; using it doesn't extend it.
constexpr auto kSessionLife = std::chrono::seconds(kSessionMaxAge);
// Limits how often a busy phone causes a save: lastSeen is rewritten only once it is older than
// this.
constexpr auto kSeenEvery = 10min;
constexpr size_t kBodyCap = 4096;

// Per client and technician: the 5th to 9th wrong PIN each lock it for a minute, the 10th to 14th for 5, the 15th
// to 19th for 15, every later one for an hour, until a good PIN. Over everybody: 30 in an hour.
attempts::Limiter& fails() {
  static attempts::Limiter lim({{.limit = 5,
                                 .lockFor =
                                     [](int n) -> attempts::Duration {
                                       static constexpr std::chrono::minutes kSteps[] = {1min, 5min, 15min, 60min};
                                       // n is at least 5 here, as the limit is 5. 5 to 9 give
                                       // index 0, 10 gives 1, 15 gives 2, and min holds everything
                                       // from 20 on at 3.
                                       return kSteps[std::min((n - 5) / 5, 3)];
                                     }},
                                {.limit = 30, .window = 1h, .successClears = false}});
  return lim;
}

std::mutex& hookMu() {
  static std::mutex mu;
  return mu;
}
std::function<void()>& pauseHook() {
  static std::function<void()> f;
  return f;
}
std::function<void()>& beforeHook() {
  static std::function<void()> f;
  return f;
}

std::string stamp(TimePoint t) { return timefmt::formatRfc3339(t, timefmt::Zone::local()); }

bool olderThan(const std::string& text, std::chrono::nanoseconds age, TimePoint now) {
  auto t = timefmt::parseRfc3339(text);
  // Text that doesn't parse counts as too old: a broken created ends the session, a broken
  // lastSeen is written anew.
  return !t || now - *t > age;
}

json::Value errorBody(std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  return e;
}

json::Value readBody(web::Request& r) { return bodyObject(r, kBodyCap); }

web::Cookie sessionCookie(const web::Request& r, std::string value, int64_t maxAge) {
  web::Cookie c;
  c.name = kSessionCookie;
  c.value = std::move(value);
  c.path = "/";
  c.maxAge = maxAge;
  c.httpOnly = true;
  // Follows the connection, because browsers don't keep a Secure cookie that arrives over plain
  // HTTP.
  c.secure = r.tls;
  c.sameSite = "Strict";
  return c;
}

// Call with cfgMu held. A failed save is logged and not passed on, so the request goes on with the
// state in memory.
void saveOrNote() {
  if (auto st = saveConfigLocked(); !st)
    webguard::logCrash("field.json could not be saved: " + st.error().message());
}

bool canSignIn(const TechAuth& t) { return !t.hash.empty() && !t.off; }

}  // namespace

std::string tokenKey(std::string_view token) {
  // A poll asks for its session several times over: each thread keeps the last token's key.
  // Compared in constant time, so that no answer's timing tells how much of a guess matches it.
  struct Last {
    std::string token, key;
  };
  thread_local Last last;
  // The check for an empty key covers a thread's first call: an empty token would equal the
  // initial last.token and get an empty key back.
  if (last.key.empty() || !crypto::constantTimeEqual(last.token, token))
    last = {std::string(token), crypto::sha256Hex(token)};
  return last.key;
}

std::string deviceName(std::string_view ua) {
  auto has = [&](std::string_view w) { return ua.find(w) != std::string_view::npos; };
  if (has("iPad")) return "iPad";
  if (has("iPhone")) return "iPhone";
  if (has("Android")) return has("Mobile") ? "Android phone" : "Android tablet";
  if (has("Macintosh")) return "iPad";  // iPadOS presents itself as a Mac
  if (has("Windows")) return "Windows PC";
  return "Device";
}

bool sameName(std::string_view a, std::string_view b) {
  return text::equalFold(text::trimSpace(a), text::trimSpace(b));
}

// Call with cfgMu held, and use the result only while it is: it points at the key inside the map,
// in its filed spelling.
const std::string* findTechLocked(const Config& c, std::string_view name) {
  for (const auto& [key, t] : c.techs) {
    if (sameName(key, name)) return &key;
  }
  return nullptr;
}

std::optional<Device> sessionOf(const web::Request& r) {
  auto token = r.cookie(kSessionCookie);
  if (!token || token->empty()) return std::nullopt;
  std::string key = tokenKey(*token);
  TimePoint t = now();
  std::lock_guard held(cfgMu());
  auto it = cfg().sessions.find(key);
  if (it == cfg().sessions.end()) return std::nullopt;
  Device& d = it->second;
  if (olderThan(d.created, kSessionLife, t)) return std::nullopt;
  const std::string* tech = findTechLocked(cfg(), d.tech);
  // Checked on each request, so removing a technician, clearing the PIN or turning the name off
  // ends the open sessions at once.
  if (tech == nullptr || !canSignIn(cfg().techs.at(*tech))) return std::nullopt;
  if (olderThan(d.lastSeen, kSeenEvery, t)) {
    d.lastSeen = stamp(t);
    saveOrNote();
  }
  // Returns a copy, which stays valid after the lock is released.
  return d;
}

std::string sessionTech(const web::Request& r) {
  // A name attached to the request goes before the session's, and the cookie isn't looked at then.
  if (const auto* acting = r.value<std::string>(kActingNameKey); acting && !acting->empty()) return *acting;
  auto s = sessionOf(r);
  return s ? s->tech : "";
}

std::string whoLabel(const web::Request& r) {
  auto s = sessionOf(r);
  return s ? s->tech + " (" + s->name + ")" : "Field technician";
}

bool anyTechPin() {
  std::lock_guard held(cfgMu());
  return std::ranges::any_of(cfg().techs, [](const auto& kv) { return canSignIn(kv.second); });
}

std::expected<PinAttempt, std::chrono::nanoseconds> beginPin(const std::string& client, std::string_view tech) {
  std::string who;
  {
    std::lock_guard held(cfgMu());
    const std::string* key = findTechLocked(cfg(), tech);
    // Using the filed spelling makes " anna" and "ANNA" count against the same technician; a name
    // not on file is trimmed and lowercased for the same reason.
    who = key != nullptr ? *key : text::simpleLower(text::trimSpace(tech));
  }
  // Every client has a key, the one with no address included.
  return fails().begin({"c:" + client + "\n" + who, "all"});
}

void pinRight(const PinAttempt& a) { fails().finish(a, attempts::Limiter::Outcome::Right); }

void pinNeither(const PinAttempt& a) { fails().finish(a, attempts::Limiter::Outcome::Neither); }

void resetFails() { fails().reset(); }

std::string tooManyText(std::chrono::nanoseconds wait, std::string_view lead) {
  // Whole minutes are cut off before 1 is added, so 59 seconds reads "1 min", 60 seconds "2 min",
  // and it never says 0.
  auto mins = std::chrono::duration_cast<std::chrono::minutes>(wait).count() + 1;
  return std::string(lead) + " Try again in " + std::to_string(mins) + " min.";
}

void pauseBeforeRefusal() {
  std::function<void()> f;
  {
    std::lock_guard held(hookMu());
    // Copied under the lock and run after it, so neither the hook nor the sleep holds up others
    // who need hookMu.
    f = pauseHook();
  }
  if (f) return f();
  std::this_thread::sleep_for(400ms);
}

void setRefusalPause(std::function<void()> pause) {
  std::lock_guard held(hookMu());
  pauseHook() = std::move(pause);
}

void setBeforeSignIn(std::function<void()> fn) {
  std::lock_guard held(hookMu());
  beforeHook() = std::move(fn);
}

bool postOnly(web::ResponseWriter& w, const web::Request& r) {
  if (r.method == "POST") return true;
  web::error(w, "method not allowed", 405);
  return false;
}

void handleTechs(web::ResponseWriter& w, web::Request&) {
  json::Value list = json::Value::newArray();
  {
    std::lock_guard held(cfgMu());
    // std::map keeps the names in byte order.
    for (const auto& [name, t] : cfg().techs) {
      if (canSignIn(t)) list.push(name);
    }
  }
  json::Value out = json::Value::newObject();
  out.set("techs", list);
  jsonOut(w, 200, out);
}

void handleLogin(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  std::function<void()> sync;
  {
    std::lock_guard held(hookMu());
    sync = beforeHook();
  }
  // Runs with no lock held and before any name or PIN is looked up, so changes it makes to the
  // configuration count for this sign-in.
  if (sync) sync();
  json::Value body = readBody(r);
  std::string name = body.memberText("tech"), pin = body.memberText("pin");
  // Taken before the PIN is compared. Only a match reaches pinRight; both refusals below return
  // without finishing the attempt.
  auto attempt = beginPin(rateIP(r), name);
  if (!attempt) return jsonOut(w, 429, errorBody(tooManyText(attempt.error())));

  // Copied out so that hashing the PIN and the pause before a refusal happen without cfgMu.
  std::string stored, salt, hash;
  bool usable = false;
  {
    std::lock_guard held(cfgMu());
    if (const std::string* key = findTechLocked(cfg(), name)) {
      const TechAuth& t = cfg().techs.at(*key);
      stored = *key;
      salt = t.salt;
      hash = t.hash;
      usable = canSignIn(t);
    }
  }
  if (!usable) {
    pauseBeforeRefusal();
    return jsonOut(w, 403,
                   errorBody("That name can't sign in (no PIN yet, or turned off). Ask the "
                             "office - PINs are set in Tessary Zuriredu > Settings > "
                             "Operators."));
  }
  // Compared in constant time, so the timing doesn't tell how much of the hash matched. A
  // technician without a hash was already refused above.
  if (!crypto::constantTimeEqual(hashPin(pin, salt), hash)) {
    pauseBeforeRefusal();
    return jsonOut(w, 403, errorBody("Wrong PIN."));
  }
  pinRight(*attempt);
  std::string token = randHex(32);
  std::string key = tokenKey(token);
  {
    // The unlock and the new session go in under one lock and are saved together.
    std::lock_guard held(cfgMu());
    setUnlocked(key);
    std::string t = stamp(now());
    Device d;
    // The filed spelling, not the one typed.
    d.tech = stored;
    d.name = deviceName(r.headers.get("User-Agent"));
    d.created = t;
    d.lastSeen = t;
    cfg().sessions[key] = std::move(d);
    saveOrNote();  // a failed save keeps the session in memory for the next save
  }
  web::setCookie(w, sessionCookie(r, token, kSessionMaxAge));
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("tech", stored);
  jsonOut(w, 200, out);
}

void handleLogout(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  // Without a session cookie there is nothing to remove, and the answer is still ok.
  if (auto token = r.cookie(kSessionCookie); token && !token->empty()) {
    std::string key = tokenKey(*token);
    std::lock_guard held(cfgMu());
    // Removing the entry ends the session on this side too, so a kept copy of the cookie no longer
    // works.
    cfg().sessions.erase(key);
    setLocked(key);
    saveOrNote();
  }
  // Same name and path as at sign-in, so it replaces that cookie; sessionOf treats an empty token
  // as no session.
  web::setCookie(w, sessionCookie(r, "", 0));
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
