#include "field/source/applock.h"

#include <map>
#include <mutex>

#include "field/source/config.h"
#include "field/source/front.h"
#include "field/source/rp.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kLockChoices[] = {10, 60, 300, 900, 1800, 3600};
constexpr size_t kMaxLockId = 64;

// Lock order: cfgMu before this one; nothing takes cfgMu while holding it.
std::mutex& unlMu() {
  static std::mutex mu;
  return mu;
}
std::map<std::string, TimePoint>& active() {
  static std::map<std::string, TimePoint> m;
  return m;
}
std::map<std::string, std::string>& done() {
  static std::map<std::string, std::string> m;
  return m;
}

json::Value readBody(web::Request& r) {
  r.limitBody(4096);
  auto body = r.readAll();
  if (!body) return json::Value::newObject();
  auto v = json::parse(*body);
  return v && v->isObject() ? *v : json::Value::newObject();
}

std::string textMember(const json::Value& v, std::string_view name) {
  const json::Value& m = v[name];
  return m.isString() ? m.str() : "";
}

json::Value errorBody(std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  return e;
}

int64_t effective(int64_t stored) {
  for (int64_t ok : kLockChoices) {
    if (stored == ok) return ok;
  }
  return 60;
}

}  // namespace

int64_t lockSecs() {
  std::lock_guard held(cfgMu());
  return effective(cfg().lockSecs);
}

bool bioAllowed() {
  std::lock_guard held(cfgMu());
  return !cfg().noBio;
}

std::string sessionKey(const web::Request& r) {
  auto token = r.cookie(kSessionCookie);
  return token && !token->empty() ? tokenKey(*token) : "";
}

bool isUnlocked(const web::Request& r) {
  std::string key = sessionKey(r);
  if (key.empty()) return false;
  auto limit = std::chrono::seconds(lockSecs() + 300);
  TimePoint t = now();
  std::lock_guard held(unlMu());
  auto it = active().find(key);
  if (it == active().end()) return false;
  if (t - it->second > limit) {
    active().erase(it);
    return false;
  }
  it->second = t;
  return true;
}

void setUnlocked(const std::string& key) {
  if (key.empty()) return;
  TimePoint t = now();
  std::lock_guard held(unlMu());
  active()[key] = t;
}

void setLocked(const std::string& key) {
  std::lock_guard held(unlMu());
  active().erase(key);
}

void unlockedFor(const std::string& key, const std::string& lockId) {
  if (key.empty() || lockId.size() > kMaxLockId) return;
  std::lock_guard held(unlMu());
  if (lockId.empty()) {
    done().erase(key);
  } else {
    done()[key] = lockId;
  }
}

void lockAll() {
  std::lock_guard held(unlMu());
  active().clear();
  done().clear();
}

json::Value lockInfo(const web::Request& r) {
  json::Value lock = json::Value::newObject();
  lock.set("secs", lockSecs());
  lock.set("bio", bioAllowed() && rpOK(r));
  if (std::string key = sessionKey(r); !key.empty()) {
    std::string rp = rpID(r);
    std::lock_guard held(cfgMu());
    if (auto it = cfg().sessions.find(key); it != cfg().sessions.end()) {
      json::Value ids = json::Value::newArray();
      for (const Passkey& k : it->second.keys) {
        if (k.rp == rp) ids.push(k.id);
      }
      lock.set("keys", ids);
    }
  }
  return lock;
}

void handleLock(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  std::string id = textMember(readBody(r), "id");
  if (std::string key = sessionKey(r); !key.empty()) {
    std::lock_guard held(unlMu());
    auto it = done().find(key);
    // A lock sent before the unlock that already answered it must not lock again.
    bool late = !id.empty() && it != done().end() && it->second == id;
    if (!late) active().erase(key);
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

void handleUnlock(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  auto session = sessionOf(r);
  if (!session) return jsonOut(w, 401, errorBody("signin"));
  auto attempt = beginPin(rateIP(r), session->tech);
  if (!attempt) return jsonOut(w, 429, errorBody(tooManyText(attempt.error())));
  json::Value body = readBody(r);
  std::string pin = textMember(body, "pin"), lockId = textMember(body, "lockId");
  std::string salt, hash;
  {
    std::lock_guard held(cfgMu());
    if (const std::string* key = findTechLocked(cfg(), session->tech)) {
      salt = cfg().techs.at(*key).salt;
      hash = cfg().techs.at(*key).hash;
    }
  }
  if (!hash.empty() && crypto::constantTimeEqual(hashPin(pin, salt), hash)) {
    pinRight(*attempt);
    std::string key = sessionKey(r);
    unlockedFor(key, lockId);
    setUnlocked(key);
    json::Value out = json::Value::newObject();
    out.set("ok", true);
    out.set("tech", session->tech);
    return jsonOut(w, 200, out);
  }
  pauseBeforeRefusal();
  jsonOut(w, 403, errorBody("Wrong PIN."));
}

void handleAdminLock(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  json::Value body = readBody(r);
  int64_t secs = 0;
  bool noBio = false;
  {
    std::lock_guard held(cfgMu());
    if (const json::Value& v = body["lockSecs"]; v.isNumber()) {
      if (auto n = v.asInt()) cfg().lockSecs = *n;
    }
    if (const json::Value& v = body["noBio"]; v.isBool()) cfg().noBio = v.asBool();
    auto st = saveConfigLocked();
    if (!st) return jsonOut(w, 500, errorBody(st.error().message()));
    secs = effective(cfg().lockSecs);
    noBio = cfg().noBio;
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("lockSecs", secs);
  out.set("noBio", noBio);
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
