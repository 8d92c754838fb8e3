/*
 * Lets a phone register a passkey for its session and later unlock the app with it. Both halves
 * take two requests: an options handler stores a challenge under the session key and a purpose,
 * and the matching handler takes it back before it checks the signed answer. The keys live in the
 * session's entry in cfg(), one per host name, and cfgMu() is held whenever they are read or
 * changed there. An unlock also counts as a PIN attempt, opened with beginPin and closed according
 * to the outcome.
 */
#include "field/source/biounlock.h"

#include <mutex>
#include <optional>

#include "field/source/applock.h"
#include "field/source/config.h"
#include "field/source/passkeyhost.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/unlocks.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/passkeys/challenges.h"
#include "shared/passkeys/passkeys.h"

namespace tessary::field {
namespace {

constexpr std::size_t kBigBody = 64 * 1024;
constexpr std::size_t kKindChars = 30;
constexpr const char* kDefaultKind = "Face ID / fingerprint";
constexpr const char* kTooLate = "That took too long - try again.";
constexpr const char* kNotOn = "Face ID / fingerprint could not be turned on: ";
constexpr const char* kNoKey =
    "Face ID / fingerprint isn't set up for this phone any more. Unlock with your PIN, then turn it on "
    "again.";

// One table for the process, made at first use. A session has one open challenge at a time: asking
// for unlock options replaces a waiting registration challenge.
passkeys::Challenges& challenges() {
  static passkeys::Challenges table;
  return table;
}

std::string b64url(std::string_view bytes) { return codec::base64Encode(bytes, codec::Base64::RawUrl); }

// The id in unpadded base64url, "" when it isn't base64.
std::string normID(std::string_view id) {
  auto raw = passkeys::b64any(id);
  return raw ? b64url(*raw) : std::string();
}

passkeys::Site siteOf(const web::Request& r) { return {r.host, rpID(r)}; }

void answer(web::ResponseWriter& w, int status, json::Value body) { jsonOut(w, status, body); }

void refuse(web::ResponseWriter& w, int status, std::string_view text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  answer(w, status, std::move(e));
}

void refuseNoKey(web::ResponseWriter& w) {
  json::Value e = json::Value::newObject();
  e.set("error", kNoKey);
  e.set("noKey", true);
  answer(w, 404, std::move(e));
}

void answerOK(web::ResponseWriter& w) {
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  answer(w, 200, std::move(out));
}

// The body as an object, its members found ignoring case; a body that doesn't decode is empty.
json::Value readMembers(web::Request& r) { return bodyObject(r, kBigBody); }

std::string member(const json::Value& body, std::string_view name) {
  return body.memberText(name, json::Value::NameCase::Ignore);
}

std::string stampNow() { return timefmt::formatRfc3339(now(), timefmt::Zone::local()); }

}  // namespace

// The switch on the office PC is tested before the address, so a request that fails both gets the
// 403. After true the answer is already written and the caller must return.
bool bioRefuse(web::ResponseWriter& w, const web::Request& r) {
  if (!bioAllowed()) {
    json::Value e = json::Value::newObject();
    e.set("error", "Face ID / fingerprint unlock is turned off on the office PC. Use your PIN.");
    e.set("bioOff", true);
    answer(w, 403, std::move(e));
    return true;
  }
  if (!rpOK(r)) {
    json::Value e = json::Value::newObject();
    e.set("error",
          "Face ID / fingerprint only works on the secure Tailscale address (or the office <pc>.local "
          "address), not on a number address. Use your PIN.");
    e.set("bioOff", true);
    answer(w, 400, std::move(e));
    return true;
  }
  return false;
}

void handleBioRegOpts(web::ResponseWriter& w, web::Request& r) {
  if (bioRefuse(w, r)) return;
  auto session = sessionOf(r);
  if (!session) return refuse(w, 401, "signin");
  std::string key = sessionKey(r), secret;
  {
    std::lock_guard held(cfgMu());
    secret = cfg().secret;
  }
  std::string challenge = challenges().newChallenge(key, passkeys::Purpose::Register);
  json::Value out = json::Value::newObject();
  out.set("challenge", b64url(challenge));
  out.set("rpId", rpID(r));
  out.set("rpName", "Tessary Rovarin");
  // A user id that stays the same for the session without showing its key: the first 16 bytes of
  // the hash, which make 22 base64url characters.
  out.set("userId", b64url(crypto::sha256(secret + "|user|" + key).substr(0, 16)));
  out.set("userName", session->tech + " - Zadev Azuz");
  out.set("displayName", session->tech);
  answer(w, 200, std::move(out));
}

void handleBioRegister(web::ResponseWriter& w, web::Request& r) {
  if (bioRefuse(w, r)) return;
  std::string key = sessionKey(r);
  json::Value body = readMembers(r);
  // Taking the challenge uses it up, so after a failed check below the phone has to ask for new
  // options.
  auto challenge = challenges().takeChallenge(key, passkeys::Purpose::Register);
  if (!challenge) return refuse(w, 400, kTooLate);
  auto made = passkeys::verifyRegistration(siteOf(r), *challenge, member(body, "clientDataJSON"),
                                           member(body, "attestationObject"));
  if (!made) return refuse(w, 400, kNotOn + made.error().message());
  // An id that is not base64 at all is not compared; an empty one decodes and never matches.
  if (auto raw = passkeys::b64any(member(body, "id")); raw && b64url(*raw) != made->id)
    return refuse(w, 400, std::string(kNotOn) + "the key doesn't match.");
  Passkey k;
  k.id = made->id;
  k.pub = made->pub;
  k.alg = made->alg;
  k.rp = rpID(r);
  // The cut counts characters and not bytes: 29 times x and one é are 30 and stay whole. Blanks
  // alone trim to nothing and get the default kind.
  k.kind = std::string(text::cutRunes(text::trimSpace(member(body, "kind")), kKindChars));
  if (k.kind.empty()) k.kind = kDefaultKind;
  k.added = stampNow();
  k.used = "0001-01-01T00:00:00Z";
  {
    std::lock_guard held(cfgMu());
    // The lock wasn't held during the verification, so the session is looked up again and may be
    // gone by now.
    auto it = cfg().sessions.find(key);
    if (it == cfg().sessions.end()) return refuse(w, 401, "signin");
    std::erase_if(it->second.keys, [&](const Passkey& old) { return old.rp == k.rp; });
    std::vector<Passkey> before = it->second.keys;
    it->second.keys.push_back(k);
    // A key that isn't on the disk would be gone at the next start: the phone must not count on it.
    if (auto st = saveConfigLocked(); !st) {
      it->second.keys = std::move(before);
      return refuse(w, 500, std::string(kNotOn) + "the settings could not be saved (" + st.error().message() + ").");
    }
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("id", k.id);
  out.set("pub", k.pub);
  out.set("alg", k.alg);
  answer(w, 200, std::move(out));
}

void handleBioOpts(web::ResponseWriter& w, web::Request& r) {
  if (!sessionOf(r)) return refuse(w, 401, "signin");
  if (bioRefuse(w, r)) return;
  std::string key = sessionKey(r), rp = rpID(r);
  json::Value allow = json::Value::newArray();
  {
    std::lock_guard held(cfgMu());
    if (auto it = cfg().sessions.find(key); it != cfg().sessions.end())
      for (const Passkey& k : it->second.keys)
        if (k.rp == rp) allow.push(k.id);
  }
  // Keys for other host names don't count here: a phone that registered on one address alone gets
  // the 404 on another.
  if (allow.array().empty()) return refuseNoKey(w);
  std::string challenge = challenges().newChallenge(key, passkeys::Purpose::SignIn);
  json::Value out = json::Value::newObject();
  out.set("challenge", b64url(challenge));
  out.set("rpId", rp);
  out.set("allow", std::move(allow));
  answer(w, 200, std::move(out));
}

void handleBioUnlock(web::ResponseWriter& w, web::Request& r) {
  auto session = sessionOf(r);
  if (!session) return refuse(w, 401, "signin");
  if (bioRefuse(w, r)) return;
  // Opened before the body is read, so a held address gets 429 without a signature check. The
  // attempt shares its limit with wrong PINs.
  auto attempt = beginPin(rateIP(r), session->tech);
  if (!attempt) return refuse(w, 429, tooManyText(attempt.error(), "Too many tries."));
  std::string key = sessionKey(r), rp = rpID(r);
  json::Value body = readMembers(r);
  auto challenge = challenges().takeChallenge(key, passkeys::Purpose::SignIn);
  if (!challenge) {
    // A late or missing challenge says nothing about the key, so the attempt is closed as neither
    // right nor wrong.
    pinNeither(*attempt);
    return refuse(w, 400, kTooLate);
  }
  std::string id = normID(member(body, "id"));
  // A copy, so that the signature is verified without holding cfgMu().
  std::optional<Passkey> stored;
  {
    std::lock_guard held(cfgMu());
    if (auto it = cfg().sessions.find(key); it != cfg().sessions.end())
      for (const Passkey& k : it->second.keys)
        if (!id.empty() && k.id == id && k.rp == rp) stored = k;
  }
  if (!stored) {
    pinNeither(*attempt);
    return refuseNoKey(w);
  }
  // The stored count goes in and the new one comes out. With 5 stored, 6 passes, 5 and 4 are
  // refused, and 0 passes.
  auto count = passkeys::verifyAssertion(siteOf(r), *challenge, {stored->pub, stored->count},
                                         member(body, "clientDataJSON"), member(body, "authenticatorData"),
                                         member(body, "signature"));
  // Neither pinRight nor pinNeither is called here, so the attempt keeps counting against the
  // address; after five such failures the next try gets the 429.
  if (!count)
    return refuse(w, 403, "Face ID / fingerprint didn't match (" + count.error().message() + "). Use your PIN.");
  pinRight(*attempt);
  {
    // The session or the key may have gone while the lock was free, so both are searched for
    // again.
    std::lock_guard held(cfgMu());
    if (auto it = cfg().sessions.find(key); it != cfg().sessions.end()) {
      for (Passkey& k : it->second.keys) {
        if (k.id != id) continue;
        k.used = stampNow();
        k.count = *count;
      }
      (void)saveConfigLocked();
    }
  }
  // Remembers the phone's lock id, so that a lock request with the same id that arrives late no
  // longer locks the session.
  unlockedFor(key, member(body, "lockId"));
  setUnlocked(key);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("tech", session->tech);
  answer(w, 200, std::move(out));
}

// Doesn't call bioRefuse, so a key can be removed even while passkeys are turned off. It also
// answers ok when there was no key for this host name.
void handleBioRemove(web::ResponseWriter& w, web::Request& r) {
  std::string key = sessionKey(r), rp = rpID(r);
  std::lock_guard held(cfgMu());
  if (auto it = cfg().sessions.find(key); it != cfg().sessions.end())
    std::erase_if(it->second.keys, [&](const Passkey& k) { return k.rp == rp; });
  (void)saveConfigLocked();
  answerOK(w);
}

}  // namespace tessary::field
