#include "field/source/config.h"

#include <cstdio>
#include <ctime>

#include "field/source/appstate.h"
#include "field/source/folders.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/utf8.h"
#include "shared/platform/protect.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

// Secrets are sealed for this computer; older files hold them plain and are still read.
Result<std::string> seal(const std::string& plain) { return platform::sealText(plain); }

bool unseal(const std::string& stored, std::string& out) {
  auto plain = platform::openSealed(stored);
  if (!plain) return false;
  out = std::move(*plain);
  return true;
}

// Member readers: a missing member keeps the default, one of the wrong type clears ok.
struct Reader {
  const json::Value& obj;
  bool& ok;

  const json::Value* member(std::string_view key, bool (json::Value::*is)() const) const {
    const json::Value* v = obj.find(key);
    if (v == nullptr || v->isNull()) return nullptr;
    if (!(v->*is)()) {
      ok = false;
      return nullptr;
    }
    return v;
  }
  void text(std::string_view key, std::string& out) const {
    if (auto* v = member(key, &json::Value::isString)) out = v->str();
  }
  void secret(std::string_view key, std::string& out) const {
    std::string stored;
    text(key, stored);
    if (!unseal(stored, out)) {
      ok = false;
      out.clear();
    }
  }
  void flag(std::string_view key, bool& out) const {
    if (auto* v = member(key, &json::Value::isBool)) out = v->asBool();
  }
  template <class Int>
  void whole(std::string_view key, Int& out) const {
    if (auto* v = member(key, &json::Value::isNumber)) {
      auto n = v->asInt();
      if (n) {
        out = static_cast<Int>(*n);
      } else {
        ok = false;
      }
    }
  }
  const json::Value* object(std::string_view key) const { return member(key, &json::Value::isObject); }
  const json::Value* list(std::string_view key) const { return member(key, &json::Value::isArray); }
};

Passkey readPasskey(const json::Value& v, bool& ok) {
  Passkey p;
  if (!v.isObject()) {
    ok = false;
    return p;
  }
  Reader r{v, ok};
  r.text("id", p.id);
  r.text("pub", p.pub);
  r.whole("alg", p.alg);
  r.text("rp", p.rp);
  r.text("kind", p.kind);
  r.text("added", p.added);
  r.text("used", p.used);
  r.whole("count", p.count);
  return p;
}

Device readDevice(const json::Value& v, bool& ok) {
  Device d;
  if (!v.isObject()) {
    ok = false;
    return d;
  }
  Reader r{v, ok};
  r.text("tech", d.tech);
  r.text("name", d.name);
  r.text("created", d.created);
  r.text("lastSeen", d.lastSeen);
  if (auto* keys = r.list("keys")) {
    for (const auto& k : keys->array()) d.keys.push_back(readPasskey(k, ok));
  }
  return d;
}

TechAuth readTech(const json::Value& v, bool& ok) {
  TechAuth t;
  if (!v.isObject()) {
    ok = false;
    return t;
  }
  Reader r{v, ok};
  r.text("salt", t.salt);
  r.secret("hash", t.hash);
  r.flag("off", t.off);
  r.text("set", t.set);
  if (auto* feat = r.object("feat")) {
    for (const auto& [k, f] : feat->object()) {
      if (f.isBool()) {
        t.feat[k] = f.asBool();
      } else {
        ok = false;
      }
    }
  }
  r.flag("bitwell", t.bitwell);
  r.text("opId", t.opId);
  r.secret("bwHash", t.bwHash);
  if (auto* perm = r.object("bwPerm")) {
    t.bwPerm.emplace();
    for (const auto& [section, right] : perm->object()) {
      if (!right.isObject()) {
        ok = false;
        continue;
      }
      Reader rr{right, ok};
      BwRight b;
      rr.flag("see", b.see);
      rr.flag("edit", b.edit);
      rr.flag("del", b.del);
      (*t.bwPerm)[section] = b;
    }
  }
  r.flag("bwAdmin", t.bwAdmin);
  return t;
}

bool emptyObject(const json::Value& v) { return v.isNull() || (v.isObject() && v.size() == 0); }

