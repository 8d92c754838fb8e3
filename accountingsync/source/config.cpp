#include "accountingsync/source/config.h"

#include <cctype>
#include <filesystem>
#include <mutex>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/ledger.h"
#include "accountingsync/source/providers.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/deskframe/datafolder.h"
#include "shared/deskframe/settingsfile.h"
#include "shared/exchange/exchange.h"
#include "shared/platform/fileio.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;

std::mutex gCfgMu;
std::mutex gOpenMu;
std::map<std::string, AcctOpener> gOpeners;
PassHook gPassHook;

std::string text(const json::Value& v, std::string_view key) {
  const json::Value& m = v[key];
  return m.isString() ? m.str() : std::string();
}

QbRef refOf(const json::Value& v) { return {text(v, "listID"), text(v, "fullName")}; }

Config decode(const json::Value& v) {
  Config c;
  if (!v.isObject()) return c;
  c.dataDir = text(v, "dataDir");
  c.passHash = text(v, "passHash");
  c.salt = text(v, "salt");
  c.passKdf = text(v, "passKdf");
  c.ownerID = text(v, "ownerID");
  c.fileID = text(v, "fileID");
  c.provider = text(v, "provider");
  if (const auto& t = v["tokens"]; t.isObject()) {
    for (const auto& [k, tv] : t.object()) {
      if (tv.isString()) c.tokens[k] = tv.str();
    }
  }
  if (const auto& d = v["deposit"]; d.isObject()) {
    for (const auto& [k, dv] : d.object()) {
      if (dv.isObject()) c.deposit[k] = refOf(dv);
    }
  }
  if (const auto& d = v["depositChoices"]; d.isObject()) {
    for (const auto& [k, list] : d.object()) {
      if (!list.isArray()) continue;
      auto& out = c.depositChoices[k];
      for (const auto& e : list.array()) {
        if (e.isObject()) out.push_back(refOf(e));
      }
    }
  }
  c.sage50Company = text(v, "sage50Company");
  c.qbFile = text(v, "qbFile");
  return c;
}

void writeRef(json::Writer& w, const QbRef& r) {
  w.beginObject();
  if (!r.listID.empty()) w.member("listID", r.listID);
  if (!r.fullName.empty()) w.member("fullName", r.fullName);
  w.endObject();
}

bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  return v && v->isObject();
}

}  // namespace

std::mutex& configLock() { return gCfgMu; }

std::string cfgFile() { return (fs::path(homeDir()) / (std::string(kName) + ".json")).string(); }

std::string hashPass(std::string_view password, std::string_view salt) {
  auto key = crypto::pbkdf2(password, salt, 210000, 32);
  return key ? codec::hexEncode(*key) : std::string();
}

std::string qbDir(const Config& c) { return c.dataDir.empty() ? "" : exchange::folderOf(c.dataDir); }

std::string guid() {
  std::string h = codec::hexEncode(crypto::randomBytes(16));
  for (auto& ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20) + "}";
}

std::string encodeConfig(const Config& c) {
  json::Writer w({.indent = 2, .escapeHtml = false});
  w.beginObject().member("dataDir", c.dataDir);
  if (!c.passHash.empty()) w.member("passHash", c.passHash);
  if (!c.salt.empty()) w.member("salt", c.salt);
  if (!c.passKdf.empty()) w.member("passKdf", c.passKdf);
  w.member("ownerID", c.ownerID).member("fileID", c.fileID);
  if (!c.provider.empty()) w.member("provider", c.provider);
  if (!c.tokens.empty()) {
    w.key("tokens").beginObject();
    for (const auto& [k, v] : c.tokens) w.member(k, v);
    w.endObject();
  }
  if (!c.deposit.empty()) {
    w.key("deposit").beginObject();
    for (const auto& [k, r] : c.deposit) {
      w.key(k);
      writeRef(w, r);
    }
    w.endObject();
  }
  if (!c.depositChoices.empty()) {
    w.key("depositChoices").beginObject();
    for (const auto& [k, list] : c.depositChoices) {
      w.key(k).beginArray();
      for (const auto& r : list) writeRef(w, r);
      w.endArray();
    }
    w.endObject();
  }
  if (!c.sage50Company.empty()) w.member("sage50Company", c.sage50Company);
  if (!c.qbFile.empty()) w.member("qbFile", c.qbFile);
  w.endObject();
  return w.take();
}

Status saveConfigLocked(const Config& c) { return platform::writeFileAtomic(cfgFile(), encodeConfig(c)); }

Config readConfigLocked() {
  std::string path = cfgFile();
  // A damaged file is moved aside before anything is written over it, so what it held stays.
  if (auto kept = deskframe::keepAsideBad(path, decodesWhole); !kept) {
    logf("the settings file can't be read and couldn't be kept aside: " + kept.error().message());
  } else if (!kept->empty()) {
    logf("the settings file couldn't be read; kept as " + *kept);
  }
  if (auto own = platform::readWholeFile(path)) {
    auto v = json::parse(*own);
    return v ? decode(*v) : Config{};
  }
  auto old = platform::readWholeFile(fs::path(exeDir()) / "WendlesBookLink.json");
  if (!old) return {};
  auto v = json::parse(*old);
  Config c = v ? decode(*v) : Config{};
  c.provider = "qbd";
  (void)saveConfigLocked(c);
  logf("settings taken over from WendlesBookLink.json");
  return c;
}

Config loadConfig() {
  Config c;
  {
    std::lock_guard lock(gCfgMu);
    c = readConfigLocked();
    if (c.ownerID.empty() || c.fileID.empty()) {
      c.ownerID = guid();
      c.fileID = guid();
      (void)saveConfigLocked(c);
    }
  }
  if (!knownProvider(c.provider)) c.provider.clear();
  if (std::string managed = deskframe::managedDir(); !managed.empty()) c.dataDir = managed;
  return c;
}

Status updateConfig(const std::function<void(Config&)>& change) {
  std::lock_guard lock(gCfgMu);
  Config c = readConfigLocked();
  change(c);
  return saveConfigLocked(c);
}

void saveDepositChoices(const std::vector<json::Value>& accounts) {
  std::vector<QbRef> list;
  for (const auto& a : accounts) {
    const json::Value& id = a["listID"];
    if (!id.isString() || id.str().empty()) continue;
    list.push_back({id.str(), text(a, "fullName")});
  }
  (void)updateConfig([&](Config& c) { c.depositChoices[c.provider] = list; });
}

void setAcctOpener(const std::string& code, AcctOpener open) {
  std::lock_guard lock(gOpenMu);
  gOpeners[code] = std::move(open);
}

Result<std::unique_ptr<Acct>> openAcct(const Config& c) {
  if (c.provider.empty() || c.provider == "qbd" || !knownProvider(c.provider)) {
    return failMsg("no accounting program is picked");
  }
  AcctOpener open;
  {
    std::lock_guard lock(gOpenMu);
    if (auto it = gOpeners.find(c.provider); it != gOpeners.end()) open = it->second;
  }
  if (!open) {
    return fail(ErrOffline, "not connected to " + provName(c.provider) + " yet - click Connect on the " + kName + " page");
  }
  return open(c);
}

void setPassHook(PassHook hook) {
  std::lock_guard lock(gOpenMu);
  gPassHook = std::move(hook);
}

PassHook passHook() {
  std::lock_guard lock(gOpenMu);
  return gPassHook;
}

}  // namespace tessary::acctsync
