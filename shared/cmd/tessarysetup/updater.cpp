/*
 * Brings the Tessary programs on a computer up to the suite its channel offers. updateOnce, called
 * by the updater's loop or the page, runs one check at a time: the shop's server first downloads
 * the release into the shop's database, then the server and the other computers alike install from
 * there. The release list is verified with the publisher's key and each file against the list
 * before it is used. The outcome goes to a status file that the page reads, while the installed
 * suite is kept in a record of its own.
 */
#include "shared/cmd/tessarysetup/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/server.h"
#include "shared/platform/fileio.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

std::mutex gUpdMu;  // one check at a time in this process
std::atomic<bool> gRunningAsUpdater{false};
// Guards gKeyForTest, which takes the place of the built-in key while it isn't empty.
std::mutex gKeyMu;
std::string gKeyForTest;
// _Exit ends the process without running destructors or exit handlers, so threads still at work
// can't hold it up. Tests put their own function here.
std::function<void(int)> gSelfExit = [](int code) { std::_Exit(code); };

// Written for a check or install that hasn't happened, so both time fields hold a timestamp in the
// JSON.
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

std::string nowText() { return timefmt::formatUtc(now()); }

std::optional<UpdStatus> decodeStatus(std::string_view text) {
  auto v = json::parse(text);
  // Any JSON object is accepted, whatever its members; only text that isn't one gives nothing.
  if (!v || !v->isObject()) return std::nullopt;
  UpdStatus s;
  s.installed = v->memberText("installed");
  s.latest = v->memberText("latest");
  s.channel = v->memberText("channel");
  s.url = v->memberText("url");
  s.checked = v->memberText("checked");
  s.applied = v->memberText("applied");
  s.error = v->memberText("error");
  s.notes = v->memberText("notes");
  return s;
}

json::Value statusValue(const UpdStatus& s) {
  json::Value v = json::Value::newObject();
  v.set("installed", s.installed);
  v.set("latest", s.latest);
  v.set("channel", s.channel);
  if (!s.url.empty()) v.set("url", s.url);
  v.set("checked", s.checked.empty() ? kZeroTime : s.checked);
  v.set("applied", s.applied.empty() ? kZeroTime : s.applied);
  if (!s.error.empty()) v.set("error", s.error);
  if (!s.notes.empty()) v.set("notes", s.notes);
  return v;
}

std::string defaultUpdateURL() { return std::string(updates::DefaultServer()); }

// A setting of the info table, trimmed; the default when missing, blank or unreadable.
std::string infoValue(const std::string& dsn, const std::string& key, const std::string& def) {
  // Opens a session for each value. The key goes in as a parameter, and the row is tested for
  // being empty before its first column is read.
  auto s = dbserver::Session::connect(dsn);
  if (!s) return def;
  auto rows = s->query("SELECT value FROM wdl_info WHERE key = $1", {key});
  if (!rows || rows->empty() || (*rows)[0].empty()) return def;
  std::string v(text::trimAscii((*rows)[0][0]));
  return v.empty() ? def : v;
}

// Channel "beta" gives "channels/beta.json", and file "x" of suite "1.2" gives "releases/1.2/x".
// The second form names a file both on the update server and in the shop's database.
std::string channelKey(const std::string& channel) { return "channels/" + channel + ".json"; }
std::string releaseKey(const std::string& suite, const std::string& name) {
  return "releases/" + suite + "/" + name;
}

// The list's channel must be the one asked for: a list put under another channel's name is refused.
Status sameChannel(const updates::Release& r, const std::string& channel) {
  if (r.channel == channel) return ok();
  return failMsg("the release list is for the " + r.channel + " channel, not " + channel + " - it was NOT installed");
}

}  // namespace

std::string statusFile() { return (fs::path(store::pg::ConfigDir()) / "update-status.json").string(); }

// A missing or unreadable file gives a blank status, so a damaged one doesn't stop the next check.
UpdStatus loadStatus() {
  auto text = platform::readWholeFile(statusFile());
  if (!text) return {};
  return decodeStatus(*text).value_or(UpdStatus{});
}

Status saveStatus(const UpdStatus& s) {
  std::string dir = store::pg::ConfigDir();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0755);
  }
  // The function passed along accepts only text that decodeStatus can read back.
  return writeReadableFile(statusFile(), json::encode(statusValue(s), {.indent = 2}) + "\n",
                           [](std::string_view text) { return decodeStatus(text).has_value(); });
}

