#include "shared/cmd/tessarysetup/install.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/os_linux.h"
#include "shared/cmd/tessarysetup/package.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/platform/fileio.h"
#include "shared/store/pg/config.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

bool isServer() {
  auto c = store::pg::LoadConfig();
  return c && c->role == "server";
}

std::string cleanLower(const std::string& p) {
  std::string out = fs::path(p).lexically_normal().string();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

json::Value notesValue(const std::vector<std::string>& notes) {
  if (notes.empty()) return nullptr;
  json::Value v = json::Value::newArray();
  for (const auto& n : notes) v.push(n);
  return v;
}

std::string inDir(const std::string& name) { return (fs::path(installDir()) / name).string(); }

// A running process was started from the path or from a file below it.
bool inUse(const std::string& path, const std::set<std::string>& running) {
  for (const auto& exe : running) {
    if (exe == path || exe.starts_with(path + "/")) return true;
  }
  return false;
}

}  // namespace

json::Value apiPrograms() {
  const Package* pkg = payload();
  auto versions = pkg ? payloadVersions(*pkg) : std::map<std::string, std::string>{};
  Installed in = loadInstalled();
  json::Value list = json::Value::newArray();
  for (const auto& d : progDefs()) {
    json::Value row = json::Value::newObject();
    row.set("key", d.key);
    row.set("name", d.name);
    row.set("desc", d.desc);
    row.set("office", d.office);
    auto v = versions.find(d.key);
    row.set("version", v == versions.end() ? "" : v->second);
    auto i = in.programs.find(d.key);
    row.set("installed", i == in.programs.end() ? "" : i->second);
    list.push(std::move(row));
  }
  json::Value out = json::Value::newObject();
  out.set("included", pkg != nullptr);
  out.set("programs", std::move(list));
  out.set("dir", installDir());
  out.set("server", isServer());
  if (in.office.empty()) {
    out.set("picked", nullptr);
  } else {
    json::Value picked = json::Value::newObject();
    for (const auto& k : in.office) picked.set(k, true);
    out.set("picked", std::move(picked));
  }
  return out;
}

