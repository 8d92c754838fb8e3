// Face ID / fingerprint sign-in: the passkeys file, challenges, the per-address lock-out and the
// seven /api/bio routes. The checks of what the device sends are shared code (shared/passkeys).

#include "zuriredu/source/access/passkeys.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/passkeys/passkeys.h"
#include "shared/platform/protect.h"
#include "shared/store/files.h"
#include "zuriredu/source/access/perms.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

using operators::Operator;

// Remove and clear carry a single id, so they are held to 4096 bytes.
constexpr std::size_t kSmallBody = 4096;
// Registration and sign-in carry the device's encoded answer and may use up to 65536 bytes.
constexpr std::size_t kBigBody = 64 * 1024;
// Stands for "not used yet": a new key gets it at registration, and keyJSON writes it for an empty
// time.
constexpr const char* kZeroMoment = "0001-01-01T00:00:00Z";
// Fixed for the life of a passkeys file: changing it makes every stored key stop counting.
constexpr std::string_view kTagPrefix = "tsybio|";

std::string b64url(std::string_view b) { return codec::base64Encode(b, codec::Base64::RawUrl); }

// Decodes and encodes again, so that different spellings of one id compare equal: "b25l==" and
// "b25l" both give "b25l". An id that doesn't decode gives empty text, which callers must not take
// for a match.
std::string normID(const std::string& id) {
  auto raw = passkeys::b64any(id);
  return raw ? b64url(*raw) : std::string();
}

// Trims before it cuts, so outer spaces don't use up the limit. The limit is in bytes, and a
// character that would be split is dropped whole: 29 letters and a two-byte é cut at 30 leave the
// 29 letters.
std::string cut(std::string_view s, std::size_t max) {
  return std::string(text::cutBytes(text::trimSpace(s), max));
}

// An empty device and a zero count are left out of the file; keyOf reads a missing member back as
// the same empty or zero value, so a load and save keeps the key as it was.
json::Value keyJSON(const Passkey& k) {
  json::Value v = json::Value::newObject();
  v.set("id", k.id);
  v.set("op", k.op);
  v.set("pub", k.pub);
  v.set("alg", k.alg);
  v.set("rp", k.rp);
  v.set("kind", k.kind);
  if (!k.device.empty()) v.set("device", k.device);
  v.set("pwTag", k.pwTag);
  v.set("added", k.added);
  v.set("used", k.used.empty() ? std::string(kZeroMoment) : k.used);
  if (k.count != 0) v.set("count", static_cast<std::int64_t>(k.count));
  return v;
}

// A member that is missing or of the wrong type becomes empty or 0 and doesn't stop the load. A
// key that ends up without an id stays in the list but can't sign in, as handleBioLogin skips
// empty ids.
Passkey keyOf(const json::Value& v) {
  Passkey k;
  auto s = [&](const char* name) { return v.get(name).isString() ? v.get(name).str() : std::string(); };
  k.id = s("id");
  k.op = s("op");
  k.pub = s("pub");
  k.alg = static_cast<int>(v.get("alg").asInt().value_or(0));
  k.rp = s("rp");
  k.kind = s("kind");
  k.device = s("device");
  k.pwTag = s("pwTag");
  k.added = s("added");
  k.used = s("used");
  k.count = static_cast<std::uint32_t>(v.get("count").asInt().value_or(0));
  return k;
}

// The host name a request was made on, the relying-party id.
std::string rpID(const web::Request& r) {
  std::string h = r.host;
  if (h.starts_with("[")) {
    // Takes what stands between the brackets: "[fd7a::1]:443" has its "]" at 8, so 7 characters
    // from position 1 give "fd7a::1".
    h = h.substr(1, h.find(']') == std::string::npos ? std::string::npos : h.find(']') - 1);
  } else if (auto colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
    // Cut only at a lone colon, which is a port. An IPv6 address without brackets has several and
    // stays whole, so rpOK can still see that it is a number address.
    h.resize(colon);
  }
  std::erase(h, '[');
  std::erase(h, ']');
  // Host names don't depend on case, but stored keys are compared with this text exactly.
  return text::simpleLower(h);
}

