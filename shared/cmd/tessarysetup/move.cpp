// Moving the shop to another server: see move.h.
#include "shared/cmd/tessarysetup/move.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "shared/cmd/tessarysetup/movefile.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/server.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

// Packs the shop's data on the old server into one move file, and can take that step back. The
// state they share is the "moved" mark in the database's info table: moveExport sets it, waits for
// moveSettle, writes the file, stops the running services and then stores a fuller mark with the
// file and those services. moveUndo reads that mark to restore values and restart the services,
// and apiMove shows it to the page with the places and move files found. On the new server
// restoreInfo writes the carried values and clears the mark. The order in moveExport matters,
// because no program may still save while the data is read.
std::chrono::milliseconds& moveSettle() {
  // Must stay longer than the 5 s for which programs keep their last look at the mark; 6 s leaves
  // one second over.
  static std::chrono::milliseconds d = std::chrono::seconds(6);
  return d;
}

// An unset variable and an empty one both come back as empty text, and the callers treat the two
// alike.
std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes of
  // non-ASCII names can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A folder that is missing or can't be read gives an empty list, so callers can pass places that
// may not exist.
std::vector<fs::path> subfolders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// The removable drives: the folders the desktop mounts sticks in (or $TESSARY_MOVE_MEDIA's).
std::vector<fs::path> removableDrives() {
  std::vector<fs::path> roots;
  if (std::string t = envText("TESSARY_MOVE_MEDIA"); !t.empty()) {
    // The variable replaces the usual mount folders instead of adding to them, so a test sees no
    // real sticks. Its subfolders count as the drives, not the folder itself.
    roots.push_back(t);
  } else {
    std::string user = envText("USER");
    if (user.empty()) {
      if (passwd* pw = ::getpwuid(::getuid()); pw != nullptr) user = pw->pw_name;
    }
    // Without a user name no root is added; an empty one would turn the path into /media/ itself
    // and list users' folders as drives.
    if (!user.empty()) {
      roots.push_back(fs::path("/media") / user);
      roots.push_back(fs::path("/run/media") / user);
    }
  }
  std::vector<fs::path> out;
  for (const auto& r : roots)
    for (auto& d : subfolders(r)) out.push_back(std::move(d));
  return out;
}

std::string home() { return envText("HOME"); }

// One database connection with the owner login, for the info table.
Result<dbserver::Session> ownerSession(const store::pg::Config& cfg) {
  return dbserver::Session::connect(dbserver::OwnerDSN(cfg));
}

// Keeps three outcomes apart: an error when the database can't be read, an empty optional when
// there is no mark, and the mark itself. Callers must not take the first for the second.
Result<std::optional<store::pg::MovedInfo>> readMark(const std::string& dsn, const std::string& office) {
  auto db = store::pg::Open(dsn, office);
  if (!db) return fail(db.error());
  return store::pg::ReadMoved(*(*db)->pool());
}

Status setMoved(dbserver::Session& s, const store::pg::MovedInfo& m) {
  return dbserver::setInfo(s, {{"moved", store::pg::encodeMovedInfo(m)}});
}

// Deleting a row that isn't there is no error in SQL, so this may also run when no mark is set.
Status clearMoved(dbserver::Session& s) { return s.exec("DELETE FROM wdl_info WHERE key = 'moved'"); }

// Two names "a" and "b" give "a,b", and no names give empty text. moveUndo splits the text at the
// commas again, so a service name can't contain one.
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

// Hands back the earlier wait so that a test can restore it afterwards.
std::chrono::milliseconds setMoveSettleForTest(std::chrono::milliseconds d) {
  auto old = moveSettle();
  moveSettle() = d;
  return old;
}

std::vector<MovePlace> movePlaces() {
  std::vector<MovePlace> out;
  for (const auto& d : removableDrives()) out.push_back({d.string(), d.string() + " - USB stick / removable drive", true});
  if (std::string h = home(); !h.empty()) {
    for (const char* name : {"Desktop", "Documents"}) {
      std::error_code ec;
      fs::path p = fs::path(h) / name;
      if (fs::is_directory(p, ec))
        out.push_back({p.string(), std::string("This computer's ") + name + " (copy it to the new computer yourself)", false});
    }
  }
  return out;
}