Status writeTech(json::Writer& out, const TechAuth& t) {
  auto hash = seal(t.hash);
  if (!hash) return fail(hash.error());
  out.beginObject().member("salt", t.salt).member("hash", *hash);
  if (t.off) out.member("off", true);
  if (!t.set.empty()) out.member("set", t.set);
  if (!t.feat.empty()) {
    out.key("feat").beginObject();
    for (const auto& [k, on] : t.feat) out.member(k, on);
    out.endObject();
  }
  if (t.bitwell) out.member("bitwell", true);
  if (!t.opId.empty()) out.member("opId", t.opId);
  if (!t.bwHash.empty()) {
    auto bw = seal(t.bwHash);
    if (!bw) return fail(bw.error());
    out.member("bwHash", *bw);
  }
  if (t.bwPerm) {
    out.key("bwPerm").beginObject();
    for (const auto& [section, b] : *t.bwPerm) {
      out.key(section).beginObject();
      if (b.see) out.member("see", true);
      if (b.edit) out.member("edit", true);
      if (b.del) out.member("del", true);
      out.endObject();
    }
    out.endObject();
  }
  if (t.bwAdmin) out.member("bwAdmin", true);
  out.endObject();
  return {};
}

void writeDevice(json::Writer& out, const Device& d) {
  out.beginObject()
      .member("tech", d.tech)
      .member("name", d.name)
      .member("created", d.created)
      .member("lastSeen", d.lastSeen);
  if (!d.keys.empty()) {
    out.key("keys").beginArray();
    for (const auto& k : d.keys) {
      out.beginObject()
          .member("id", k.id)
          .member("pub", k.pub)
          .member("alg", k.alg)
          .member("rp", k.rp)
          .member("kind", k.kind)
          .member("added", k.added)
          .member("used", k.used);
      if (k.count != 0) out.member("count", k.count);
      out.endObject();
    }
    out.endArray();
  }
  out.endObject();
}