// Needs TLS and a name with a dot in it, so "localhost" and number addresses are refused even when
// the connection is secure.
bool rpOK(const web::Request& r) {
  std::string rp = rpID(r);
  return r.tls && !rp.empty() && !web::IPAddr::parse(rp) && rp.find('.') != std::string::npos;
}

// Both forms are needed: the host as it was sent, with its port, and the bare name from rpID.
passkeys::Site siteOf(const web::Request& r) { return {r.host, rpID(r)}; }

// The name goes into the messages and is the stored kind when the page sends none. An agent that
// fits neither group gets both names.
std::string bioName(const web::Request& r) {
  std::string ua = r.headers.get("User-Agent");
  for (const char* apple : {"iPhone", "iPad", "Macintosh"})
    if (ua.find(apple) != std::string::npos) return "Face ID";
  if (ua.find("Android") != std::string::npos) return "fingerprint";
  return "Face ID / fingerprint";
}

// True means the 400 answer is already written and the route must return at once. The bioOff
// member tells this refusal from the routes' other 400 answers.
bool bioRefuse(web::ResponseWriter& w, const web::Request& r) {
  if (rpOK(r)) return false;
  json::Writer out;
  out.beginObject()
      .member("error",
              "Face ID / fingerprint only works on the secure Tailscale address (or the office <pc>.local "
              "address), not on a number address. Use your password.")
      .member("bioOff", true)
      .endObject();
  jsonOutText(w, 400, out.str());
  return true;
}

std::string sessToken(const web::Request& r) { return r.cookie("wd_session").value_or(""); }

// The port is cut off because it changes from connection to connection; with it, failures from one
// device would be counted under different addresses.
std::string clientAddr(const web::Request& r) {
  if (r.peer) return r.peer->str();
  auto colon = r.remoteAddr.rfind(':');
  return colon == std::string::npos ? r.remoteAddr : r.remoteAddr.substr(0, colon);
}

// The body's members as text; a body that doesn't parse leaves them empty.
std::map<std::string, std::string> members(const std::string& bytes,
                                           std::initializer_list<const char*> names) {
  std::map<std::string, std::string> out;
  auto body = json::parse(bytes);
  for (const char* n : names) {
    std::string v;
    if (body && body->isObject())
      if (auto got = json::optString(*body, n); got && *got) v = **got;
    // Set even when nothing was found, so a route can't tell a missing member from an empty one.
    out[n] = v;
  }
  return out;
}

void methodNotAllowed(web::ResponseWriter& w) { web::error(w, "method not allowed", 405); }

void answerOK(web::ResponseWriter& w) { jsonOutText(w, 200, R"({"ok":true})"); }

// ---- routes ----

void handleBio(Access& acc, web::ResponseWriter& w, web::Request& r) {
  auto su = acc.dSessUser(r);
  if (!su) return signInRefusal(w);
  json::Writer out;
  // The list is answered on an unsuitable address too; "ok" false then says that passkeys can't be
  // used there.
  out.beginObject().member("ok", rpOK(r)).key("keys").beginArray();
  {
    // Held until the ids are written, because the pointers lead into the store's own list and
    // another request could change it.
    std::lock_guard g(acc.bio().mu());
    for (const Passkey* k : acc.bio().keysOfLocked(su->op, rpID(r))) out.value(k->id);
  }
  out.endArray().endObject();
  jsonOutText(w, 200, out.str());
}

