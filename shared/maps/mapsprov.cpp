/*
 * Keeps the choice of map provider in a settings file under the data folder and tells callers
 * whether Google is in force and with which key. Two web handlers change the choice or test the
 * key; Google has to pass a live test before it is saved as the provider. The key itself sits in a
 * second file, read by addrKey. mapsMu guards the short-lived settings cache and the record of
 * successes and failures; it isn't recursive, so code that holds it must not call mapsLoad,
 * mapsNote or mapsStatus.
 */
#include "shared/maps/mapsprov.h"

#include <chrono>
#include <mutex>

#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/maps/google.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::maps {
namespace {

// A downtown address that the Geocoding API resolves precisely, and two points about 10 km
// apart in the same city, for the live test of a key.
constexpr const char* kTestAddress = "233 S Wacker Dr, Chicago, IL 60606";
constexpr llPt kTestFrom{41.87887, -87.63591};
constexpr llPt kTestTo{41.96800, -87.65900};

constexpr const char* kSaveRefused =
    "Maps are set in Tessary Zuriredu > ⚙ Settings > General (needs Settings change).";
constexpr const char* kCheckRefused = "Only someone who can change Settings can test the maps key.";
constexpr const char* kUnreadable = "The maps settings file can't be read - nothing was changed.";

std::mutex dirFnMu;
std::function<std::string()> dirFn;
std::string writerTag = "maps";

std::mutex mapsMu;
mapsCfg mapsCache;
std::string mapsCacheD;
TimePoint mapsCacheAt;
bool mapsCacheSet = false;
std::string mapsLastErr;
TimePoint mapsErrAt;
std::string mapsErrAPI;
// Last success per service, kept in memory and so gone after a restart.
std::map<std::string, TimePoint> mapsOKAt;

std::string settingsFile(const std::string& dir) { return dir + "/zuriredu/mapsprov.json"; }

std::string stamp(TimePoint t) { return timefmt::formatRfc3339(t, timefmt::Zone::local()); }

// Each member that has the expected type is taken; the rest stay as defaults.
mapsCfg decodeCfg(const json::Value& v) {
  mapsCfg c;
  // Cleared so that mapsLoad settles a missing provider: anything there but "google" becomes
  // "osm".
  c.provider = "";
  if (auto s = json::optString(v, "provider"); s && *s) c.provider = **s;
  if (auto s = json::optString(v, "browserKey"); s && *s) c.browserKey = **s;
  if (auto b = json::optBool(v, "traffic"); b && *b) c.traffic = **b;
  if (auto s = json::optString(v, "updated"); s && *s) c.updated = **s;
  if (auto s = json::optString(v, "by"); s && *s) c.by = **s;
  return c;
}

std::string encodeCfg(const mapsCfg& c) {
  json::Writer w({.indent = 2, .escapeHtml = false});
  w.beginObject().member("provider", c.provider);
  if (!c.browserKey.empty()) w.member("browserKey", c.browserKey);
  if (c.traffic) w.member("traffic", true);
  if (!c.updated.empty()) w.member("updated", c.updated);
  if (!c.by.empty()) w.member("by", c.by);
  w.endObject();
  return w.take();
}

// A check of shape, not of validity. An empty key passes, which is how handleSettings lets a saved
// browser key be cleared.
bool keyLooksWrong(std::string_view k) {
  if (k.size() > 200) return true;
  return k.find_first_of(" \t\r\n\"'<>&") != std::string_view::npos;
}

json::Value checksValue(const std::map<std::string, std::string>& checks) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, s] : checks) v.set(k, s);
  return v;
}

