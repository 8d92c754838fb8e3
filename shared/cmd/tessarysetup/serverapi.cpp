// The server and computers routes: see serverapi.h.
#include "shared/cmd/tessarysetup/serverapi.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "shared/cmd/tessarysetup/backup.h"
#include "shared/cmd/tessarysetup/move.h"
#include "shared/cmd/tessarysetup/movefile.h"
#include "shared/cmd/tessarysetup/pgdownload.h"
#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/tailscale.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/bulk.h"
#include "shared/dbserver/pairing.h"
#include "shared/dbserver/server.h"
#include "shared/store/moved.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

// Carries out the setup page's requests about the shop's database server and answers each as JSON
// or an error. A route reads the body if it needs one and hands it to a function that checks it,
// calls dbserver and shapes the answer. Setting up the server is the long path: check the input,
// prepare PostgreSQL, set up the database, bring a folder in, then the steps around it, whose
// failures become notes instead of errors. The pause kept here is state for the whole process,
// shared by the service restarts and the test hook that swaps it.
PauseFn& restartPause() {
  static PauseFn pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  return pause;
}

// Gives newCode its answer under the same three member names that setUpServer uses for its code,
// so the page can read both alike. The expiry goes out in UTC.
json::Value codeAnswer(const dbserver::Code& c) {
  json::Value v = json::Value::newObject();
  v.set("code", c.code);
  v.set("codeExpires", timefmt::formatRfc3339(c.expires, timefmt::Zone::utc()));
  v.set("server", dbserver::computerName());
  return v;
}

// The port in a body: a JSON number or its text; 0 when absent or not a whole number.
int portOf(const json::Value& body) {
  // The number form wins over the text form. "5433" gives 5433, while "5433x" and 70000 both give
  // 0, which setUpServer takes as a request for the default port.
  std::string n = body.memberNumber("port");
  if (n.empty()) n = body.memberText("port");
  char* end = nullptr;
  long p = std::strtol(n.c_str(), &end, 10);
  // strtol stops at the first character it can't use, so an end short of the terminator means
  // there was something after the digits.
  if (n.empty() || *end != '\0' || p < 0 || p > 65535) return 0;
  return static_cast<int>(p);
}

// Every running service of the suite: stopped, a pause, started again. The notes say what failed.
void restartRunningServices(std::vector<std::string>& notes) {
  for (const auto& d : svcDefs()) {
    // A service that was stopped before the replace stays stopped; starting it here would change
    // what the user had chosen.
    if (svcState(d.name).state != "running") continue;
    if (auto st = svcControl(d.name, false); !st) {
      notes.push_back(d.display + " couldn't be stopped: " + st.error().message());
      // A service that didn't stop is left as it is, and the loop goes on with the others.
      continue;
    }
    // Called through the replaceable function, so tests don't wait the two seconds for each
    // service.
    restartPause()(std::chrono::seconds(2));
    if (auto st = svcControl(d.name, true); !st)
      notes.push_back(d.display + " couldn't be started again: " + st.error().message());
  }
}

// "backups/<today>" renamed to "...-before-replace-HHMM" so the nightly run never replaces it.
Status keepBackupAside() {
  // One reading of the clock serves both the day and the time, so the two parts of the name can't
  // fall on different sides of midnight. The backup has to be made first, as this renames that
  // day's folder: at 14:05 its name gets "-before-replace-1405" at the end.
  TimePoint t = now();
  std::string day = (fs::path(backupsDir()) / timefmt::formatDay(t, timefmt::Zone::local())).string();
  auto c = timefmt::civil(t, timefmt::Zone::local());
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d%02d", c.hour, c.minute);
  std::string aside = day + "-before-replace-" + hhmm;
  if (renamePath(day, aside) != 0) return fail(errnoError("rename", day, errno));
  return {};
}

