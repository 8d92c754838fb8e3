/*
 * Decides from deskframe::managedDir() whether the shop's data is in a database or a data folder,
 * and words the page's texts and set-up card to match. A join request goes from the posted form
 * through dbserver::Join to a restart in a new process. folderCheck() tests the data and keeps the
 * current outage in one mutex-guarded record, which folderDown() copies out. The first check that
 * succeeds after an outage clears that record and writes the outage to the status file.
 */
#include "accountingsync/source/shopdata.h"

#include <unistd.h>

#include <mutex>
#include <thread>

#include "accountingsync/source/frame.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/pairing.h"
#include "shared/deskframe/datafolder.h"
#include "shared/exchange/exchange.h"
#include "shared/platform/process.h"
#include "shared/platform/runvalue.h"
#include "shared/store/mount.h"
#include "shared/store/pg/config.h"
#include "shared/web/request.h"

namespace tessary::acctsync {
namespace {

// Guards gFd. folderCheck() lets go of it before logging or writing the status file, so slow
// storage doesn't hold up folderDown().
std::mutex gFdMu;
FolderDown gFd;

std::string esc(std::string_view s) { return text::escapeHtml(s); }

// Cuts off the last path part: "/data/x/y" gives "/data/x", and a path without a slash gives "".
// folderCheck() applies it twice, as the folder it names lies two levels above the exchange
// folder.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string hostName() {
  // Zero-filled, with one byte kept back from gethostname, so the text stays terminated even when
  // a long name is cut short.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace

bool usesDatabase() { return !deskframe::managedDir().empty(); }

std::string dataWhere(const Config& c) {
  if (!usesDatabase()) return "the data folder " + c.dataDir;
  auto db = store::pg::LoadConfig();
  if (!db) return "the shop's database";
  return "the shop's database on " + db->server;
}

std::string dataShown(const Config& c) {
  if (!usesDatabase()) return c.dataDir;
  // Drops the four characters "the ", so both database texts of dataWhere() must keep starting
  // with them.
  return dataWhere(c).substr(4);
}

std::string dataCard(const Config& c) {
  std::string h = "<div class=\"card\"><h2>1. The shop's data</h2>";
  if (usesDatabase()) {
    auto db = store::pg::LoadConfig();
    std::string shop = db ? std::string(text::trimAscii(db->shop)) : "";
    if (shop.empty()) shop = "The shop";
    std::string set;
    if (db && !db->setUp.empty()) {
      if (auto t = timefmt::parseRfc3339(db->setUp)) set = " (set up " + dateText(*t) + ")";
    }
    h += "<p>This computer uses <b>" + esc(shop) + "</b>'s database on <b>" + esc(db ? db->server : "") +
         "</b>" + esc(set) + " - the same data Tessary Zuriredu uses. Nothing to set here.</p>";
    h += "<p class=\"muted\">The server changed? Set this computer up again with Tessary Setup (or, on "
         "Windows Server 2012 R2 / Windows 7 / 8.1, remove C:\\ProgramData\\Tessary\\database.json and set "
         "it up again here).</p></div>";
    return h;
  }
  h += "<form method=\"post\" action=\"/joindb\"><label>The shop's database (Tessary Setup on the server: "
       "Make a new code)</label><div class=\"row\"><input type=\"text\" name=\"server\" "
       "placeholder=\"Server's name, e.g. TESSARY-SERVER\"> <input type=\"text\" name=\"code\" "
       "placeholder=\"Code\" style=\"text-transform:uppercase\"> <button type=\"submit\">Use the shop's "
       "database</button></div><p class=\"muted\">On Windows 10/11 or Server 2016+ you can use Tessary "
       "Setup instead (&quot;User computer&quot;) - this program then uses the shop's database by itself. "
       "This form is for computers Tessary Setup doesn't run on, like Windows Server 2012 R2.</p></form>";
  h += "<hr><form method=\"post\" action=\"/setup\"><label>Or a data folder (the one with the "
       "<code>dispatch</code> folder in it)</label><div class=\"row\"><input type=\"text\" name=\"dataDir\" "
       "value=\"" +
       esc(c.dataDir) +
       "\" placeholder=\"\\\\SERVER\\share\\Rarezo Dozovi Data\"> <button class=\"sec\" "
       "type=\"submit\">Save</button></div></form></div>";
  return h;
}

void handleJoinDB(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  if (usesDatabase()) {
    back(w, "This computer already uses the shop's database.");
    return;
  }
  std::string server(text::trimAscii(form["server"]));
  int port = 0;
  if (auto colon = server.find(':'); colon != std::string::npos) {
    // A port counts from 1 to 65535: "SRV:5433" gives SRV and 5433, while "SRV:abc", "SRV:70000"
    // and a bare "SRV" give port 0. The port has to be read before resize() cuts it off.
    auto n = text::parseInt64(server.substr(colon + 1));
    port = n && *n > 0 && *n < 65536 ? static_cast<int>(*n) : 0;
    server.resize(colon);
  }
  auto db = dbserver::Join(server, port, form["code"], hostName());
  if (!db) {
    back(w, "Couldn't set it up: " + db.error().message());
    return;
  }
  logf("set up with the shop's database on " + db->server + " (" + db->shop + ") - starting again");
  back(w, "Done - this computer uses the shop's database on " + db->server +
              " now. Tessary_Accounting_Sync started again with it; refresh this page in a few seconds.");
  // Detached, so the handler can return and its answer can go out during the pause at the start of
  // restartSelf().
  std::thread(restartSelf).detach();
}

void restartSelf() {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (auto exe = platform::exePath()) {
    // This process may still hold the port when the new copy starts; "-restarted" tells run() not
    // to give up at the first failed listen.
    if (auto st = platform::start({*exe, "-restarted"}); !st) {
      logf("couldn't start again: " + st.error().message());
    }
  } else {
    logf("couldn't start again: " + exe.error().message());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::_exit(0);
}

Status folderCheck(const std::string& exchangeDir) {
  exchange::store ex{exchangeDir};
  auto st = ex.ok();
  TimePoint now = tessary::now();
  std::string folder = parentOf(parentOf(exchangeDir));
  if (!st) {
    bool first = false;
    {
      std::lock_guard lock(gFdMu);
      // An empty folder name means no outage, so since is set at the first failed check and later
      // failures leave it alone.
      if (gFd.folder.empty()) {
        gFd.since = now;
        first = true;
      }
      gFd.last = now;
      gFd.folder = folder;
    }
    if (first) logf("data folder lost: " + folder);
    return st;
  }
  TimePoint since{};
  bool was = false;
  {
    // Reading and clearing under one lock lets a single caller see the outage end, so concurrent
    // checks don't log or record it twice.
    std::lock_guard lock(gFdMu);
    was = !gFd.folder.empty();
    since = gFd.since;
    gFd.since = {};
    gFd.folder.clear();
  }
  // The result of the status write is dropped: the data was reachable, so the check succeeds even
  // if the outage couldn't be recorded.
  if (was) {
    logf("data folder back: " + folder + " (couldn't be reached from " + whenText(since, false) + ")");
    (void)ex.status([&](json::Value& s) {
      auto o = json::Value::newObject();
      o.set("from", timefmt::formatUtc(since));
      o.set("to", timefmt::formatUtc(now));
      o.set("folder", folder);
      s.set("lastFolderOutage", std::move(o));
    });
  }
  return ok();
}

FolderDown folderDown() {
  std::lock_guard lock(gFdMu);
  return gFd;
}

void resetFolderStateForTest() {
  std::lock_guard lock(gFdMu);
  gFd = {};
}

std::string folderMsg(const std::string& folder, TimePoint since) {
  std::string when = whenText(since, false);
  if (usesDatabase()) {
    return "Tessary_Accounting_Sync can't reach the shop's database (since " + when +
           "), so nothing can be posted to QuickBooks. Check that the shop's server is turned on and on the "
           "network. It syncs by itself at the next check-in once the server answers.";
  }
  if (!folder.empty()) {
    // A non-empty note replaces the general advice below and sends the reader to set up the
    // database instead.
    if (std::string note = store::MovedNote(folder); !note.empty()) {
      return note + " Open Tessary_Accounting_Sync's page (" + pageURL() +
             ") on this computer and set it up with the shop's database.";
    }
  }
  return "Tessary_Accounting_Sync can't open the data folder " + folder + " (since " + when +
         "), so nothing can be posted to QuickBooks. Check that the computer the folder is on is turned on "
         "and on the network, then open " +
         folder +
         " in File Explorer on this computer (Windows may need you to sign in to it). It syncs by itself at "
         "the next check-in once the folder opens.";
}

}  // namespace tessary::acctsync