// First half of turning a passkey on; handleRegister is the second. A method other than POST gets
// the same refusal as a missing session.
void handleRegOpts(Access& acc, web::ResponseWriter& w, web::Request& r) {
  auto su = r.method == "POST" ? acc.dSessUser(r) : nullptr;
  if (!su) return signInRefusal(w);
  if (bioRefuse(w, r)) return;
  std::string secret;
  {
    std::lock_guard g(acc.bio().mu());
    secret = acc.bio().loadLocked().secret;
  }
  // The first 16 bytes of the hash. It depends on the file's secret and the operator's id, so an
  // operator keeps the same handle as long as the secret stays the same.
  std::string handle = crypto::sha256(secret + "|op|" + su->op.id).substr(0, 16);
  // Filed under the session's token, so the answer must come from the same session. The "reg|" and
  // "login|" prefixes keep the two kinds of challenge apart.
  std::string challenge = acc.bio().challenges().newChallenge("reg|" + sessToken(r), passkeys::Purpose::Register);
  json::Writer out;
  out.beginObject()
      .member("challenge", b64url(challenge))
      .member("rpId", rpID(r))
      .member("rpName", "Tessary Zuriredu")
      .member("userId", b64url(handle))
      .member("userName", su->op.user + " - Tessary Zuriredu")
      .member("displayName", su->op.name.empty() ? su->op.user : su->op.name)
      .endObject();
  jsonOutText(w, 200, out.str());
}

void handleRegister(Access& acc, web::ResponseWriter& w, web::Request& r) {
  auto su = r.method == "POST" ? acc.dSessUser(r) : nullptr;
  if (!su) return signInRefusal(w);
  if (bioRefuse(w, r)) return;
  std::string bytes;
  // Read before the challenge is taken, so a refused body doesn't use the challenge up.
  if (!readBodyOrRefuse(w, r, kBigBody, bytes)) return;
  auto m = members(bytes, {"id", "clientDataJSON", "attestationObject", "kind", "device"});
  // Taken before the checks, so a registration that fails one of them has to start again at
  // regopts.
  auto challenge = acc.bio().challenges().takeChallenge("reg|" + sessToken(r), passkeys::Purpose::Register);
  if (!challenge) return jsonError(w, 400, "That took too long - try again.");
  std::string name = bioName(r);
  auto made =
      passkeys::verifyRegistration(siteOf(r), *challenge, m["clientDataJSON"], m["attestationObject"]);
  if (!made) return jsonError(w, 400, name + " could not be turned on: " + made.error().message());
  // The id beside the attestation must name the same key as the attestation itself; what is stored
  // is the verified one.
  if (normID(m["id"]) != made->id)
    return jsonError(w, 400, name + " could not be turned on: the key doesn't match.");
  Passkey k;
  k.id = made->id;
  k.op = su->op.id;
  k.pub = made->pub;
  k.alg = made->alg;
  k.rp = rpID(r);
  k.kind = cut(m["kind"], 30);
  // Covers both a missing kind and one that was nothing but spaces.
  if (k.kind.empty()) k.kind = name;
  k.device = cut(m["device"], 40);
  // Ties the key to the present password. After a change the tags differ and the key stops
  // counting, though it stays in the file.
  k.pwTag = pwTag(su->op);
  k.added = timefmt::formatUtc(now());
  k.used = kZeroMoment;
  std::lock_guard g(acc.bio().mu());
  BioFile& f = acc.bio().loadLocked();
  // Kept so that a failed save can put the list in memory back as it was.
  std::vector<Passkey> before = f.keys;
  // The id alone decides, so registering a device again replaces its key, and the new one goes to
  // the end of the list.
  std::erase_if(f.keys, [&](const Passkey& old) { return old.id == k.id; });
  f.keys.push_back(k);
  // A key that isn't on the disk would be gone at the next start: the device must not believe it's on.
  if (auto st = acc.bio().saveLocked(); !st) {
    f.keys = std::move(before);
    return jsonError(w, 500,
                     name + " could not be turned on: the passkeys file could not be saved (" +
                         st.error().message() + ").");
  }
  json::Writer out;
  out.beginObject().member("ok", true).member("id", k.id).endObject();
  jsonOutText(w, 200, out.str());
}