// Any method but POST just answers with the status. A POST is merged into the current settings,
// and each refusal returns before WriteAtomic, so the old file stays as it was.
void handleSettings(const AdminFn& admin, web::ResponseWriter& w, web::Request& r) {
  w.header().set("Cache-Control", "no-store");
  std::string dir = mapsDir();
  if (r.method != "POST") {
    web::writeJson(w, 200, mapsStatus(dir));
    return;
  }
  auto [allowed, who] = admin(r);
  if (!allowed) {
    web::jsonError(w, 403, kSaveRefused);
    return;
  }
  // A body that doesn't decode counts as nothing sent.
  json::Value body;
  // Set before readAll, which it bounds. A POST with nothing usable still goes on to the save: the
  // values stay, but updated and by are rewritten.
  r.limitBody(4096);
  if (auto raw = r.readAll()) {
    if (auto v = json::parse(*raw)) body = std::move(*v);
  }
  auto provider = json::optString(body, "provider");
  auto browserKey = json::optString(body, "browserKey");
  auto traffic = json::optBool(body, "traffic");

  auto info = dir.empty() ? Result<store::FileInfo>(failMsg("no folder")) : store::Stat(dir);
  // Checked early, so that MkdirAll further down isn't run on a data folder that is gone.
  if (!info || !info->isDir) {
    web::jsonError(w, 503, "The data folder can't be reached right now.");
    return;
  }
  // A settings file that is there but can't be read stays as it is.
  if (auto old = store::Read(settingsFile(dir)); !old) {
    if (!old.error().is(ErrNotFound)) {
      web::jsonError(w, 500, kUnreadable);
      return;
    }
  } else if (auto v = json::parse(*old); !v || !v->isObject()) {
    web::jsonError(w, 500, kUnreadable);
    return;
  }

  // Members that weren't sent keep their current values; an empty provider counts as not sent.
  mapsCfg cfg = mapsLoad(dir);
  if (provider && *provider && !(*provider)->empty()) {
    if (**provider != "google" && **provider != "osm") {
      web::jsonError(w, 400, "bad provider");
      return;
    }
    cfg.provider = **provider;
  }
  if (browserKey && *browserKey) {
    std::string k(text::trimSpace(**browserKey));
    if (keyLooksWrong(k)) {
      web::jsonError(w, 400, "That doesn't look like a Google Maps API key.");
      return;
    }
    cfg.browserKey = k;
  }
  if (traffic && *traffic) cfg.traffic = **traffic;

  std::optional<std::map<std::string, std::string>> checks;
  // Goes by the merged provider, so while Google is chosen even a change of traffic alone is
  // tested live.
  if (cfg.provider == "google") {
    std::string key = addrKey(dir);
    if (key.empty()) {
      web::jsonError(
          w, 400,
          "Save a Google Maps API key in 📍 Address look-up first - the same key is used for maps and "
          "routing.");
      return;
    }
    checks = mapsCheck(key, cfg.traffic);
    const std::string& g = (*checks)["geocode"];
    const std::string& rt = (*checks)["routes"];
    if (g != "ok" || rt != "ok") {
      std::string msg = "Google isn't ready yet, so it wasn't turned on:";
      if (g != "ok") msg += " Addresses - " + g + ".";
      if (rt != "ok") msg += " Drive times - " + rt + ".";
      json::Value ans;
      ans.set("error", msg);
      ans.set("checks", checksValue(*checks));
      web::writeJson(w, 400, ans);
      return;
    }
  }
  cfg.updated = stamp(now());
  cfg.by = who;
  (void)store::MkdirAll(dir + "/zuriredu");
  if (auto st = store::WriteAtomic(settingsFile(dir), encodeCfg(cfg), mapsWriterTag()); !st) {
    web::jsonError(w, 500, st.error().message());
    return;
  }
  {
    std::lock_guard lock(mapsMu);
    // Makes mapsStatus below read the file just written instead of an older copy. The block has to
    // end first, because mapsStatus takes the same lock.
    mapsCacheSet = false;
    if (cfg.provider == "osm") mapsLastErr.clear();
  }
  json::Value ans = mapsStatus(dir);
  if (checks) ans.set("checks", checksValue(*checks));
  web::writeJson(w, 200, ans);
}

// Tests the saved key without changing the settings. A service that fails still gives 200, with
// its sentence under "checks".
void handleCheck(const AdminFn& admin, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") {
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.writeHeader(405);
    (void)w.write("method not allowed");
    return;
  }
  if (!admin(r).first) {
    web::jsonError(w, 403, kCheckRefused);
    return;
  }
  std::string dir = mapsDir();
  std::string key = dir.empty() ? "" : addrKey(dir);
  if (key.empty()) {
    web::jsonError(w, 400, "No Google Maps API key is saved in 📍 Address look-up.");
    return;
  }
  json::Value ans;
  ans.set("checks", checksValue(mapsCheck(key, mapsTraffic())));
  web::writeJson(w, 200, ans);
}

}  // namespace

void setMapsDirFn(std::function<std::string()> fn) {
  std::lock_guard lock(dirFnMu);
  dirFn = std::move(fn);
}

std::string mapsDir() {
  std::function<std::string()> fn;
  {
    std::lock_guard lock(dirFnMu);
    // Copied under the lock and called after it, so a slow folder lookup holds nobody up and one
    // that calls setMapsDirFn can't deadlock.
    fn = dirFn;
  }
  return fn ? fn() : "";
}

void setMapsWriterTag(std::string tag) { writerTag = std::move(tag); }
const std::string& mapsWriterTag() { return writerTag; }

// Not cached, so a newly saved key counts at the next call. No folder, a file that can't be read
// and bad JSON all look like no key.
std::string addrKey(const std::string& dataDir) {
  if (dataDir.empty()) return "";
  auto b = store::Read(dataDir + "/zuriredu/maps.json");
  if (!b) return "";
  auto v = json::parse(*b);
  if (!v) return "";
  return std::string(text::trimSpace((*v)["googleKey"].str()));
}