std::string compactLocalNow() {
  std::time_t t = nowSeconds();
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

Config& cfg() {
  static Config c;
  return c;
}

std::mutex& cfgMu() {
  static std::mutex mu;
  return mu;
}

mail::Settings mailCfg() {
  std::lock_guard lock(cfgMu());
  return cfg().mail.value_or(mail::Settings{});
}

std::string configFile() { return appDir() + "/field.json"; }

std::string randHex(size_t n) { return codec::hexEncode(crypto::randomBytes(n)); }

std::string hashPin(std::string_view pin, std::string_view salt) {
  auto key = crypto::pbkdf2(pin, salt, 210000, 32);
  return key ? codec::hexEncode(*key) : "";
}

Config decodeConfig(const json::Value& doc, bool& ok) {
  Config c;
  if (!doc.isObject()) {
    ok = false;
    return c;
  }
  Reader r{doc, ok};
  if (auto* techs = r.object("techs")) {
    for (const auto& [name, t] : techs->object()) c.techs[name] = readTech(t, ok);
  }
  if (auto* sessions = r.object("sessions")) {
    for (const auto& [key, d] : sessions->object()) c.sessions[key] = readDevice(d, ok);
  }
  r.whole("port", c.port);
  r.text("dataDir", c.dataDir);
  c.dataDir = std::string(text::trimSpace(c.dataDir));
  r.secret("secret", c.secret);
  r.flag("noKeyOrders", c.noKeyOrders);
  r.flag("keyOrdersNew", c.keyOrdersNew);
  r.flag("noNewCustomers", c.noNewCustomers);
  r.flag("noNewWorkOrders", c.noNewWorkOrders);
  r.flag("noAcceptPay", c.noAcceptPay);
  r.flag("noMarkPaid", c.noMarkPaid);
  r.flag("noAR", c.noAR);
  if (auto* mail = r.object("mail")) c.mail = mail::readSettings(*mail);
  r.flag("allowHttp", c.allowHttp);
  r.whole("lockSecs", c.lockSecs);
  r.flag("noBio", c.noBio);
  r.flag("claimWOs", c.claimWOs);
  r.flag("tradeWOs", c.tradeWOs);
  r.flag("accounting", c.accounting);
  if (auto* links = r.object("quoteLinks")) c.quoteLinks = *links;
  return c;
}

Result<std::string> encodeConfig(const Config& c) {
  json::Writer out({.indent = 2, .escapeHtml = true});
  out.beginObject();
  if (!c.techs.empty()) {
    out.key("techs").beginObject();
    for (const auto& [name, t] : c.techs) {
      out.key(name);
      if (auto st = writeTech(out, t); !st) return std::unexpected(st.error());
    }
    out.endObject();
  }
  if (!c.sessions.empty()) {
    out.key("sessions").beginObject();
    for (const auto& [key, d] : c.sessions) {
      out.key(key);
      writeDevice(out, d);
    }
    out.endObject();
  }
  if (c.port != 0) out.member("port", c.port);
  if (!c.dataDir.empty()) out.member("dataDir", c.dataDir);
  if (!c.secret.empty()) {
    auto s = seal(c.secret);
    if (!s) return std::unexpected(s.error());
    out.member("secret", *s);
  }
  const std::pair<const char*, bool> defaults[] = {{"noKeyOrders", c.noKeyOrders},
                                                   {"keyOrdersNew", c.keyOrdersNew},
                                                   {"noNewCustomers", c.noNewCustomers},
                                                   {"noNewWorkOrders", c.noNewWorkOrders},
                                                   {"noAcceptPay", c.noAcceptPay},
                                                   {"noMarkPaid", c.noMarkPaid},
                                                   {"noAR", c.noAR}};
  for (const auto& [key, on] : defaults) {
    if (on) out.member(key, true);
  }
  if (c.mail) {
    out.key("mail");
    if (auto st = mail::writeSettings(out, *c.mail); !st) return std::unexpected(st.error());
  }
  if (c.allowHttp) out.member("allowHttp", true);
  if (c.lockSecs != 0) out.member("lockSecs", c.lockSecs);
  if (c.noBio) out.member("noBio", true);
  if (c.claimWOs) out.member("claimWOs", true);
  if (c.tradeWOs) out.member("tradeWOs", true);
  if (c.accounting) out.member("accounting", true);
  if (!emptyObject(c.quoteLinks)) out.member("quoteLinks", c.quoteLinks);
  out.endObject();
  return out.take();
}

// Set when the file on disk didn't read whole and hasn't been kept aside yet.
bool gKeepAside = false;

Status keepAsideLocked(const std::string& path) {
  if (!gKeepAside) return {};
  std::string kept = path + ".bad-" + compactLocalNow();
  if (auto st = store::Rename(path, kept); !st && !st.error().is(ErrNotFound)) {
    webguard::logCrash("field.json could not be read whole and could not be kept aside (" +
                       st.error().message() + "); it is not written over");
    return fail(Error::wrap("the unreadable settings file couldn't be kept aside", st.error()));
  }
  webguard::logCrash("field.json could not be read whole; kept as " + kept + " before it is written anew");
  gKeepAside = false;
  return {};
}

Status saveConfigLocked() {
  std::string path = configFile();
  // The unreadable original is never written over: it moves aside first, or nothing is saved.
  if (auto st = keepAsideLocked(path); !st) return st;
  auto text = encodeConfig(cfg());
  if (!text) return fail(text.error());
  return store::WriteAtomic(path, *text, kWriterTag);
}

void loadConfig() {
  std::lock_guard lock(cfgMu());
  cfg() = Config{};
  bool ok = true;
  auto text = store::Read(configFile());
  if (text) {
    auto doc = json::parse(*text);
    if (doc) {
      cfg() = decodeConfig(*doc, ok);
    } else {
      ok = false;
    }
  } else if (!text.error().is(ErrNotFound)) {
    ok = false;
  }
  // Loaded as far as it decodes; the original is kept aside and the record written at once, so
  // a secret that did decode survives the next start.
  gKeepAside = !ok;
  bool save = !ok;
  if (cfg().secret.empty()) {
    cfg().secret = randHex(32);
    save = true;
  }
  if (save) {
    if (auto st = saveConfigLocked(); !st)
      webguard::logCrash("field.json could not be saved: " + st.error().message());
  }
}

}  // namespace tessary::field