// With an id, removes that key of the signed-in operator on whatever host it was made; without
// one, all of the operator's keys for the present host. There is no address check, so keys can be
// turned off from a plain address too.
void handleRemove(Access& acc, web::ResponseWriter& w, web::Request& r) {
  auto su = r.method == "POST" ? acc.dSessUser(r) : nullptr;
  if (!su) return signInRefusal(w);
  std::string bytes;
  if (!readBodyOrRefuse(w, r, kSmallBody, bytes)) return;
  std::string id = members(bytes, {"id"})["id"];
  std::string norm = id.empty() ? "" : normID(id);
  std::string rp = rpID(r);
  std::lock_guard g(acc.bio().mu());
  BioFile& f = acc.bio().loadLocked();
  std::erase_if(f.keys, [&](const Passkey& k) {
    if (k.op != su->op.id) return false;
    // Tests the id as it was sent, not the decoded one: an id that doesn't decode must not count
    // as "no id" and remove the host's keys.
    return id.empty() ? k.rp == rp : k.id == norm;
  });
  (void)acc.bio().saveLocked();
  answerOK(w);
}

// Removes another operator's keys on every host, for someone who may edit operators. The
// permission is looked at before the body is read.
void handleClear(Access& acc, web::ResponseWriter& w, web::Request& r) {
  auto su = r.method == "POST" ? acc.dSessUser(r) : nullptr;
  if (!su) return signInRefusal(w);
  if (!operators::granted(su->op, operators::Action::Edit, "operators"))
    return permRefusal(w, needMessage(operators::Action::Edit, {"operators"}));
  std::string bytes;
  if (!readBodyOrRefuse(w, r, kSmallBody, bytes)) return;
  std::string opId = members(bytes, {"opId"})["opId"];
  std::lock_guard g(acc.bio().mu());
  BioFile& f = acc.bio().loadLocked();
  std::erase_if(f.keys, [&](const Passkey& k) { return k.op == opId; });
  (void)acc.bio().saveLocked();
  answerOK(w);
}

// Works without a session, since it comes before sign-in.
void handleOpts(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return methodNotAllowed(w);
  if (bioRefuse(w, r)) return;
  // There is no session to file the challenge under, so a random token names it and the page sends
  // it back with the answer.
  std::string token = crypto::randomHex(16);
  std::string challenge = acc.bio().challenges().newChallenge("login|" + token, passkeys::Purpose::SignIn);
  json::Writer out;
  out.beginObject()
      .member("challenge", b64url(challenge))
      .member("rpId", rpID(r))
      .member("token", token)
      .endObject();
  jsonOutText(w, 200, out.str());
}