// Looks in the top of each drive and one level of folders below it, then in the home folders and
// the extra folder, without going deeper.
json::Value findMoveFiles() {
  std::vector<fs::path> dirs;
  for (const auto& d : removableDrives()) {
    dirs.push_back(d);
    for (auto& sub : subfolders(d)) {
      std::string n = sub.filename().string();
      // Skips the folders Windows keeps on a drive for itself, such as the recycle bin.
      if (n.rfind('$', 0) == 0 || lower(n) == "system volume information") continue;
      dirs.push_back(std::move(sub));
    }
  }
  if (std::string h = home(); !h.empty())
    for (const char* name : {"Desktop", "Documents", "Downloads"}) dirs.push_back(fs::path(h) / name);
  if (std::string t = envText("TESSARY_MOVE_DIR"); !t.empty()) dirs.push_back(t);
  std::set<std::string> seen;
  std::vector<std::pair<MoveManifest, std::string>> found;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(d, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) continue;
      std::string path = it->path().string();
      std::string l = lower(it->path().filename().string());
      // The last 12 characters are compared with the whole of kMoveExt, so both numbers must equal
      // its length, and it must be lower case as the name is lowered first.
      if (l.size() < 12 || l.compare(l.size() - 12, 12, kMoveExt) != 0) continue;
      // A folder can be reached twice, for example when $TESSARY_MOVE_DIR names Documents; its
      // files are still listed once.
      if (!seen.insert(lower(path)).second) continue;
      // A file with the right ending but no readable manifest is left out without an error.
      if (auto m = readMoveManifest(path)) found.emplace_back(std::move(*m), path);
    }
  }
  // A date that can't be parsed counts as the zero time point and so sinks below current dates.
  // Files with equal times keep the order in which they were found.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    auto ta = timefmt::parseRfc3339(a.first.at), tb = timefmt::parseRfc3339(b.first.at);
    return (ta ? *ta : TimePoint{}) > (tb ? *tb : TimePoint{});
  });
  json::Value rows = json::Value::newArray();
  for (const auto& [m, path] : found) {
    json::Value r = json::Value::newObject();
    r.set("path", path);
    r.set("shop", m.shop);
    r.set("from", m.from);
    r.set("at", m.at);
    r.set("files", m.files);
    r.set("bytes", m.bytes);
    rows.push(std::move(r));
  }
  return rows;
}

Status restoreInfo(const store::pg::Config& cfg, const std::map<std::string, std::string>& info) {
  auto s = ownerSession(cfg);
  if (!s) return fail(s.error());
  std::map<std::string, std::string> values;
  // Only known keys with a value are written, so an empty or absent one leaves the new server's
  // own setting alone.
  for (const auto& k : moveKeys())
    if (auto it = info.find(k); it != info.end() && !it->second.empty()) values[k] = it->second;
  if (auto st = dbserver::setInfo(*s, values); !st) return st;
  (void)clearMoved(*s);
  return {};
}

// Has no failing path: without settings the role and mark are missing, but places and files are
// still listed, and an unreachable database becomes the "error" text.
json::Value apiMove() {
  json::Value out = json::Value::newObject();
  if (auto cfg = store::pg::LoadConfig()) {
    out.set("role", cfg->role);
    // Reads with the ordinary login, because a computer that isn't the server has no owner login
    // in its settings.
    auto mark = readMark(cfg->DSN(), cfg->office);
    if (!mark) {
      out.set("error", "The server can't be reached: " + mark.error().message());
    } else if (*mark) {
      store::pg::MovedInfo m = **mark;
      // The kept values serve only moveUndo, so they are taken out of this copy before it goes to
      // the page.
      m.kept.clear();
      auto v = json::parse(store::pg::encodeMovedInfo(m));
      if (v) out.set("moved", std::move(*v));
    }
  }
  json::Value places = json::Value::newArray();
  for (const auto& p : movePlaces()) {
    json::Value r = json::Value::newObject();
    r.set("path", p.path);
    r.set("label", p.label);
    r.set("removable", p.removable);
    places.push(std::move(r));
  }
  out.set("places", std::move(places));
  out.set("files", findMoveFiles());
  return out;
}

