/*
 * Answers the setup page: one large status object, the list of addresses a phone can open, and
 * three small POST actions that change this PC's settings. The settings live in cfg() and are
 * guarded by cfgMu(); the sign-out and data folder handlers change them and call
 * saveConfigLocked() under one hold of that lock, then reply after letting it go. The status
 * handler first gathers what the data folder tells, then joins it with the settings by technician
 * name, trimmed and in lower case. An unreachable data folder leaves its parts of the status empty
 * or zero and doesn't fail the request.
 */
#include "field/source/admin.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/applock.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/feed.h"
#include "field/source/mailadmin.h"
#include "field/source/opsync.h"
#include "field/source/quotelinks.h"
#include "field/source/requestguard.h"
#include "field/source/secure.h"
#include "field/source/service.h"
#include "field/source/signin.h"
#include "field/source/surveys.h"
#include "field/source/tailscale.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/core/unicode.h"
#include "shared/maps/mapsprov.h"
#include "shared/platform/runvalue.h"
#include "shared/qrcode/qrcode.h"
#include "shared/store/coll.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/managed.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr std::size_t kBodyMax = 4096;

// The key by which names from orders, the office list, the settings and the sessions are matched:
// "  ANN " and "Ann" both become "ann".
std::string lower(std::string_view s) { return text::simpleLower(text::trimSpace(s)); }

// The body's object; empty when it doesn't decode (its members then read as empty).
json::Value bodyOf(web::Request& r) {
  auto b = web::readUpTo(r, kBodyMax);
  auto v = b ? json::parse(*b) : Result<json::Value>(failMsg("unread"));
  return v && v->isObject() ? *v : json::Value::newObject();
}

// The code is drawn from the same url the entry shows, so the two can't differ.
void entry(json::Value& list, const std::string& url, const std::string& kind) {
  json::Value e = json::Value::newObject();
  e.set("url", url);
  e.set("kind", kind);
  e.set("qr", qrcode::pngDataURL(url, 220));
  list.push(std::move(e));
}

// One technician merged from several sources: the office list gives inZuriredu, the settings give
// pinSet, off and set, and the sessions are counted into devices.
struct TechRow {
  std::string name;
  bool pinSet = false, off = false;
  std::string set;
  bool inZuriredu = false;
  int devices = 0, open = 0;
};

void writeError(web::ResponseWriter& w, int status, const std::string& text) {
  web::jsonError(w, status, text, kJsonForm);
}

}  // namespace

json::Value lanAddressesFrom(const LanInput& in) {
  const std::string port = std::to_string(in.port);
  json::Value out = json::Value::newArray();
  // While phones are held to the secure addresses, no plain http address is offered, not even the
  // computer name; the interfaces aren't looked at.
  if (in.blocked) {
    if (!in.tailscaleURL.empty())
      entry(out, in.tailscaleURL, "Secure over Tailscale - phones with Tailscale (works from job sites)");
    for (const auto& url : in.officeURLs)
      entry(out, url,
            "Secure on the office Wi-Fi - phones without Tailscale (install the office certificate once, see above)");
    return out;
  }
  std::vector<std::pair<std::string, std::string>> plain;  // url, kind
  for (const auto& i : in.ifs) {
    // Without an IPv4 address there is nothing to print, and an interface that is down or loopback
    // can't be reached from a phone.
    if (!i.up || i.loopback || !i.v4) continue;
    const std::string url = "http://" + officeca::ipText(*i.v4) + ":" + port + "/";
    if (officeca::inCGNAT(*i.v4)) {
      plain.emplace_back(url, "Tailscale - works from job sites (" + i.name + ")");
    } else if (officeca::privateV4(*i.v4)) {
      plain.emplace_back(url, "Office Wi-Fi only (" + i.name + ")");
    }
  }
  // Moves the Tailscale entries to the front and, being stable, keeps the system's order within
  // both groups. It goes by how the kind text begins, so rewording that text above would change
  // the sorting.
  std::stable_sort(plain.begin(), plain.end(), [](const auto& a, const auto& b) {
    return a.second.starts_with("Tailscale") && !b.second.starts_with("Tailscale");
  });
  if (!in.tailscaleURL.empty())
    entry(out, in.tailscaleURL,
          "Tailscale secure (https) - USE THIS ONE: works from job sites and lets Today's route use the phone's "
          "location");
  for (const auto& [url, kind] : plain) entry(out, url, kind);
  // Lower-cased for the address: "Office-PC" becomes office-pc.local. An empty host gives no
  // entry.
  if (!in.host.empty())
    entry(out, "http://" + text::simpleLower(in.host) + ".local:" + port + "/",
          "Computer name - office Wi-Fi (works even if the number address changes)");
  return out;
}

