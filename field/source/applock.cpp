/*
 * Connects a phone's session cookie to its unlock state and answers the lock, unlock and lock
 * settings requests. The key derived from the cookie finds both the session in the config and its
 * unlock entry. Config access goes through cfgMu, held for short scopes so that PIN hashing and
 * replies happen outside it.
 */
#include "field/source/applock.h"

#include <mutex>

#include "field/source/config.h"
#include "field/source/requestguard.h"
#include "field/source/passkeyhost.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kLockChoices[] = {10, 60, 300, 900, 1800, 3600};

json::Value readBody(web::Request& r) { return bodyObject(r, 4096); }

json::Value errorBody(std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  return e;
}

// A stored 300 is used as it is, while 120 or 0 is not in the list and gives 60.
int64_t effective(int64_t stored) {
  for (int64_t ok : kLockChoices) {
    if (stored == ok) return ok;
  }
  return 60;
}

}  // namespace

// Takes cfgMu itself, so code already holding it calls effective directly, as handleAdminLock
// does.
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
  // With a lock time of 60 the session stays unlocked for up to 360 idle seconds.
  return stillUnlocked(key, std::chrono::seconds(lockSecs() + 300));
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
        // Passkeys made under another rp are left out. A known session without a match gets an
        // empty list, while an unknown one gets no "keys" at all.
        if (k.rp == rp) ids.push(k.id);
      }
      lock.set("keys", ids);
    }
  }
  return lock;
}

void handleLock(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  std::string id = (readBody(r)).memberText("id");
  // Without a session there is nothing to lock, and the answer is still ok.
  if (std::string key = sessionKey(r); !key.empty()) lockUnlessAnswered(key, id);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

void handleUnlock(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  auto session = sessionOf(r);
  if (!session) return jsonOut(w, 401, errorBody("signin"));
  // Claimed before the body is read, so a caller over the limit costs no PIN hashing.
  auto attempt = beginPin(rateIP(r), session->tech);
  if (!attempt) return jsonOut(w, 429, errorBody(tooManyText(attempt.error())));
  json::Value body = readBody(r);
  std::string pin = body.memberText("pin"), lockId = body.memberText("lockId");
  std::string salt, hash;
  {
    std::lock_guard held(cfgMu());
    if (const std::string* key = findTechLocked(cfg(), session->tech)) {
      salt = cfg().techs.at(*key).salt;
      hash = cfg().techs.at(*key).hash;
    }
  }
  // The hash stays empty when the technician is no longer in the config; testing that first makes
  // it end as a wrong PIN.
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
    // A field that is missing or of the wrong type leaves its setting unchanged.
    if (const json::Value& v = body["lockSecs"]; v.isNumber()) {
      if (auto n = v.asInt()) cfg().lockSecs = *n;
    }
    if (const json::Value& v = body["noBio"]; v.isBool()) cfg().noBio = v.asBool();
    auto st = saveConfigLocked();
    if (!st) return jsonOut(w, 500, errorBody(st.error().message()));
    // The reply carries the time in effect, so a sent 120 comes back as 60.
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