// Megabytes are decimal (bytes / 1e6) with one digit, so 15 bytes show as 0.0 MB and 2,340,000 as
// 2.3 MB.
std::string summary(const dbserver::Counts& n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%lld files in %lld folders (%.1f MB)", static_cast<long long>(n.files),
                static_cast<long long>(n.folders), static_cast<double>(n.bytes) / 1e6);
  return buf;
}

// Brings the folder into the new database; answers the `imported` text.
Result<std::string> bringIn(const store::pg::Config& cfg, const std::string& from, bool replace,
                            std::vector<std::string>& notes) {
  // Opened with the owner's connection string, on the office named in the configuration.
  auto db = store::pg::Open(dbserver::OwnerDSN(cfg), cfg.office);
  if (!db) return fail(db.error());
  std::pair<dbserver::Counts, Status> got;
  if (replace) {
    // Both failures below happen before ReplaceDir is called, so the same opening words are true
    // for either.
    const std::string unsaved =
        "the database is set up, but the data already in it couldn't be backed up, so nothing was "
        "replaced: ";
    // The order is backup, rename, replace. A failure in either of the first two returns while the
    // old data is still in the database.
    if (auto st = runBackup(30); !st) return failMsg(unsaved + st.error().message());
    // Without the renamed copy the next nightly backup could drop the only copy of the old data.
    if (auto st = keepBackupAside(); !st) return failMsg(unsaved + st.error().message());
    got = dbserver::ReplaceDir(**db, from, nullptr);
  } else {
    // Without replace, a database that already holds data is refused with ErrHasData, which gets
    // its own message below because the user can answer it by ticking a box.
    got = dbserver::ImportDir(**db, from, nullptr);
  }
  if (!got.second) {
    if (got.second.error().is(dbserver::ErrHasData))
      return failMsg(
          "the database is set up, but nothing was brought in: the shop's database already has data (test "
          "calls, logins ...). To bring this folder in instead, tick \"Replace what's in the database "
          "now\" and set up the server again - what's there now is backed up first");
    return failMsg("the database is set up, but bringing in the data failed (nothing was brought in): " +
                   got.second.error().message());
  }
  // Reached only after the data is in. Services are restarted after a replace but not after a
  // plain import, and a service that fails to restart adds a note without undoing the import.
  if (replace) {
    restartRunningServices(notes);
    notes.push_back(
        "The data that was in the database before is saved in ProgramData\\Tessary\\backups (the folder "
        "ending in before-replace). Close and open again any Tessary program that was open on this or "
        "another computer.");
  }
  std::string imported = summary(got.first);
  logLine("brought in " + imported + " from " + from);
  return imported;
}

// The moved marker in the old folder, so no program keeps using it.
Status markMoved(const std::string& folder, const std::string& shop) {
  // The marker names this computer, the shop and the local time of the move. It is written after
  // the import succeeded, so a folder whose data wasn't brought in stays usable.
  store::MovedMarker m{dbserver::computerName(), shop, timefmt::formatRfc3339(now(), timefmt::Zone::local())};
  std::string path = (fs::path(folder) / "tessary-moved.json").string();
  std::string text = store::EncodeMovedMarker(m);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errnoError("open", path, errno));
  // A short write counts as a failure. The fchmod sets 0644 whatever the umask took away at open,
  // and also when the file was there before with another mode.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fchmod(fd, 0644) == 0;
  // Kept before close, which may set errno itself.
  int err = errno;
  ::close(fd);
  if (!ok) return fail(errnoError("write", path, err));
  return {};
}

}  // namespace

// Assigning through the reference changes the very function that restartRunningServices calls
// next. The caller keeps the returned one and hands it back when its test ends.
PauseFn setRestartPauseForTest(PauseFn fn) {
  PauseFn old = std::move(restartPause());
  restartPause() = std::move(fn);
  return old;
}

// Each byte picks a character by its remainder: 60 % 54 is 6, which is 'g'. The 54 is the length
// of the alphabet and has to change with it, or the index would leave characters out or run past
// the end.
std::string randPass() {
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
  unsigned char b[20];
  size_t got = 0;
  // getrandom may give fewer bytes than asked for or be interrupted, so the loop goes on from what
  // it has until all 20 are filled.
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char c : b) out += kAlphabet[c % 54];
  return out;
}

