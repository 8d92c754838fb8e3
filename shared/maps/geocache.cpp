#include "shared/maps/geocache.h"

#include <mutex>

#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/maps/chain.h"
#include "shared/maps/mapsprov.h"
#include "shared/maps/points.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::maps {
namespace {

std::mutex geoMu;
json::Object geoCache;
std::string geoFile;
std::string geoRoot;  // the data folder the file lives in; "" for the program's own folder
bool geoLoaded = false;
// The file on disk couldn't be decoded: it is kept aside before the first save replaces it.
bool geoBad = false;
std::string appDir;

std::string cachePath() {
  std::string dir = mapsDir();
  if (!dir.empty()) return dir + "/rovarin/geocache.json";
  return appDir + "/geocache.json";
}

// Caller holds geoMu.
void geoLoad() {
  std::string path = cachePath();
  if (geoLoaded && path == geoFile) return;
  geoCache.clear();
  geoFile = path;
  geoRoot = mapsDir();
  geoLoaded = true;
  geoBad = false;
  auto b = store::Read(path);
  if (!b) {
    geoBad = !b.error().is(ErrNotFound);
    return;
  }
  auto v = json::parse(*b);
  if (!v || !v->isObject()) {
    geoBad = true;
    return;
  }
  geoCache = std::move(v->object());
}

// Caller holds geoMu.
void geoSave() {
  // A data folder that has gone away (an unplugged share) must not come back as an empty local
  // folder; the entries stay in memory until it returns.
  if (!geoRoot.empty() && !store::Exists(geoRoot)) return;
  if (geoBad) {
    std::string aside = geoFile + ".bad-" + std::to_string(now().time_since_epoch().count());
    if (store::Rename(geoFile, aside)) geoBad = false;
  }
  std::string bytes = json::encode(json::Value(geoCache), {.indent = 1, .escapeHtml = false});
  // A failed write leaves the entries in memory; the next save writes them all.
  (void)store::Save(geoFile, bytes, mapsWriterTag());
}

geoEntry entryOf(const json::Value& v) {
  geoEntry e;
  e.lat = v["lat"].asDouble().value_or(0);
  e.lng = v["lng"].asDouble().value_or(0);
  e.ok = v["ok"].asBool();
  e.by = v["by"].str();
  if (auto t = timefmt::parseRfc3339(v["at"].str())) e.at = *t;
  return e;
}

}  // namespace

void setGeoAppDir(std::string dir) {
  std::lock_guard lock(geoMu);
  appDir = std::move(dir);
}

GeoResult geocode(const std::string& address) {
  std::string key = geoKey(address);
  if (key.empty()) return {};
  std::optional<geoEntry> cached;
  {
    std::lock_guard lock(geoMu);
    geoLoad();
    if (auto it = geoCache.find(key); it != geoCache.end()) cached = entryOf(it->second);
  }
  if (cached && geoFresh(*cached)) return {cached->ok, cached->lat, cached->lng};

  Lookup l = geoLookup(address);
  if (l.failed) return {};
  json::Value e;
  e.set("lat", l.lat);
  e.set("lng", l.lng);
  e.set("ok", l.ok);
  e.set("at", timefmt::formatRfc3339Nano(now(), timefmt::Zone::local()));
  if (!l.by.empty()) e.set("by", l.by);
  {
    std::lock_guard lock(geoMu);
    geoLoad();
    geoCache[key] = std::move(e);
    geoSave();
  }
  return {l.ok, l.lat, l.lng};
}

void geoResetCache() {
  std::lock_guard lock(geoMu);
  geoCache.clear();
  geoFile.clear();
  geoLoaded = false;
  geoBad = false;
}

}  // namespace tessary::maps