// Collects the live values and leaves all choices to lanAddressesFrom, which depends on its input
// alone. The members are named in the order LanInput declares them, as the language requires.
json::Value lanAddresses() {
  return lanAddressesFrom({.ifs = officeca::interfaceAddrs(),
                           .host = officeca::hostName(),
                           .port = port(),
                           .tailscaleURL = tsHTTPSInfo()["url"].str(),
                           .blocked = httpBlocked(),
                           .officeURLs = officeHTTPSURLs()});
}

void handleAdminStatus(web::ResponseWriter& w, web::Request&) {
  // Taken once, so the whole answer speaks of the same folder even if the choice changes
  // meanwhile.
  const DataDirChoice dd = dataDirChoice();
  const bool ok = reachable(dd.dir);
  std::size_t systems = 0;
  std::vector<std::string> office;
  std::map<std::string, int> open;  // by name in lower case
  // Nothing in here runs for a folder that can't be opened; the counts then stay 0 and the office
  // list stays empty.
  if (ok) {
    systems = store::Revs(dd.dir, store::Systems).size();
    office = zurireduTechs(dd.dir);
    for (const auto& o : *allOrders(dd.dir)) {
      // An order counts as open unless its status is exactly "done" or "cancel", so "hold" counts
      // and so does "Done". An order without a technician belongs to no row.
      if (text::trimSpace(o->tech()).empty() || o->status() == "done" || o->status() == "cancel") continue;
      ++open[lower(o->tech())];
    }
  }

  std::vector<TechRow> rows;
  std::map<std::string, std::size_t> rowOf;  // by name in lower case
  // Finds or adds the row for a name. The map keeps an index because rows may move in memory as it
  // grows; for the same reason the returned reference holds only until the next call.
  auto rowFor = [&](const std::string& name, bool inZuriredu) -> TechRow& {
    auto [it, added] = rowOf.emplace(lower(name), rows.size());
    if (added) rows.push_back(TechRow{.name = name, .inZuriredu = inZuriredu});
    return rows[it->second];
  };
  // Office names go first, so their spelling and inZuriredu win: a later "ann" from the settings
  // lands on the existing "Ann" row, since inZuriredu is used just when a row is added.
  for (const auto& name : office) rowFor(name, true);
  std::vector<std::pair<std::string, std::string>> deviceRows;  // lastSeen, encoded row
  json::Value options = json::Value::newObject(), techFeat = json::Value::newObject();
  std::string override;
  {
    // Everything needed from the settings is copied out or encoded within this block, so the rest
    // of the answer is built without the lock.
    std::lock_guard held(cfgMu());
    const Config& c = cfg();
    for (const auto& [name, t] : c.techs) {
      TechRow& row = rowFor(name, false);
      // The page learns whether a PIN exists, not its hash.
      row.pinSet = !t.hash.empty();
      row.off = t.off;
      row.set = t.set;
    }
    for (const auto& [key, d] : c.sessions) {
      // Encoded here under the lock. The page gets just the first 16 characters of the session key
      // as the id, which is enough for handleAdminSignout because it matches by prefix.
      json::Writer row;
      row.beginObject()
          .member("id", key.substr(0, 16))
          .member("tech", d.tech)
          .member("name", d.name)
          .member("created", d.created)
          .member("lastSeen", d.lastSeen);
      // The member is left out altogether when the device has no keys.
      if (!d.keys.empty()) {
        row.key("bio").beginArray();
        for (const auto& k : d.keys) row.value(k.kind);
        row.endArray();
      }
      row.endObject();
      // A session whose technician has no row is counted nowhere but is still listed as a device.
      if (auto it = rowOf.find(lower(d.tech)); it != rowOf.end()) ++rows[it->second].devices;
      deviceRows.emplace_back(d.lastSeen, row.take());
    }
    for (const auto& f : featList()) options.set(f.key, featDefaultLocked(c, f.key));
    for (const auto& [name, t] : c.techs) {
      // A technician without own switches is left out, which leaves the defaults in options to
      // speak for them.
      if (t.feat.empty()) continue;
      json::Value feats = json::Value::newObject();
      for (const auto& [k, on] : t.feat) feats.set(k, on);
      techFeat.set(name, std::move(feats));
    }
    override = c.dataDir;
  }
  // Newest first by comparing the time texts, so 2026-01-06T10:00:00-06:00 comes before
  // 2026-01-05T10:00:00-06:00.
  std::stable_sort(deviceRows.begin(), deviceRows.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  json::Writer devices;
  devices.beginArray();
  for (const auto& [seen, row] : deviceRows) devices.raw(row);
  devices.endArray();

  json::Writer techs;
  techs.beginArray();
  for (const auto& t : rows) {
    techs.beginObject()
        .member("name", t.name)
        .member("pinSet", t.pinSet)
        .member("off", t.off)
        .member("set", t.set)
        .member("inZuriredu", t.inZuriredu)
        .member("devices", t.devices)
        .member("open", ok ? open[lower(t.name)] : 0)
        .endObject();
  }
  techs.endArray();
  json::Value maps = maps::mapsStatus(dd.dir);
  // Taken out of the answer, so the key isn't sent with the status.
  maps.erase("browserKey");
  json::Value features = json::Value::newArray();
  for (const auto& f : featList()) {
    json::Value d = json::Value::newObject();
    d.set("key", f.key);
    d.set("label", f.label);
    d.set("help", f.help);
    features.push(std::move(d));
  }
  // May fail; exePath is then empty and fromZip false.
  auto exe = platform::exePath();

  json::Value surveys = json::Value::newArray();
  if (ok) {
    for (auto& sv : listSurveys(dd.dir)) surveys.push(std::move(sv));
  }
  std::string surveysJSON = json::encode(surveys, {.escapeHtml = false});

  // The members go out in the order written here, and the status test compares that order.
  json::Writer out;
  out.beginObject()
      .member("maps", maps)
      .member("version", kVersion)
      .member("port", port())
      .key("techs")
      .raw(techs.str())
      .key("devices")
      .raw(devices.str())
      .member("dataDir", dd.dir)
      .member("dataSource", dd.source)
      .member("override", override)
      .member("desktopDir", desktopLocalDir())
      .member("reachable", ok)
      .member("systems", systems)
      .member("moved", ok ? store::MovedNote(dd.dir) : std::string())
      .member("addresses", lanAddresses())
      .member("autostart", platform::autostartEnabled(runSpec()))
      .member("autostartSupported", true)
      .member("exePath", exe ? *exe : std::string())
      .member("fromZip", exe && platform::runningFromZip(*exe))
      .member("options", options)
      .member("techFeat", techFeat)
      .member("opsErr", opsSyncError())
      .member("features", features)
      .key("surveys")
      .raw(surveysJSON)
      .member("mail", mailStatus())
      .member("quoteLinks", quoteLinkStatus())
      .member("https", tsHTTPSInfo())
      .member("secure", secureStatus())
      .member("lockSecs", lockSecs())
      .member("noBio", !bioAllowed())
      .endObject();
  jsonOutText(w, 200, out.str());
}

void handleAdminSignout(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  const std::string id = bodyOf(r).memberText("id");
  Status saved;
  {
    std::lock_guard held(cfgMu());
    // The id is the start of a session key. One id can match several sessions and ends them all;
    // an empty id, which an undecodable body also gives, begins every key and signs every device
    // out.
    std::erase_if(cfg().sessions, [&](const auto& s) { return s.first.starts_with(id); });
    saved = saveConfigLocked();
  }
  // The sessions are gone from memory; a save that failed is said, never taken as done.
  if (!saved) return writeError(w, 500, saved.error().message());
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

void handleAdminAutostart(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  // The answer below asks the system again, so the page shows the state as it now is and not
  // merely what was requested.
  if (auto st = platform::setAutostart(runSpec(), bodyOf(r).memberBool("on")); !st)
    return writeError(w, 500, st.error().message());
  json::Value out = json::Value::newObject();
  out.set("on", platform::autostartEnabled(runSpec()));
  jsonOut(w, 200, out);
}

void handleAdminDataDir(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  // Comes before the body is read, so while a database holds the data even an empty path is
  // refused.
  if (store::pg::ManagedDataDir().second)
    return writeError(w, 400, store::pg::ManagedNote() + " There's no data folder to change.");
  std::string path(text::trimSpace(bodyOf(r).memberText("path")));
  // An empty path skips the checks and is stored as it is, which removes the override.
  if (!path.empty()) {
    // On this system every absolute path is a folder path.
    path = std::filesystem::path(path).lexically_normal().string();
    // Normalizing can leave one slash at the end: "/shop/./sub/../" becomes "/shop/" and is stored
    // as "/shop". The length check keeps "/" itself from becoming empty.
    if (path.size() > 1 && path.ends_with('/')) path.pop_back();
    if (!path.starts_with('/'))
      return writeError(w, 400, "Enter a full folder path, e.g. \\\\BITWELL\\Tessary or S:\\Keying");
    // From general to specific: first that the folder opens, then that it holds a systems folder,
    // so the page can say which of the two is wrong.
    if (!reachable(path))
      return writeError(w, 400, "This PC can't open that folder. Check the path and that the shared folder is available.");
    if (!store::Exists(store::FolderOf(path, store::Systems)))
      return writeError(w, 400, "That folder doesn't hold Tessary Bitwell data (no systems folder in it).");
  }
  Status saved;
  {
    std::lock_guard held(cfgMu());
    cfg().dataDir = path;
    saved = saveConfigLocked();
  }
  if (!saved) return writeError(w, 500, saved.error().message());
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