// Without this a quote in a password would end the value early, and a backslash at its end would
// swallow the closing quote.
std::string esc(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

// The port comes back as text and isn't checked here: "host:" splits with an empty port, and
// joinServer tests the digits. When the answer is false, host and port are left untouched.
bool splitHostPort(std::string_view s, std::string& host, std::string& port) {
  if (!s.empty() && s.front() == '[') {
    size_t close = s.find(']');
    // The length is tested before the character after the bracket is looked at, so "[fe80::1]"
    // with nothing behind it answers false instead of reading past the end.
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
    return true;
  }
  size_t colon = s.rfind(':');
  // More than one colon without brackets is a bare IPv6 address, not host:port.
  if (colon == std::string_view::npos || s.find(':') != colon) return false;
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  return true;
}

// Errors up to and including SetupServer, and from loading the configuration or bringing data in,
// end the request. From then on a failed step adds a note, because the server already works and
// its code must still reach the page.
Result<json::Value> setUpServer(const json::Value& body) {
  std::string shop(text::trimBlanks(body.memberText("shop")));
  std::string importFrom = body.memberText("importFrom");
  bool replace = body.memberBool("replace");
  bool alone = body.memberBool("alone");
  bool tailscale = body.memberBool("tailscale");
  std::string restore(text::trimBlanks(body.memberText("restore")));
  std::optional<Unpacked> moved;
  // Removes the unpacked move file on whichever return is taken. It is switched on once unpacking
  // has succeeded, and the error_code form keeps the destructor from throwing when the removal
  // fails.
  struct Cleanup {
    bool on = false;
    ~Cleanup() {
      std::error_code ec;
      if (on) fs::remove_all(restoreTmpDir(), ec);
    }
  } cleanup;
  if (!restore.empty()) {
    auto u = unpackMove(restore);
    if (!u) return fail(u.error());
    cleanup.on = true;
    moved = std::move(*u);
    // The unpacked folder takes the place of any importFrom in the body. A typed shop name,
    // though, wins over the one in the manifest.
    importFrom = moved->dir;
    if (shop.empty()) shop = moved->manifest.shop;
    logLine("restoring " + moved->manifest.shop + "'s move file from " + moved->manifest.from + " (" + restore + ")");
  }
  // Checked after the move file is read, since that may supply the name.
  if (shop.empty()) return failMsg("type the shop's name");
  int port = portOf(body);
  // The page sends no port: PostgreSQL's own (5432, or the tests' setting).
  if (port == 0) port = pgPort();
  // Checked before PostgreSQL is installed or set up, so a mistyped folder changes nothing on this
  // computer.
  if (!importFrom.empty()) {
    std::error_code ec;
    if (!fs::is_directory(importFrom, ec))
      return failMsg("the data folder to bring in can't be opened: " + importFrom);
  }
  std::string adminUser = body.memberText("adminUser");
  std::string adminPass = body.memberText("adminPass");
  std::string superPass;
  if (body.memberBool("install")) {
    // A fresh install needs the port free, and the password of a PostgreSQL already there isn't
    // known here.
    if (pgAnswers("127.0.0.1", port))
      return failMsg(
          "PostgreSQL is already running on this computer - choose \"use the PostgreSQL already here\" "
          "and type its administrator password");
    superPass = randPass();
    logLine("installing PostgreSQL");
    if (auto st = installPostgres(superPass, port); !st)
      return failMsg("installing PostgreSQL failed: " + st.error().message());
    adminUser = "postgres";
    adminPass = superPass;
    // Waits until the new server answers, trying up to 60 times a second apart. If it still
    // doesn't, the set-up goes on and SetupServer reports the connection error.
    for (int i = 0; i < 60 && !pgAnswers("127.0.0.1", port); ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (adminUser.empty()) adminUser = "postgres";
  std::string dsn = "host=localhost port=" + std::to_string(port) + " user='" + esc(adminUser) +
                    "' password='" + esc(adminPass) + "' sslmode=prefer connect_timeout=10";
  // A non-empty setting replaces the whole connection string, so the user, password and port put
  // together above no longer count for the administrator's connection.
  if (const char* d = std::getenv("TESSARY_SETUP_ADMIN_DSN"); d != nullptr && *d != '\0') dsn = d;
  logLine("setting up the server for " + shop);
  dbserver::ServerSetup req;
  req.AdminDSN = dsn;
  req.Host = dbserver::computerName();
  req.Port = port;
  req.Shop = shop;
  req.Computer = dbserver::computerName();
  // "alone" means no other computers on the network. Tailscale is a separate choice, so a server
  // can be closed to the network and still be reached that way.
  req.Listen = !alone;
  req.Tailscale = tailscale;
  auto done = dbserver::SetupServer(req);
  if (!done) return fail(done.error());
  std::vector<std::string> notes = done->Notes;
  // Loaded after SetupServer, so bringIn and restoreInfo work with the settings as they stand once
  // the server is set up.
  auto cfg = store::pg::LoadConfig();
  if (!cfg) return fail(cfg.error());
  std::string imported;
  if (!importFrom.empty()) {
    auto got = bringIn(*cfg, importFrom, replace, notes);
    if (!got) return fail(got.error());
    imported = *got;
    // A folder unpacked from a move file is temporary and is deleted on return, so it needs no
    // marker.
    if (!moved) {
      if (auto st = markMoved(importFrom, shop); !st)
        notes.push_back("The old data folder couldn't be marked as moved (" + st.error().message() +
                        ") - make sure every computer is set up with Tessary Setup so none keeps using it.");
    }
  }
  if (moved) {
    if (auto st = restoreInfo(*cfg, moved->manifest.info); !st)
      notes.push_back("The update settings from the move file couldn't be written (" + st.error().message() +
                      ") - set them again under Updates.");
    // Added to the summary, which then reads like "2 files in 1 folders (0.0 MB) from OLDPC's move
    // file".
    imported += " from " + moved->manifest.from + "'s move file";
  }
  if (tailscale && !tailscaleHere()) {
    if (auto st = installTailscale(); !st)
      notes.push_back(st.error().message());
    else
      logLine("Tailscale installed");
  }
  if (auto st = openFirewall(port, !alone, tailscale); !st)
    notes.push_back("The firewall couldn't be opened for the other computers: " + st.error().message());
  // Restarted only when other computers are to connect and SetupServer asked for it; a server used
  // alone is spared the interruption. This comes after the import, which needs the database
  // running.
  if ((!alone || tailscale) && done->Restart) {
    if (auto st = restartPostgres(); !st)
      notes.push_back("Restart this computer before setting up the others (PostgreSQL must restart to let them in): " +
                      st.error().message());
  }
  if (auto st = scheduleBackup(); !st) notes.push_back("The nightly backup couldn't be scheduled: " + st.error().message());
  logLine("server set up");
  json::Value out = json::Value::newObject();
  out.set("code", done->Code);
  out.set("codeExpires", timefmt::formatRfc3339(done->CodeExpires, timefmt::Zone::utc()));
  out.set("server", dbserver::computerName());
  // Empty unless PostgreSQL was installed in this request. The answer is where the user gets to
  // see this password; it isn't written to the log here.
  out.set("superPass", superPass);
  out.set("imported", imported);
  // With no notes the member is null, not an empty list, so a reader of the answer has to expect
  // both.
  if (notes.empty()) {
    out.set("notes", json::Value());
  } else {
    json::Value list = json::Value::newArray();
    for (auto& n : notes) list.push(n);
    out.set("notes", std::move(list));
  }
  out.set("tailscale", tailscale);
  return out;
}

Result<json::Value> joinServer(const json::Value& body) {
  // Refused before anything is contacted, as joining would give the server the role of a user
  // computer. A configuration that can't be loaded doesn't stop the join.
  if (auto cfg = store::pg::LoadConfig(); cfg && cfg->role == "server")
    return failMsg("this computer is the shop's database server - it doesn't need to join one");
  std::string server(text::trimBlanks(body.memberText("server")));
  int port = portOf(body);
  std::string host, portText;
  if (splitHostPort(server, host, portText)) {
    server = host;
    char* end = nullptr;
    long p = std::strtol(portText.c_str(), &end, 10);
    if (!portText.empty() && *end == '\0' && p > 0 && p < 65536) port = static_cast<int>(p);
  }
  auto cfg = dbserver::Join(server, port, body.memberText("code"), dbserver::computerName());
  if (!cfg) return fail(cfg.error());
  logLine("joined " + server + " as " + cfg->user);
  json::Value out = json::Value::newObject();
  out.set("server", cfg->server);
  out.set("shop", cfg->shop);
  return out;
}

Result<json::Value> listComputers() {
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  auto list = dbserver::Computers(*cfg);
  if (!list) return fail(list.error());
  // Stable, so computers with the same added value keep the order they came in.
  std::stable_sort(list->begin(), list->end(),
                   [](const dbserver::Computer& a, const dbserver::Computer& b) { return a.Added < b.Added; });
  json::Value rows = json::Value::newArray();
  for (const auto& c : *list) {
    json::Value row = json::Value::newObject();
    row.set("login", c.Login);
    row.set("name", c.Name);
    row.set("added", c.Added);
    row.set("connected", c.Connected);
    rows.push(std::move(row));
  }
  json::Value out = json::Value::newObject();
  out.set("computers", std::move(rows));
  out.set("self", cfg->user);
  return out;
}

// Answers with a fresh list, so the page shows what is left without asking again.
Result<json::Value> removeComputer(const std::string& login) {
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  if (auto st = dbserver::RemoveComputer(*cfg, login); !st) return fail(st.error());
  logLine("removed computer " + login);
  return listComputers();
}

// Like the list and the removal, this starts from serverConfig, which fails on a computer that
// isn't the server.
Result<json::Value> newCode() {
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  auto c = dbserver::NewCode(*cfg);
  if (!c) return fail(c.error());
  return codeAnswer(*c);
}

Result<json::Value> endCode() {
  auto cfg = dbserver::serverConfig();
  if (!cfg) return fail(cfg.error());
  if (auto st = dbserver::EndCode(*cfg); !st) return fail(st.error());
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  return out;
}

// Handlers that take input read the body first and return its error before any work starts. The
// computers, newcode and endcode routes ignore the body.
void addServerRoutes(web::Router& router) {
  router.handle("/api/server", wrap("/api/server", [](web::Request& r) -> Result<json::Value> {
                  auto body = read(r);
                  if (!body) return fail(body.error());
                  return setUpServer(*body);
                }));
  router.handle("/api/join", wrap("/api/join", [](web::Request& r) -> Result<json::Value> {
                  auto body = read(r);
                  if (!body) return fail(body.error());
                  return joinServer(*body);
                }));
  router.handle("/api/computers",
                wrap("/api/computers", [](web::Request&) -> Result<json::Value> { return listComputers(); }));
  router.handle("/api/remove", wrap("/api/remove", [](web::Request& r) -> Result<json::Value> {
                  auto body = read(r);
                  if (!body) return fail(body.error());
                  return removeComputer(body->memberText("login"));
                }));
  router.handle("/api/newcode", wrap("/api/newcode", [](web::Request&) -> Result<json::Value> { return newCode(); }));
  // The move routes are registered along with these, so the caller needs just this one call.
  addMoveRoutes(router);
  router.handle("/api/endcode", wrap("/api/endcode", [](web::Request&) -> Result<json::Value> { return endCode(); }));
}

}  // namespace tessary::setup