Result<json::Value> apiInstall(web::Request& r) {
  auto body = read(r);
  if (!body) return fail(body.error());
  const Package* pkg = payload();
  if (pkg == nullptr) {
    return failMsg("this copy of Tessary Setup doesn't carry the programs - use the Tessary Setup you downloaded");
  }
  bool server = isServer();
  std::vector<std::string> sent, picked;
  if (const auto* list = body->find("programs"); list != nullptr && list->isArray()) {
    for (const auto& k : list->array()) {
      if (!k.isString()) continue;
      sent.push_back(k.str());
      const ProgDef* d = progDef(k.str());
      if (d != nullptr && d->office && std::find(picked.begin(), picked.end(), d->key) == picked.end())
        picked.push_back(d->key);
    }
  }
  auto wantedKey = [&](const std::string& key) {
    if (std::find(picked.begin(), picked.end(), key) != picked.end()) return true;
    return server && (key == "rovarin" || key == "portal" || key == "bitwell");
  };
  std::vector<const ProgDef*> wanted;
  for (const auto& d : progDefs()) {
    if (wantedKey(d.key)) wanted.push_back(&d);
  }
  if (wanted.empty()) return failMsg("pick at least one program");

  std::string dir = installDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || ::chmod(dir.c_str(), 0755) != 0) {
    std::string why = ec ? ec.message() : std::string(std::strerror(errno));
    return failMsg("can't make " + dir + " (run Tessary Setup as an administrator): " + why);
  }
  auto versions = payloadVersions(*pkg);
  Installed record = loadInstalled();

  std::vector<std::string> files;
  for (const auto* d : wanted) {
    files.push_back(d->exe);
    for (const auto& extra : d->extra) {
      if (pkg->has(extra)) files.push_back(extra);
    }
  }
  for (const auto& t : toolFiles()) files.push_back(t);
  for (const auto& f : files) {
    if (auto st = extract(*pkg, f, inDir(f)); !st) return failMsg("putting " + f + " in place: " + st.error().message());
  }
  std::string setupHere = inDir(kSetupExe);
  if (cleanLower(selfPath()) != cleanLower(setupHere)) {
    if (auto bytes = platform::readWholeFile(selfPath()); bytes) (void)replaceFile(setupHere, *bytes);
  }

  std::vector<std::string> notes;
  std::map<std::string, std::string> programs;
  for (const auto* d : wanted) {
    auto v = versions.find(d->key);
    programs[d->key] = v == versions.end() ? "" : v->second;
  }
  record.programs = programs;
  if (auto s = versions.find("suite"); s != versions.end() && !s->second.empty()) record.suite = s->second;
  record.office = picked;
  record.at = timefmt::formatUtc(now());
  if (auto st = saveInstalled(record); !st) {
    // The programs are in place; only the record of them is missing, so the install goes on.
    logLine("installed.json can't be written: " + st.error().message());
    notes.push_back("The list of installed programs (installed.json) couldn't be saved: " + st.error().message());
  }

  if (auto st = installUpdaterService(setupHere); !st) {
    notes.push_back("Tessary Update (automatic updates): " + st.error().message());
  }
  for (const auto& d : progDefs()) {
    bool isPicked = std::find(picked.begin(), picked.end(), d.key) != picked.end();
    Status st = ok();
    if (isPicked) {
      st = makeShortcuts(d.name, inDir(d.exe), true);
    } else if (!d.office && wantedKey(d.key)) {
      st = makeShortcuts(d.name, inDir(d.exe), false);
    } else {
      removeShortcuts(d.name);
    }
    if (!st) notes.push_back("Shortcut for " + d.name + ": " + st.error().message());
  }
  if (server) {
    for (const auto& s : svcDefs()) {
      if (!svcExists(s.name) && s.name != "TessaryRovarin" && s.name != "TessaryCustomerPortal") continue;
      auto [message, failure] = runProgram(inDir(s.exe), s.install);
      if (!failure) notes.push_back(s.display + ": " + message);
    }
  }
  (void)makeShortcuts("Tessary Setup", setupHere, false);
  if (auto st = registerUninstall(dir, versions); !st) {
    notes.push_back("Apps & features entry: " + st.error().message());
  }
  std::string keys;
  for (const auto& k : sent) keys += (keys.empty() ? "" : " ") + k;
  logLine("installed [" + keys + "] in " + dir);
  json::Value out = apiPrograms();
  out.set("notes", notesValue(notes));
  return out;
}

std::vector<std::string> uninstall() {
  std::vector<std::string> notes;
  removeUpdaterService();
  for (const auto& s : svcDefs()) {
    if (!svcExists(s.name)) continue;
    std::string program = findProgram(s.exe);
    if (program.empty()) continue;  // without its program the service can't be taken away here
    auto [message, failure] = runProgram(program, s.remove);
    if (!failure) notes.push_back(s.display + ": " + message);
  }
  for (const auto& d : progDefs()) removeShortcuts(d.name);
  removeShortcuts("Tessary Setup");
  unregisterUninstall();

  std::string dir = installDir();
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  auto running = runningPrograms();
  for (const auto& e : entries) {
    std::string name = e.filename().string();
    if (cleanLower(name) == cleanLower(kSetupExe)) continue;
    bool gone = false;
    if (!inUse(e.string(), running)) {
      std::error_code rec;
      fs::remove_all(e, rec);
      gone = !rec;
    }
    if (!gone) {
      notes.push_back(name + " is open - it goes when the computer restarts");
      removeAtRestart(e.string());
    }
  }
  removeSelfLater(dir);
  logLine("uninstalled");
  return notes;
}

Result<json::Value> apiUninstall(web::Request& r) {
  auto body = read(r);
  if (!body || !(*body)["sure"].asBool()) return failMsg("not confirmed");
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  out.set("notes", notesValue(uninstall()));
  return out;
}

}  // namespace tessary::setup