Result<UpdDB> updateDB() {
  auto cfg = store::pg::LoadConfig();
  if (!cfg) {
    if (cfg.error().is(ErrNotFound)) return failMsg("this computer isn't set up with Tessary Setup yet");
    return fail(cfg.error());
  }
  UpdDB out;
  out.cfg = *cfg;
  // The server connects as the database's owner when it has that password; other computers, and a
  // server without it, use their ordinary login.
  out.dsn = cfg->role == "server" && !cfg->ownerPassword.empty() ? dbserver::OwnerDSN(*cfg) : cfg->DSN();
  auto db = store::pg::Open(out.dsn, kUpdatesOffice);
  if (!db) return fail(db.error());
  out.db = *db;
  return out;
}

std::string publisherKey() {
  std::lock_guard<std::mutex> hold(gKeyMu);
  return gKeyForTest.empty() ? std::string(updates::BuiltInKey()) : gKeyForTest;
}

void setPublisherKeyForTest(std::string key) {
  std::lock_guard<std::mutex> hold(gKeyMu);
  gKeyForTest = std::move(key);
}

void setUpdaterProcessForTest(bool running, std::function<void(int)> exit) {
  gRunningAsUpdater = running;
  // An empty function puts the real process exit back, so a test can undo its change.
  gSelfExit = exit ? std::move(exit) : [](int code) { std::_Exit(code); };
}

// Runs on the server only. It can be repeated after a failure: files already stored and matching
// are skipped, and the rest are downloaded.
Status fetchRelease(store::pg::DB& db, const std::string& url, const std::string& channel) {
  auto fetched = updates::Fetch(url, channel, publisherKey());
  if (!fetched) return failMsg("checking for updates: " + fetched.error().message());
  const auto& r = fetched->release;
  if (auto st = sameChannel(r, channel); !st) return failMsg("checking for updates: " + st.error().message());
  if (auto held = db.ReadFile(channelKey(channel)); held) {
    auto v = updates::Verify(publisherKey(), *held);
    // A verified list of the same suite means its files are here too, because the list is stored
    // after them. One that doesn't verify is fetched again.
    if (v && v->suite == r.suite) return ok();
  }
  for (const auto& f : r.files) {
    std::string key = releaseKey(r.suite, f.name);
    if (auto have = db.ReadFile(key); have && f.Check(*have)) continue;
    auto bytes = updates::Get(url, key);
    if (!bytes) return failMsg("downloading " + f.name + ": " + bytes.error().message());
    // Checked before storing, so bytes that don't match the list don't get into the shop's
    // database.
    if (auto st = f.Check(*bytes); !st) return st;
    if (auto st = dbserver::Put(db, key, false, *bytes, store::Time(now().time_since_epoch())); !st) return st;
  }
  // The list goes in last, so no computer finds a list whose files aren't all here.
  if (auto st = dbserver::Put(db, channelKey(channel), false, fetched->raw, store::Time(now().time_since_epoch())); !st)
    return st;
  logLine("downloaded Tessary " + r.suite + " (" + channel + ") for the shop");
  return ok();
}

// Installs the release's files that this computer uses. They are all read and checked before the
// first is replaced, so a missing or wrong one leaves the install folder as it was.
Status applyRelease(store::pg::DB& db, const updates::Release& r, bool server) {
  Installed in = loadInstalled();
  // Maps file name to program key. An empty key marks files that belong to no single version
  // entry: the setup program, the tools and a program's extra files.
  std::map<std::string, std::string> wanted{{kSetupExe, ""}};
  for (const auto& t : toolFiles()) wanted[t] = "";
  for (const auto& d : progDefs()) {
    if (!in.programs.contains(d.key)) continue;
    wanted[d.exe] = d.key;
    // emplace leaves an existing entry alone, so an extra file that is also a program's main file
    // keeps its key.
    for (const auto& e : d.extra) wanted.emplace(e, "");
  }
  std::vector<std::pair<std::string, std::string>> put;  // name, bytes
  for (const auto& f : r.files) {
    if (!wanted.contains(f.name)) continue;
    std::string local = (fs::path(installDir()) / f.name).string();
    if (fileExists(local)) {
      // Files that already match are left out, so a repeat after a broken-off update replaces only
      // what still differs.
      if (auto have = platform::readWholeFile(local); have && f.Check(*have)) continue;
    }
    auto bytes = db.ReadFile(releaseKey(r.suite, f.name));
    if (!bytes) {
      if (bytes.error().is(ErrNotFound)) return failMsg(f.name + " isn't in the shop's database yet");
      return fail(bytes.error());
    }
    if (auto st = f.Check(*bytes); !st) return st;
    put.emplace_back(f.name, std::move(*bytes));
  }
  std::error_code ec;
  fs::create_directories(installDir(), ec);
  ::chmod(installDir().c_str(), 0755);
  bool replacedSelf = false;
  for (const auto& [name, bytes] : put) {
    // Stopping here leaves the installed record at the old suite, so a later check tries the
    // release again.
    if (auto st = replaceFile((fs::path(installDir()) / name).string(), bytes); !st) {
      return failMsg("replacing " + name + ": " + st.error().message());
    }
    replacedSelf |= name == kSetupExe;
  }
  for (const auto& [name, key] : wanted) {
    if (key.empty()) continue;
    auto v = r.programs.find(key);
    // A program the release doesn't list is recorded with an empty version and stays among the
    // installed ones.
    in.programs[key] = v == r.programs.end() ? "" : v->second;
  }
  in.suite = r.suite;
  in.at = nowText();
  if (auto st = saveInstalled(in); !st) logLine("update: installed.json can't be written: " + st.error().message());
  if (server) {
    for (const auto& s : svcDefs()) {
      // Only services that are already set up are installed again; an update doesn't add one the
      // shop hasn't chosen.
      if (!svcExists(s.name)) continue;
      std::string program = findProgram(s.exe);
      if (program.empty()) continue;
      auto [message, failure] = runProgram(program, s.install);
      if (!failure) logLine("update: " + s.display + ": " + message);
    }
  }
  if (replacedSelf && gRunningAsUpdater) {
    // The service's recovery starts the new program file after this failure exit.
    auto after = updaterTimings().exitAfterSelf;
    // The thread outlives this call, so it takes copies. Exiting after a delay rather than here
    // gives updateOnce time to save the status.
    auto exit = gSelfExit;
    std::thread([after, exit] {
      std::this_thread::sleep_for(after);
      exit(1);
    }).detach();
  }
  return ok();
}

