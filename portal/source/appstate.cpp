/*
 * Works out the portal's folders, ports and settings, and gives the program its log, request
 * decoding and atomic file writes. The portal's own settings and log live in localDir(), while
 * dataDir() searches the settings files of several folders at each call. Saves run from writeJSON
 * through writeAtomic to the store. Until openLog() and serviceSetup() have run, log lines go to
 * stderr and runningAsService() is false.
 */
#include "portal/source/appstate.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/deskframe/folders.h"
#include "shared/platform/folders.h"
#include "shared/store/files.h"
#include "shared/store/keptfile.h"
#include "shared/store/ops.h"
#include "shared/store/pg/managed.h"
#include "shared/web/port.h"

namespace tessary::portal {
namespace {

bool gAsService = false;
// Guards gLogFd and also covers the write, so lines from different threads don't mix.
std::mutex gLogMu;
int gLogFd = -1;

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int publicPort() { return web::port(kPublicPort); }
int setupPort() { return web::port(kSetupPort); }
std::string setupURL() { return "http://127.0.0.1:" + std::to_string(setupPort()) + "/"; }

std::string appDataBase() { return deskframe::appDataBase(); }

std::string localDir() { return deskframe::appFolder(appDataBase(), kName, kOldName); }

std::map<std::string, std::string> localSettings() {
  std::map<std::string, std::string> out;
  auto b = store::Read(localDir() + "/settings.json");
  if (!b) return out;
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return out;
  for (const auto& [k, val] : v->object()) {
    if (val.isString()) out[k] = val.str();
  }
  return out;
}

// The map becomes the whole file, so a setting left out of it is lost. localSettings() keeps only
// strings, so loading and saving again drops members of other types.
Status saveLocalSettings(const std::map<std::string, std::string>& s) {
  auto v = json::Value::newObject();
  for (const auto& [k, val] : s) v.set(k, val);
  (void)platform::makeOwnerDirs(localDir());
  return writeJSON(localDir() + "/settings.json", v);
}

void openLog() {
  std::string dir = localDir();
  (void)platform::makeOwnerDirs(dir);
  int fd = ::open((dir + "/portal.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::lock_guard lock(gLogMu);
  // A failed open keeps the descriptor in use before, or stderr when there was none.
  if (fd >= 0) gLogFd = fd;
}

void logLine(std::string_view text) {
  auto c = timefmt::civil(tessary::now(), timefmt::Zone::local());
  std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", c.year, c.month, c.day, c.hour,
                                 c.minute, c.second, text);
  std::lock_guard lock(gLogMu);
  int fd = gLogFd >= 0 ? gLogFd : 2;
  (void)!::write(fd, line.data(), line.size());
}

std::string dataDir() {
  if (auto [dir, managed] = store::pg::ManagedDataDir(); managed) return dir;
  // The folder localDir() is in, without its look at which of the two names is there.
  std::string base = appDataBase();
  // Asked on every request: each settings file's folder is kept while the file is unchanged.
  static auto* kept = new store::KeptFile<std::string>;  // used until the process ends
  // The first folder with a usable setting wins, so the order is the priority: the portal's own
  // two names come before the others. Broken JSON, a missing or non-text dataDir and a blank one
  // all yield an empty string and pass the search on.
  for (const char* name :
       {kName, kOldName, "TessaryZuriredu", "VezodevUzizavud", "TessaryBitwell", "WendlesMasterkeying"}) {
    auto folder = kept->get(base + "/" + name + "/settings.json", [](std::string_view bytes) {
      auto v = json::parse(bytes);
      if (!v || !v->isObject() || !(*v)["dataDir"].isString()) return std::string();
      return std::string(text::trimAscii((*v)["dataDir"].str()));
    });
    if (folder && !folder->empty()) return *folder;
  }
  return deskframe::appFolder(base, "TessaryBitwell", "WendlesMasterkeying");
}

bool reachable(const std::string& path) {
  if (path.empty()) return false;
  auto st = store::Stat(path);
  return st && st->isDir;
}

std::optional<json::Value> bodyObject(const Result<std::string>& body) {
  if (!body) return std::nullopt;
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// When this returns false, the members before the bad one have already been written, so the
// outputs are a mix of new and old.
bool readTexts(const json::Value& obj, std::initializer_list<std::pair<const char*, std::string*>> members) {
  for (auto [member, into] : members) {
    auto got = json::optString(obj, member);
    if (!got) return false;
    *into = got->value_or("");
  }
  return true;
}

bool readPhotoIDs(const json::Value& obj, std::vector<std::string>& out) {
  const json::Value* ph = json::findCI(obj, "photos");
  // A null list counts as missing. Ids are appended to out without clearing it, and those before a
  // bad element stay there when false is returned.
  if (ph == nullptr || ph->isNull()) return true;
  if (!ph->isArray()) return false;
  for (const auto& p : ph->array()) {
    if (!p.isString()) return false;
    out.push_back(p.str());
  }
  return true;
}

std::string clip(std::string_view text, size_t n) {
  std::string s(text);
  for (auto& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = ' ';
  }
  // Trimmed after the replacement, so control characters at the ends go too, but before the cut:
  // clip("ab cd", 3) gives "ab " with its blank.
  s = text::trimAscii(s);
  // Cut after n characters: count the bytes that start a UTF-8 character.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character. For "abéd" and n = 3, the lead bytes of a,
    // b and é are counted and the cut falls at d, byte 4, so é stays whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

Status writeAtomic(const std::string& path, std::string_view bytes) {
  (void)store::MkdirAll(parentOf(path));
  return store::WriteAtomic(path, bytes, kTag);
}

Status writeJSON(const std::string& path, const json::Value& v) {
  return writeAtomic(path, json::encode(v, {.indent = 1}));
}

const platform::RunSpec& runSpec() {
  static const platform::RunSpec spec{
      .name = kName,
      .oldName = kOldName,
      .arg = "-quiet",
      .enabledByContains = true,
  };
  return spec;
}

const platform::ServiceSpec& serviceSpec() {
  static const platform::ServiceSpec spec{
      .name = kName,
      .display = "Tessary Customer Portal",
      .desc = "The customers' app: their key systems, requests, quotes, invoices and messages.",
      .exeName = kName,
      .folders = {{kName, kOldName}},
      .kill = {kName, kOldName},
      // The desktop copy must not start at sign-in beside the service.
      .before = [] { (void)platform::setAutostart(runSpec(), false); },
      .managed = [] { return store::pg::ManagedDataDir().second; },
  };
  return spec;
}

void serviceSetup(const std::vector<std::string>& args) { gAsService = platform::serviceSetup(args); }
bool runningAsService() { return gAsService; }
bool autostartEnabled() { return platform::autostartEnabled(runSpec()); }
// Turning it off reports success whatever the platform answers; turning it on passes a failure
// back.
Status setAutostart(bool on) {
  if (!on) {
    (void)platform::setAutostart(runSpec(), false);
    return ok();
  }
  return platform::setAutostart(runSpec(), true);
}

}  // namespace tessary::portal
