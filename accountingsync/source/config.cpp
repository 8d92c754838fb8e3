/*
 * Keeps the program's settings in one JSON file and hands out the connection to the chosen ledger.
 * One member table drives both reading and writing, so a setting has to be in it to survive a
 * save. Changes go through a read, change and save under the settings lock, while loadConfig lays
 * values on top that are meant for use and not for storing. Adapters and the pass hook are
 * registered at run time under a second lock, and openAcct picks the adapter by provider code.
 */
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
#include "shared/json/members.h"
#include "shared/platform/fileio.h"
#include "shared/store/keptfile.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;

// Held across a whole read, change and save of the settings file, so that two threads can't undo
// each other's changes.
std::mutex gCfgMu;
// Guards gOpeners and gPassHook, and is apart from the settings lock.
std::mutex gOpenMu;
std::map<std::string, AcctOpener> gOpeners;
PassHook gPassHook;

const json::Members<QbRef>& refMembers() {
  static const json::Members<QbRef> list{json::textMember("listID", &QbRef::listID),
                                         json::textMember("fullName", &QbRef::fullName)};
  return list;
}

QbRef refOf(const json::Value& v) {
  QbRef r;
  (void)json::readMembers(v, r, refMembers());
  return r;
}

void writeRef(json::Writer& w, const QbRef& r) { json::writeMembers(w, r, refMembers()); }

bool readToken(const json::Value& v, std::string& out) {
  if (!v.isString()) return false;
  out = v.str();
  return true;
}
void writeToken(json::Writer& w, const std::string& t) { w.value(t); }

bool readRef(const json::Value& v, QbRef& out) {
  if (!v.isObject()) return false;
  out = refOf(v);
  return true;
}

bool readRefs(const json::Value& v, std::vector<QbRef>& out) {
  if (!v.isArray()) return false;
  for (const auto& e : v.array()) {
    // An entry that isn't an object is passed over; the rest of the list is still read.
    if (e.isObject()) out.push_back(refOf(e));
  }
  return true;
}
void writeRefs(json::Writer& w, const std::vector<QbRef>& list) {
  w.beginArray();
  for (const auto& r : list) writeRef(w, r);
  w.endArray();
}

// The settings file, in the order it is written.
const json::Members<Config>& configMembers() {
  using C = Config;
  using json::Emit;
  // Members marked Emit::Always are written even when empty. A key missing from this table is
  // neither read nor written, so it would be gone after the next save.
  static const json::Members<C> list{
      json::textMember("dataDir", &C::dataDir, Emit::Always),
      json::textMember("passHash", &C::passHash),
      json::textMember("salt", &C::salt),
      json::textMember("passKdf", &C::passKdf),
      json::textMember("ownerID", &C::ownerID, Emit::Always),
      json::textMember("fileID", &C::fileID, Emit::Always),
      json::textMember("provider", &C::provider),
      json::keyedMember("tokens", &C::tokens, readToken, writeToken),
      json::keyedMember("deposit", &C::deposit, readRef, writeRef),
      json::keyedMember("depositChoices", &C::depositChoices, readRefs, writeRefs),
      json::textMember("sage50Company", &C::sage50Company),
      json::textMember("qbFile", &C::qbFile),
  };
  return list;
}

// Anything but an object gives the default settings, with no error to the caller.
Config decode(const json::Value& v) {
  Config c;
  if (!v.isObject()) return c;
  (void)json::readMembers(v, c, configMembers());
  return c;
}

// Stricter than parsing: valid JSON such as a bare array also counts as damaged and is kept aside.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  return v && v->isObject();
}

}  // namespace

std::mutex& configLock() { return gCfgMu; }

std::string cfgFile() { return (fs::path(homeDir()) / (std::string(kName) + ".json")).string(); }

std::shared_ptr<const Config> storedConfig() {
  static auto* kept = new store::KeptFile<Config>(4);  // used until the process ends
  return kept->get(cfgFile(), [](const std::string& bytes) {
    auto v = json::parse(bytes);
    return v ? decode(*v) : Config{};
  });
}

// A failed derivation gives an empty string, never a partial hash.
std::string hashPass(std::string_view password, std::string_view salt) {
  auto key = crypto::pbkdf2(password, salt, 210000, 32);
  return key ? codec::hexEncode(*key) : std::string();
}

std::string qbDir(const Config& c) { return c.dataDir.empty() ? "" : exchange::folderOf(c.dataDir); }

std::string guid() {
  // 16 random bytes make 32 hex digits; the cuts at 8, 12, 16 and 20 leave 12 for the last group.
  std::string h = codec::hexEncode(crypto::randomBytes(16));
  for (auto& ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20) + "}";
}

std::string encodeConfig(const Config& c) {
  json::Writer w({.indent = 2, .escapeHtml = false});
  json::writeMembers(w, c, configMembers());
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
  // Set over whatever the older file held. The save right after makes the next read find the new
  // file, so the takeover isn't repeated.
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
    // The two ids are made as a pair: if either is missing, both are replaced. They are saved
    // before the lock is released, so another thread reads the same ones.
    if (c.ownerID.empty() || c.fileID.empty()) {
      c.ownerID = guid();
      c.fileID = guid();
      (void)saveConfigLocked(c);
    }
  }
  // From here on only the returned copy changes. The stored provider code and dataDir stay as they
  // are, and updateConfig, which reads the stored form, doesn't write these values back.
  if (!knownProvider(c.provider)) c.provider.clear();
  if (std::string managed = deskframe::managedDir(); !managed.empty()) c.dataDir = managed;
  return c;
}

// The change runs with the settings lock held, so it must not call loadConfig or updateConfig: the
// mutex isn't recursive and the thread would wait for itself.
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
    // The new list replaces the provider's earlier choices entirely, even when it is empty. The
    // provider is the one stored at the moment of the save.
    list.push_back({id.str(), a.memberText("fullName")});
  }
  (void)updateConfig([&](Config& c) { c.depositChoices[c.provider] = list; });
}

void setAcctOpener(const std::string& code, AcctOpener open) {
  std::lock_guard lock(gOpenMu);
  gOpeners[code] = std::move(open);
}

Result<std::unique_ptr<Acct>> openAcct(const Config& c) {
  // QuickBooks Desktop is turned away here even though it is a known code, as it has no adapter to
  // open.
  if (c.provider.empty() || c.provider == "qbd" || !knownProvider(c.provider)) {
    return failMsg("no accounting program is picked");
  }
  // The opener is copied under the lock and called after its release, so a slow connection doesn't
  // hold up registration or passHook.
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