// Holds the lock during the read, so callers that arrive together share one load. One folder is
// remembered, for ten seconds, so a change made by another program can go unseen that long.
mapsCfg mapsLoad(const std::string& dataDir) {
  std::lock_guard lock(mapsMu);
  TimePoint t = now();
  if (mapsCacheSet && dataDir == mapsCacheD && t - mapsCacheAt < std::chrono::seconds(10)) return mapsCache;
  mapsCfg c;
  c.provider = "";
  if (!dataDir.empty()) {
    if (auto b = store::Read(settingsFile(dataDir))) {
      if (auto v = json::parse(*b)) c = decodeCfg(*v);
    }
  }
  // A missing or unreadable file ends here too, so Google is used only on a clear choice.
  if (c.provider != "google") c.provider = "osm";
  mapsCache = c;
  mapsCacheD = dataDir;
  mapsCacheAt = t;
  mapsCacheSet = true;
  return c;
}

bool mapsTraffic() {
  std::string dir = mapsDir();
  return !dir.empty() && mapsLoad(dir).traffic;
}

// Empty means Google isn't to be used: it takes both the setting and a saved key.
std::string mapsGoogle() {
  std::string dir = mapsDir();
  if (dir.empty() || mapsLoad(dir).provider != "google") return "";
  return addrKey(dir);
}

// An empty failure reports a success, which clears the error only if the same service caused it: a
// routes failure stays after a good geocode. One error is kept, so a later one replaces it.
void mapsNote(const std::string& service, const std::string& failure) {
  std::lock_guard lock(mapsMu);
  TimePoint t = now();
  if (!failure.empty()) {
    mapsLastErr = failure;
    mapsErrAt = t;
    mapsErrAPI = service;
    return;
  }
  mapsOKAt[service] = t;
  if (mapsErrAPI == service) mapsLastErr.clear();
}

json::Value mapsStatus(const std::string& dataDir) {
  mapsCfg c = mapsLoad(dataDir);
  bool keySaved = !dataDir.empty() && !addrKey(dataDir).empty();
  // provider is the choice, active what can be used: "google" without a saved key is active "osm".
  // With that key but no browser key, active is "google" and picture "osm".
  std::string active = c.provider == "google" && keySaved ? "google" : "osm";
  std::string picture = active == "google" && !c.browserKey.empty() ? "google" : "osm";
  json::Value s;
  s.set("provider", c.provider);
  s.set("active", active);
  s.set("picture", picture);
  s.set("googleKey", keySaved);
  s.set("browserKeySet", !c.browserKey.empty());
  s.set("traffic", c.traffic && active == "google");
  s.set("trafficSet", c.traffic);
  s.set("updated", c.updated);
  s.set("by", c.by);
  if (picture == "google") s.set("browserKey", c.browserKey);
  json::Value ok = json::Value::newObject();
  {
    std::lock_guard lock(mapsMu);
    // A failure is shown for 604,800 seconds, which is seven days.
    if (!mapsLastErr.empty() && now() - mapsErrAt < std::chrono::seconds(604800)) {
      s.set("lastErr", mapsLastErr);
      s.set("lastErrAt", stamp(mapsErrAt));
    }
    for (const auto& [svc, at] : mapsOKAt) ok.set(svc, stamp(at));
  }
  s.set("lastOK", std::move(ok));
  return s;
}

// Both services are tried even if the first fails, so the map has both entries, each "ok" or a
// sentence. An approximate hit counts as ok.
std::map<std::string, std::string> mapsCheck(const std::string& key, bool traffic) {
  std::map<std::string, std::string> out;
  auto g = googleGeocode(key, kTestAddress);
  if (!g)
    out["geocode"] = g.error().message();
  else if (!g->ok && !g->approx)
    out["geocode"] = "Geocoding API answered but couldn't find a test address";
  else
    out["geocode"] = "ok";
  mapsNote("geocode", out["geocode"] == "ok" ? "" : out["geocode"]);

  // noCache is true so that a pair stored earlier can't pass for a working key.
  auto m = googleMatrix(key, {kTestFrom, kTestTo}, true, traffic);
  out["routes"] = m ? "ok" : m.error().message();
  mapsNote("routes", m ? "" : out["routes"]);
  return out;
}

void mapsRoutes(web::Router& router, const web::Host& host) {
  // Captures a copy of host, as the stored function runs after this call has returned.
  setMapsDirFn([host] { return host.dir(web::Request()); });
  setMapsWriterTag(host.program == web::Program::Field ? "field" : "");
  // Changed by a person the host allows "settings.edit", saved in their name.
  AdminFn admin = [host](web::Request& r) {
    bool ok = host.allows(r, "settings.edit");
    return std::pair<bool, std::string>{ok, ok ? host.person(r) : std::string()};
  };
  host.add(router, "/api/maps/settings", "maps",
           [admin](web::ResponseWriter& rw, web::Request& r) { handleSettings(admin, rw, r); });
  host.add(router, "/api/maps/check", "maps",
           [admin](web::ResponseWriter& rw, web::Request& r) { handleCheck(admin, rw, r); });
}

// Leaves the folder function and the writer tag as they were set.
void mapsResetState() {
  std::lock_guard lock(mapsMu);
  mapsCacheSet = false;
  mapsCacheD.clear();
  mapsLastErr.clear();
  mapsErrAPI.clear();
  mapsOKAt.clear();
}

}  // namespace tessary::maps