namespace {

// Fills st as it goes, so a failure still leaves the address and channel read so far for the
// status file.
Status check(UpdStatus& st) {
  auto u = updateDB();
  if (!u) return fail(u.error());
  if (auto r = u->db->Ready(); !r) return failMsg("the shop's database can't be reached: " + r.error().message());
  st.url = infoValue(u->dsn, "update_url", defaultUpdateURL());
  st.channel = infoValue(u->dsn, "update_channel", "stable");
  if (publisherKey().empty()) return fail(updates::ErrNoKey);
  bool server = u->cfg.role == "server";
  // Only the server contacts the update address. The other computers skip to the list in the
  // shop's database and need no update address.
  if (server) {
    if (st.url.empty()) return failMsg("no update address is set (Setup > Updates)");
    if (auto f = fetchRelease(*u->db, st.url, st.channel); !f) return f;
  }
  auto list = u->db->ReadFile(channelKey(st.channel));
  // No list yet is not an error: the server may not have downloaded a release for this channel so
  // far.
  if (!list) return list.error().is(ErrNotFound) ? ok() : Status(fail(list.error()));
  // Verified again although the server did so before storing it, because each computer reads the
  // list from the database.
  auto r = updates::Verify(publisherKey(), *list);
  if (!r) return fail(r.error());
  if (auto s = sameChannel(*r, st.channel); !s) return s;
  st.latest = r->suite;
  st.notes = r->notes;
  Installed in = loadInstalled();
  // Already on this suite: the time of the last install stays as it was.
  if (in.suite == r->suite) {
    st.installed = r->suite;
    return ok();
  }
  // Never back to an older suite: a move back from beta waits until stable passes what is here.
  if (!in.suite.empty() && !updates::Newer(r->suite, in.suite)) return ok();
  if (auto a = applyRelease(*u->db, *r, server); !a) return a;
  st.installed = r->suite;
  st.applied = nowText();
  logLine("updated to Tessary " + r->suite);
  return ok();
}

}  // namespace

Status updateOnce(UpdStatus& st) {
  // The page's request and the updater's loop can meet here when they share a process; the second
  // waits, then makes its own check.
  std::lock_guard<std::mutex> hold(gUpdMu);
  // Starting from the saved status keeps what this check doesn't set, such as the time of the last
  // install. Only the old error is cleared.
  st = loadStatus();
  st.checked = nowText();
  st.error.clear();
  Status result = check(st);
  if (!result) {
    st.error = result.error().message();
    logLine("update: " + st.error);
  }
  // The installed record has the last word over what the status file said. A status that can't be
  // saved is only logged and doesn't change the result.
  if (std::string suite = loadInstalled().suite; !suite.empty()) st.installed = suite;
  if (auto s = saveStatus(st); !s) logLine("update: " + statusFile() + " can't be written: " + s.error().message());
  return result;
}