// The order matters: the address is checked for a lock-out first, then the challenge is used up,
// the key found and the signature checked. The new counter is stored before the session starts.
void handleBioLogin(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return methodNotAllowed(w);
  if (bioRefuse(w, r)) return;
  std::string addr = clientAddr(r);
  // Outcomes are reported further down for a failed or a good signature check; a late challenge or
  // an unknown key returns without reporting one.
  auto attempt = attempts::hold(acc.bio().failures(), {addr});
  if (!attempt) return jsonError(w, 429, "Too many tries. Wait 5 minutes, or sign in with your password.");
  std::string bytes;
  if (!readBodyOrRefuse(w, r, kBigBody, bytes)) return;
  auto m = members(bytes, {"token", "id", "clientDataJSON", "authenticatorData", "signature"});
  // A missing token looks up plain "login|", under which handleOpts files nothing, so it gets the
  // same answer as a late one.
  auto challenge = acc.bio().challenges().takeChallenge("login|" + m["token"], passkeys::Purpose::SignIn);
  if (!challenge) return jsonError(w, 400, "That took too long - try again.");
  std::string id = normID(m["id"]);
  // Must stay in scope to the end of the function, because op points into it.
  auto file = acc.dOps();
  if (!file) return jsonError(w, 503, file.error().message());
  std::string rp = rpID(r), name = bioName(r);
  std::optional<Passkey> key;
  const Operator* op = nullptr;
  {
    std::lock_guard g(acc.bio().mu());
    for (const Passkey& k : acc.bio().loadLocked().keys) {
      if (id.empty() || k.id != id || k.rp != rp) continue;
      const Operator* o = operators::findByID(*file, k.op);
      // The operator must still exist, have a user name and have the password the key was made
      // under.
      if (o != nullptr && !o->user.empty() && pwTag(*o) == k.pwTag) {
        // Copied, so the signature can be checked after the lock is let go.
        key = k;
        op = o;
      }
    }
  }
  if (!key) {
    json::Writer out;
    out.beginObject()
        .member("error",
                name +
                    " sign-in isn't on for this device any more (the password was changed, or it was "
                    "turned off). Sign in with your password, then turn it on again.")
        .member("noKey", true)
        .endObject();
    return jsonOutText(w, 404, out.str());
  }
  // Looked at before the signature, so this refusal isn't reported as a wrong try.
  if (op->pwDefault)
    return jsonError(
        w, 403,
        "This sign-in still has the first-time password. Sign in on the office PC and change it first.");
  auto count = passkeys::verifyAssertion(siteOf(r), *challenge, {key->pub, key->count}, m["clientDataJSON"],
                                         m["authenticatorData"], m["signature"]);
  if (!count) {
    attempt->done(attempts::Limiter::Outcome::Wrong);
    return jsonError(w, 403,
                     name + " didn't match (" + count.error().message() + "). Sign in with your password.");
  }
  {
    std::lock_guard g(acc.bio().mu());
    // Searched again by id and host, because the list may have changed while the lock was free; a
    // key removed meanwhile is just not updated.
    for (Passkey& k : acc.bio().loadLocked().keys) {
      if (k.id != id || k.rp != rp) continue;
      k.used = timefmt::formatUtc(now());
      // The next sign-in is checked against this counter.
      k.count = *count;
    }
    (void)acc.bio().saveLocked();
  }
  attempt->done(attempts::Limiter::Outcome::Right);
  setSessionCookie(w, r, acc.sessions().start(op->id, r.tls, pwTag(*op)), false);
  answerMe(w, *op, true);
}

}  // namespace

// The first 8 bytes of the hash, as 16 hex characters. It depends on the stored password hash and
// nothing else of the operator.
std::string pwTag(const Operator& op) {
  // Asked on every signed-in request: each password hash's tag is worked out once.
  static std::mutex mu;
  static auto* tags = new std::unordered_map<std::string, std::string>;  // guarded by mu; never freed
  {
    std::lock_guard g(mu);
    if (auto it = tags->find(op.pwHash); it != tags->end()) return it->second;
  }
  std::string tag = codec::hexEncode(crypto::sha256(std::string(kTagPrefix) + op.pwHash).substr(0, 8));
  std::lock_guard g(mu);
  if (tags->size() >= 1024) tags->clear();  // replaced passwords' hashes don't pile up
  // The lock is free while the tag is worked out, so two threads may get here with one hash;
  // emplace keeps the first entry, and both tags are the same.
  tags->emplace(op.pwHash, tag);
  return tag;
}

