/*
 * Gives the portal program its ports, folders, settings, log, JSON answers and start-up
 * registration. localDir is the folder the rest leans on: settings.json and portal.log lie in it,
 * and dataDir searches the folders beside it. JSON errors pass through jsonOut, and JSON files
 * through writeAtomic, which makes the parent folder first. The log file and the service flag are
 * process-wide: until openLog has succeeded, lines go to standard error, and runningAsService
 * answers false until serviceSetup has run.
 */
#include "portal/source/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/deskframe/folders.h"
#include "shared/platform/folders.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/pg/managed.h"
#include "shared/web/port.h"

namespace tessary::portal {
namespace {

bool gAsService = false;
std::mutex gLogMu;
int gLogFd = -1;

std::string trimBlanks(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// Gives /a for /a/b.json, and an empty string for a path without a slash.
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

// A missing or undecodable file gives an empty map, and members that aren't text are left out.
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

// The map becomes the whole file, so a caller changing one setting must pass the others along too.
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
  // A failed open leaves the earlier target in use.
  if (fd >= 0) gLogFd = fd;
}

void logLine(std::string_view text) {
  auto c = timefmt::civil(tessary::now(), timefmt::Zone::local());
  std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", c.year, c.month, c.day, c.hour,
                                 c.minute, c.second, text);
  // The line is built beforehand and written in one call under the lock, so lines of different
  // threads don't mix.
  std::lock_guard lock(gLogMu);
  int fd = gLogFd >= 0 ? gLogFd : 2;
  (void)!::write(fd, line.data(), line.size());
}

std::string dataDir() {
  // A managed store's folder wins over anything in the settings files.
  if (auto [dir, managed] = store::pg::ManagedDataDir(); managed) return dir;
  std::string base = parentOf(localDir());
  // The first settings file with a non-blank dataDir decides. A missing file, broken JSON or a
  // blank value only moves the search on to the next name.
  for (const char* name :
       {kName, kOldName, "TessaryZuriredu", "VezodevUzizavud", "TessaryBitwell", "WendlesMasterkeying"}) {
    auto b = store::Read(base + "/" + name + "/settings.json");
    if (!b) continue;
    auto v = json::parse(*b);
    if (!v || !v->isObject()) continue;
    const json::Value& d = (*v)["dataDir"];
    if (d.isString()) {
      std::string t = trimBlanks(d.str());
      if (!t.empty()) return t;
    }
  }
  return deskframe::appFolder(base, "TessaryBitwell", "WendlesMasterkeying");
}

bool reachable(const std::string& path) {
  if (path.empty()) return false;
  auto st = store::Stat(path);
  return st && st->isDir;
}

void jsonOut(web::ResponseWriter& w, int status, const json::Value& v) {
  w.header().set("Content-Type", "application/json; charset=utf-8");
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(status);
  // Escaping keeps text inside the answer from being read as HTML markup.
  std::string body = json::encode(v, {.escapeHtml = true});
  body += '\n';
  (void)w.write(body);
}

void jsonError(web::ResponseWriter& w, int status, std::string_view text) {
  auto v = json::Value::newObject();
  v.set("error", text);
  jsonOut(w, status, v);
}

std::string str(const json::Value* map, std::string_view key) {
  if (map == nullptr || !map->isObject()) return "";
  const json::Value& v = (*map)[key];
  return v.isString() ? v.str() : "";
}

std::string clip(std::string_view text, size_t n) {
  std::string s(text);
  // Control characters become blanks before the trimming, so those at the ends disappear too; line
  // breaks inside the text stay.
  for (auto& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = ' ';
  }
  s = trimBlanks(s);
  // Cut after n characters: count the bytes that start a UTF-8 character.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted, so the cut never splits
    // one. With n = 2, "é€a" is cut at byte 5, after the two bytes of é and the three of €.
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

// Compares piece by piece as numbers, so 1.9 is older than 1.10, which a text comparison would get
// wrong. The shorter version is filled up with zeros: 1.2 and 1.2.0 are equal, and neither is
// older.
bool verOlder(std::string_view a, std::string_view b) {
  auto pieces = [](std::string_view s) {
    std::vector<long long> out;
    size_t start = 0;
    while (true) {
      auto dot = s.find('.', start);
      std::string_view p =
          s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      long long n = 0;
      // Fewer than 18 digits always fit a long long, so stoll can't overflow. An empty, longer or
      // non-numeric piece counts as 0.
      bool okNum = !p.empty() && p.size() < 18;
      for (char c : p) {
        if (c < '0' || c > '9') okNum = false;
      }
      if (okNum) n = std::stoll(std::string(p));
      out.push_back(n);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    return out;
  };
  auto pa = pieces(a), pb = pieces(b);
  size_t n = std::max(pa.size(), pb.size());
  pa.resize(n, 0);
  pb.resize(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i];
  }
  return false;
}

const platform::RunSpec& runSpec() {
  // Built on the first call and kept until the program ends, so the reference stays valid.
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
Status setAutostart(bool on) {
  // Turning it off always answers ok; only turning it on hands the platform's status to the
  // caller.
  if (!on) {
    (void)platform::setAutostart(runSpec(), false);
    return ok();
  }
  return platform::setAutostart(runSpec(), true);
}

}  // namespace tessary::portal