Result<json::Value> moveExport(const std::string& toRaw) {
  std::string to(text::trimBlanks(toRaw));
  if (to.empty()) return failMsg("choose where to save the move file");
  std::error_code ec;
  // Checked before the database is touched, so a missing stick leaves no mark behind.
  if (!fs::is_directory(to, ec)) return failMsg(to + " can't be opened - is the USB stick plugged in?");
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  auto s = ownerSession(*cfg);
  if (!s) return fail(s.error());
  auto earlier = readMark(dbserver::OwnerDSN(*cfg), cfg->office);
  if (!earlier) return fail(earlier.error());
  // A second export would replace the mark and its service list. The services stopped the first
  // time are no longer running, so they would be missing from the new list and undo couldn't start
  // them.
  if (*earlier)
    return failMsg("this server was already packed up for a move (" + (*earlier)->file +
                   ") - use that file, or Undo first");
  std::map<std::string, std::string> info;
  for (const auto& k : moveKeys()) {
    auto r = s->query("SELECT value FROM wdl_info WHERE key = $1", {k});
    // A key that can't be read or has no row is left out of the file and doesn't stop the export.
    if (!r || r->empty()) continue;
    std::string v(text::trimBlanks((*r)[0][0]));
    if (!v.empty()) info[k] = v;
  }
  store::pg::MovedInfo mark;
  mark.at = now();
  mark.from = dbserver::computerName();
  // This first mark carries no file name or services yet; its purpose is to stop the programs from
  // saving.
  if (auto st = setMoved(*s, mark); !st) return fail(st.error());
  logLine("move: the server is marked as moving");
  // Programs keep their last look at the mark for 5 s: after this wait none can still save.
  std::this_thread::sleep_for(moveSettle());
  auto c = timefmt::civil(now(), timefmt::Zone::local());
  char stamp[32];
  // Local time without a colon, so 7:05 on 9 March 2026 becomes "2026-03-09 0705".
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d", c.year, c.month, c.day, c.hour, c.minute);
  std::string dest = (fs::path(to) / ("Tessary move - " + safeName(cfg->shop) + " - " + stamp + kMoveExt)).string();
  auto m = writeMoveFile(*cfg, dest, info);
  // Clearing the mark lets the programs save again. No service has been stopped by this point, so
  // the server really does carry on as before.
  if (!m) {
    (void)clearMoved(*s);
    logLine("move: packing up failed: " + m.error().message());
    return failMsg("the move file couldn't be made (nothing was changed - this server carries on as before): " +
                   m.error().message());
  }
  std::vector<std::string> stopped;
  // Only services that were running and did stop are noted, so an undo doesn't start one that was
  // already off.
  for (const auto& d : svcDefs())
    if (svcState(d.name).state == "running" && svcControl(d.name, false)) stopped.push_back(d.name);
  mark.file = dest;
  // The leading underscore marks an entry for moveUndo's own use, which it doesn't write back as a
  // setting.
  mark.kept["_services"] = joinNames(stopped);
  if (auto st = setMoved(*s, mark); !st)
    // Without the final mark an undo can't know the services: say which, so they can be started by hand.
    logLine("move: the final mark couldn't be written (" + st.error().message() + "); services stopped: " +
            joinNames(stopped));
  char line[96];
  // A megabyte is a million bytes here: 12,345,678 bytes are logged as 12.3 MB.
  std::snprintf(line, sizeof line, "move: packed up %lld files (%.1f MB) to ", static_cast<long long>(m->files),
                static_cast<double>(m->bytes) / 1e6);
  logLine(line + dest);
  json::Value out = json::Value::newObject();
  out.set("file", dest);
  out.set("files", m->files);
  out.set("bytes", m->bytes);
  out.set("stopped", static_cast<int64_t>(stopped.size()));
  return out;
}

// Puts the values back first, then clears the mark, then starts the services. If either database
// step fails the mark is still there, so the undo can be tried again.
Result<json::Value> moveUndo() {
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  auto s = ownerSession(*cfg);
  if (!s) return fail(s.error());
  auto mark = readMark(dbserver::OwnerDSN(*cfg), cfg->office);
  if (!mark) return fail(mark.error());
  if (!*mark) return failMsg("this server isn't moving");
  std::map<std::string, std::string> back;
  std::string services;
  for (const auto& [k, v] : (*mark)->kept) {
    if (k == "_services") services = v;
    if (k.rfind('_', 0) != 0 && !v.empty()) back[k] = v;
  }
  if (auto st = dbserver::setInfo(*s, back); !st) return fail(st.error());
  if (auto st = clearMoved(*s); !st) return fail(st.error());
  size_t from = 0;
  // For "a,b" the first round takes "a" and moves to index 2, and the second takes "b" and ends.
  // Empty text gets one round whose empty name is skipped.
  while (from <= services.size()) {
    size_t comma = services.find(',', from);
    std::string name = services.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // A service that won't start doesn't fail the undo, since the mark is already gone by then.
    if (!name.empty()) (void)svcControl(name, true);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  logLine("move: undone - this server carries on");
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  return out;
}

void addMoveRoutes(web::Router& router) {
  router.handle("/api/move", wrap("/api/move", [](web::Request&) -> Result<json::Value> { return apiMove(); }));
  router.handle("/api/move/export", wrap("/api/move/export", [](web::Request& r) -> Result<json::Value> {
                  auto body = read(r);
                  if (!body) return fail(body.error());
                  return moveExport(body->memberText("to"));
                }));
  router.handle("/api/move/undo",
                wrap("/api/move/undo", [](web::Request&) -> Result<json::Value> { return moveUndo(); }));
}

}  // namespace tessary::setup