// A missing file is a normal start with no keys. One that can't be read or parsed also gives an
// empty list, but sets unreadable_, which stops saveLocked from replacing it.
BioFile& BioStore::loadLocked() {
  if (file_) return *file_;
  file_.emplace();
  auto raw = store::Read(path_);
  if (raw) {
    auto v = json::parse(*raw);
    if (v && v->isObject()) {
      if (v->get("secret").isString()) {
        // Kept sealed for this computer; an older file's plain secret is sealed at the next save.
        const std::string& stored = v->get("secret").str();
        auto secret = platform::openSealed(stored);
        // The keys below are still loaded and can sign in, but from here on saves are refused.
        if (!secret) unreadable_ = true;
        file_->secret = secret.value_or("");
        plainSecret_ = secret && !platform::isSealed(stored);
      }
      if (v->get("keys").isArray())
        for (const auto& k : v->get("keys").array())
          if (k.isObject()) file_->keys.push_back(keyOf(k));
    } else {
      unreadable_ = true;
    }
  } else if (!raw.error().is(ErrNotFound)) {
    unreadable_ = true;
  }
  // A new secret for a file that has none or whose secret didn't open. It lives in memory until a
  // save succeeds, so with unreadable_ set it doesn't reach the disk.
  if (file_->secret.empty()) file_->secret = crypto::randomHex(16);
  return *file_;
}

Status BioStore::saveLocked() {
  // Must come first: loading is what sets unreadable_, and without it a save could write over a
  // file nobody had read.
  BioFile& f = loadLocked();
  if (unreadable_) return tessary::fail(Error::msg(path_ + " could not be read, so it is left as it is"));
  // Only the written copy is sealed; the one in memory stays plain for handleRegOpts.
  auto sealed = platform::sealText(f.secret);
  if (!sealed) return tessary::fail(Error::msg("the passkeys file's secret couldn't be protected: " + sealed.error().message()));
  json::Value doc = json::Value::newObject();
  doc.set("secret", *sealed);
  json::Value keys = json::Value::newArray();
  for (const auto& k : f.keys) keys.push(keyJSON(k));
  doc.set("keys", std::move(keys));
  auto st = store::Save(path_, json::encode(doc, {.indent = 1}), "passkeys");
  if (st) plainSecret_ = false;
  return st;
}

// Saves only when the load found a plain secret, so a file that is already sealed isn't written
// again.
Status BioStore::sealOldSecret() {
  std::lock_guard g(mu_);
  loadLocked();
  Status st = plainSecret_ ? saveLocked() : ok();
  // Forgotten again: the file is read at its first use, as it always was.
  file_.reset();
  // The flags describe the content just dropped; the next load sets them afresh.
  unreadable_ = plainSecret_ = false;
  return st;
}

// The pointers are good only while the caller holds mu and the list isn't changed. Keys made under
// an earlier password are passed over.
std::vector<const Passkey*> BioStore::keysOfLocked(const Operator& op, const std::string& host) {
  std::vector<const Passkey*> out;
  std::string tag = pwTag(op);
  for (const auto& k : loadLocked().keys)
    if (k.op == op.id && (host.empty() || k.rp == host) && k.pwTag == tag) out.push_back(&k);
  return out;
}

// Takes mu itself, so calling it with mu held would deadlock.
int BioStore::countOf(const Operator& op) {
  std::lock_guard g(mu_);
  return static_cast<int>(keysOfLocked(op, "").size());
}

// The handlers share ownership of acc, so it lives as long as the router holds them. Methods are
// not part of the table; the handlers that need POST check it themselves.
void addBioRoutes(web::Router& router, std::shared_ptr<Access> acc) {
  using Fn = void (*)(Access&, web::ResponseWriter&, web::Request&);
  const std::pair<const char*, Fn> routes[] = {
      {"/api/bio", handleBio},
      {"/api/bio/regopts", handleRegOpts},
      {"/api/bio/register", handleRegister},
      {"/api/bio/remove", handleRemove},
      {"/api/bio/clear", handleClear},
      {"/api/bio/opts", handleOpts},
      {"/api/bio/login", handleBioLogin},
  };
  for (const auto& [path, fn] : routes)
    router.handle(path, [acc, fn](web::ResponseWriter& w, web::Request& r) { fn(*acc, w, r); });
}

}  // namespace tessary::zuriredu::access
