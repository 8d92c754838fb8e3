/*
 * Answers address, drive-time and road-line questions by asking Google first when mapsGoogle gives
 * a key, then the free services. Drives end in estimates and lines in straight segments when
 * nobody answers, while roadMetersVia has no second source. Each Google attempt is reported
 * through mapsNote, with empty text on success. Service errors stop here: callers read the source
 * name and flags instead.
 */
#include "shared/maps/chain.h"

#include <chrono>

#include "shared/maps/free.h"
#include "shared/maps/google.h"
#include "shared/maps/mapsprov.h"

namespace tessary::maps {

Lookup geoLookup(const std::string& address) {
  bool googleFailed = true;
  std::optional<GeoHit> approx;
  if (std::string key = mapsGoogle(); !key.empty()) {
    auto g = googleGeocode(key, address);
    mapsNote("geocode", g ? "" : g.error().message());
    if (g) {
      googleFailed = false;
      if (g->ok) return {g->lat, g->lng, true, "google", false};
      // An approximate hit is held back so that Census, then Nominatim, can replace it with their
      // own; it answers only when both find nothing.
      if (g->approx) approx = *g;
    }
  }
  auto census = geoCensus(address);
  if (census && census->found) return {census->lat, census->lng, true, "census", false};
  auto osm = geoOSM(address);
  if (osm && osm->found) return {osm->lat, osm->lng, true, "osm", false};
  if (approx) return {approx->lat, approx->lng, true, "google", false};
  Lookup miss;
  // Google counts as silent when it failed or isn't in force now.
  bool googleSilent = googleFailed || mapsGoogle().empty();
  // "No such address" counts as an answer: a Census miss with Nominatim down leaves failed false,
  // so the miss may be cached.
  miss.failed = !census && !osm && googleSilent;
  return miss;
}

bool geoFresh(const geoEntry& e) {
  auto age = now() - e.at;
  // Misses are judged first, whatever their source. After that only Google hits age, so a
  // 31-day-old Google hit is stale and a year-old Census hit isn't.
  if (!e.ok) return age < std::chrono::hours(24);
  if (e.by == "google") return age < std::chrono::hours(24 * 30);
  return true;
}

DriveVia driveMatrixVia(const std::vector<llPt>& pts) {
  if (std::string key = mapsGoogle(); !key.empty() && pts.size() >= 2) {
    auto m = googleMatrix(key, pts, false, mapsTraffic());
    mapsNote("routes", m ? "" : m.error().message());
    if (m) return {std::move(m->secs), std::move(m->meters), false, "google"};
  }
  DriveMatrix d = driveMatrixOSM(pts);
  return {std::move(d.secs), std::move(d.meters), d.estimated, d.estimated ? "" : "osm"};
}

RoadMeters roadMetersVia(llPt a, llPt b) {
  if (std::string key = mapsGoogle(); !key.empty()) {
    auto m = googleMatrix(key, {a, b}, false, false);
    mapsNote("routes", m ? "" : m.error().message());
    // Zero metres counts as no road distance, even when the request succeeded.
    if (m && m->meters[0][1] > 0) return {m->meters[0][1], true};
  }
  return {};
}

RouteLineVia routeLine(const std::vector<llPt>& path) {
  // Built first because it serves both a path too short to route and the last fallback; its secs
  // and meters stay 0.
  RouteLineVia straight;
  for (const auto& p : path) straight.line.push_back({p.Lat, p.Lng});
  if (path.size() < 2) return straight;
  if (std::string key = mapsGoogle(); !key.empty()) {
    auto g = googleLine(key, path);
    mapsNote("routes", g ? "" : g.error().message());
    if (g && g->line.size() > 1) return {std::move(g->line), g->secs, g->meters, "google"};
  }
  auto v =
      getJSONURL(osrmBase() + "/route/v1/driving/" + osrmCoords(path) + "?overview=full&geometries=geojson");
  if (v && (*v)["code"].str() == "Ok" && !(*v)["routes"].array().empty()) {
    const json::Value& r = (*v)["routes"].at(0);
    const json::Array& coords = r["geometry"]["coordinates"].array();
    if (coords.size() > 1) {
      RouteLineVia out;
      // GeoJSON puts longitude first and Line latitude first, so [-87.05, 41.05] becomes {41.05,
      // -87.05}.
      for (const auto& c : coords)
        out.line.push_back({c.at(1).asDouble().value_or(0), c.at(0).asDouble().value_or(0)});
      out.line = thinLine(std::move(out.line));
      out.secs = r["duration"].asDouble().value_or(0);
      out.meters = r["distance"].asDouble().value_or(0);
      out.via = "osm";
      return out;
    }
  }
  return straight;
}

}  // namespace tessary::maps