// The variable holds four numbers of milliseconds in the order first, tick, every, exitAfterSelf:
// "0,50,200,100" checks at once, wakes every 50 ms and checks again after 200. A negative or
// unreadable number, or another count, gives the defaults for all four.
UpdaterTimings updaterTimings() {
  UpdaterTimings t;
  const char* env = std::getenv("TESSARY_UPDATER_TIMINGS");
  if (env == nullptr || *env == '\0') return t;
  std::vector<long> parts;
  std::string_view rest(env);
  while (!rest.empty()) {
    auto comma = rest.find(',');
    auto n = text::parseInt64(rest.substr(0, comma));
    if (!n || *n < 0) return UpdaterTimings{};
    parts.push_back(static_cast<long>(*n));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (parts.size() != 4) return UpdaterTimings{};
  t.first = std::chrono::milliseconds(parts[0]);
  t.tick = std::chrono::milliseconds(parts[1]);
  t.every = std::chrono::milliseconds(parts[2]);
  t.exitAfterSelf = std::chrono::milliseconds(parts[3]);
  return t;
}

// Doesn't return. The service's stop control is set up before the first wait, so a stop is
// answered during that wait as well.
void runUpdater() {
  gRunningAsUpdater = true;
  startUpdaterService();
  UpdaterTimings t = updaterTimings();
  std::this_thread::sleep_for(t.first);
  std::chrono::milliseconds sinceCheck = t.every;  // the first check is due at once
  for (;;) {
    std::string trigger = (fs::path(store::pg::ConfigDir()) / "update-now").string();
    // Deleting the file both finds the request and uses it up, so one file brings one check. It is
    // noticed at the next tick.
    if (::unlink(trigger.c_str()) == 0) sinceCheck = t.every;
    if (sinceCheck >= t.every) {
      UpdStatus st;
      (void)updateOnce(st);
      sinceCheck = std::chrono::milliseconds(0);
    }
    std::this_thread::sleep_for(t.tick);
    // Counts only the waits, not the time a check takes. With a tick of 50 ms and an interval of
    // 200, the next check comes after four ticks.
    sinceCheck += t.tick;
  }
}

bool updateURLAllowed(std::string_view url) {
  if (url.empty() || url.starts_with("https://")) return true;
  constexpr std::string_view local = "http://127.0.0.1";
  if (!url.starts_with(local)) return false;
  std::string_view rest = url.substr(local.size());
  // What follows the local host must be nothing, a path, or a port with at least one digit:
  // ":8080/x" leaves "/x" and passes, ":" alone fails. This also turns down longer host names that
  // merely begin the same way.
  if (rest.starts_with(":")) {
    size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 1) return false;
    rest = rest.substr(digits);
  }
  return rest.empty() || rest.starts_with("/");
}

json::Value apiUpdates() {
  UpdStatus st = loadStatus();
  if (std::string suite = loadInstalled().suite; !suite.empty()) st.installed = suite;
  json::Value out = json::Value::newObject();
  out.set("status", statusValue(st));
  out.set("keyed", !publisherKey().empty());
  out.set("service", svcExists(kUpdaterService));
  // Without a reachable database the answer leaves out url, channel and server, but still has the
  // status, key and service fields.
  if (auto u = updateDB(); u && u->db->Ready()) {
    out.set("url", infoValue(u->dsn, "update_url", defaultUpdateURL()));
    out.set("channel", infoValue(u->dsn, "update_channel", "stable"));
    out.set("server", u->cfg.role == "server");
  }
  return out;
}

Result<json::Value> apiUpdateSettings(web::Request& r) {
  auto body = read(r);
  if (!body) return fail(body.error());
  std::string channel = body->memberText("channel");
  if (channel != "stable" && channel != "beta") return failMsg("the channel is stable or beta");
  std::string url(text::trimAscii(body->memberText("url")));
  // An empty address passes and is saved as it is; infoValue reads a blank as the default, so
  // clearing the field goes back to the built-in address.
  if (!updateURLAllowed(url)) return failMsg("the update address starts with https://");
  auto u = updateDB();
  if (!u) return fail(u.error());
  // The settings live in the shop's database and hold for every computer there, so only the server
  // may change them.
  if (u->cfg.role != "server") return failMsg("updates are set on the shop's server");
  auto s = dbserver::Session::connect(u->dsn);
  if (!s) return fail(s.error());
  if (auto st = dbserver::setInfo(*s, {{"update_url", url}, {"update_channel", channel}}); !st) return fail(st.error());
  return apiUpdates();
}

// Runs the whole check within the request, so the answer comes when it is over. A failure is
// returned to the page and also kept in the status file.
Result<json::Value> apiUpdateNow(web::Request&) {
  UpdStatus st;
  if (auto r = updateOnce(st); !r) return fail(r.error());
  return apiUpdates();
}

}  // namespace tessary::setup
