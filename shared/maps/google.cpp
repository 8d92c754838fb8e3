/*
 * Sends geocoding, drive matrix and road line requests to Google over one shared HTTP client and
 * turns the replies into plain results or error sentences. Matrices and lines go through gPost and
 * are kept in two in-memory tables, each under its own mutex: a call looks there first, lets the
 * lock go while it waits for the network, and takes it again to store. Geocoding builds its own
 * request and stores nothing here.
 */
#include "shared/maps/google.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "shared/core/clock.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/web/client.h"

namespace tessary::maps {
namespace {

constexpr const char* kGeoDefault = "https://maps.googleapis.com";
constexpr const char* kRoutesDefault = "https://routes.googleapis.com";
constexpr const char* kNoAnswer = "Google didn't answer (no internet?)";
constexpr auto kTimeout = std::chrono::seconds(15);

std::string baseFromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  std::string s = v ? v : "";
  while (s.ends_with('/')) s.pop_back();
  return s.empty() ? fallback : s;
}

const web::Client& gHTTP() {
  static const web::Client client;
  return client;
}

// One directed drive. The traffic flag is part of the value, not of the key, so a pair has one
// slot and an answer in one mode replaces the other mode's.
struct gPair {
  double s = 0;
  double m = 0;
  TimePoint at;
  bool traffic = false;
};
std::mutex gmMu;
// Guarded by gmMu. The key is the two llKey texts joined as "from>to", so the way back has an
// entry of its own.
std::map<std::string, gPair, std::less<>> gmCache;

struct gLineEntry {
  RoadLine line;
  TimePoint at;
};
std::mutex glMu;
std::map<std::string, gLineEntry, std::less<>> glCache;

json::Value waypoint(llPt p) {
  json::Value ll;
  ll.set("latitude", p.Lat);
  ll.set("longitude", p.Lng);
  json::Value loc;
  loc.set("latLng", ll);
  json::Value wp;
  wp.set("location", loc);
  return wp;
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

std::string gGeoBase() { return baseFromEnv("WDL_GGEO_URL", kGeoDefault); }
std::string gRoutesBase() { return baseFromEnv("WDL_GROUTES_URL", kRoutesDefault); }

// The words below must be lower case, since they are looked up in a lower-cased copy. The first
// group that matches wins, so moving a group changes the answer for messages that fit several.
std::string gFriendly(std::string_view message) {
  std::string m = text::simpleLower(message);
  auto any = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (contains(m, w)) return true;
    return false;
  };
  if (any({"has not been used in project", "is disabled", "not activated", "not enabled"}))
    return "this API isn't turned on for the key's Google Cloud project - turn it on in "
           "console.cloud.google.com > "
           "APIs & Services > Library";
  if (any({"billing"})) return "billing isn't set up on the key's Google Cloud project";
  if (any({"api key not valid", "invalid api key", "provided api key is invalid"}))
    return "Google didn't accept the key";
  if (any({"not authorized to use this api", "api_key_service_blocked", "are blocked"}))
    return "the key's API restrictions don't include this API - add it under the key's API restrictions";
  if (any({"referer", "referrer"}))
    return "the key is restricted to websites - this PC needs a key with no website restriction (use the "
           "browser key "
           "only for the map picture)";
  if (message.size() > 220) return std::string(text::cutBytes(message, 220)) + "…";
  return std::string(message);
}

Result<json::Value> gPost(const std::string& key, const std::string& url, const std::string& fieldMask,
                          const json::Value& request) {
  web::Client::Request req;
  req.method = "POST";
  req.url = url;
  req.headers.set("Content-Type", "application/json");
  req.headers.set("X-Goog-Api-Key", key);
  req.headers.set("X-Goog-FieldMask", fieldMask);
  req.body = json::encode(request, {.escapeHtml = false});
  req.timeout = kTimeout;
  req.maxResponseBytes = 16 * 1024 * 1024;
  auto resp = gHTTP().send(req);
  if (!resp) {
    // An answer over the cap is an answer that can't be read, not a lost connection.
    if (resp.error().is(ErrTooBig)) return failMsg("Routes API sent back something unexpected");
    return failMsg(kNoAnswer);
  }
  if (resp->status == 200) {
    auto v = json::parse(resp->body);
    if (!v) return failMsg("Routes API sent back something unexpected");
    return std::move(*v);
  }
  std::string msg;
  if (auto v = json::parse(resp->body)) msg = (*v)["error"]["message"].str();
  if (msg.empty()) msg = "HTTP " + std::to_string(resp->status);
  return failMsg("Routes API: " + gFriendly(msg));
}

Result<GeoHit> googleGeocode(const std::string& key, const std::string& address) {
  web::Client::Request req;
  req.url = gGeoBase() + "/maps/api/geocode/json?components=country:US&address=" + queryEscape(address) +
            "&key=" + queryEscape(key);
  req.timeout = kTimeout;
  req.maxResponseBytes = 4 * 1024 * 1024;
  auto resp = gHTTP().send(req);
  if (!resp) {
    if (resp.error().is(ErrTooBig)) return failMsg("Geocoding API: HTTP 200");
    return failMsg(kNoAnswer);
  }
  // The HTTP status is used just for a body that isn't JSON. Otherwise the body's own "status"
  // decides, as a refusal such as REQUEST_DENIED can arrive with HTTP 200.
  auto v = json::parse(resp->body, {.firstValueOnly = true});
  if (!v) return failMsg("Geocoding API: HTTP " + std::to_string(resp->status));
  const json::Value& a = *v;
  const std::string& status = a["status"].str();
  // Returned with both flags false when the address is unknown. That is a success without a hit,
  // so callers have to look at ok and approx too.
  GeoHit hit;
  if (status == "OK") {
    const json::Value& results = a["results"];
    if (results.array().empty()) return hit;
    const json::Value& first = results.at(0);
    const json::Value& loc = first["geometry"]["location"];
    hit.lat = loc["lat"].asDouble().value_or(0);
    hit.lng = loc["lng"].asDouble().value_or(0);
    // Both signs are needed for approx. A partial match on a ROOFTOP counts as precise, and so
    // does an APPROXIMATE place without partial_match.
    if (first["partial_match"].asBool() && first["geometry"]["location_type"].str() == "APPROXIMATE")
      hit.approx = true;
    else
      hit.ok = true;
    return hit;
  }
  if (status == "ZERO_RESULTS") return hit;
  std::string msg = a["error_message"].str();
  return failMsg("Geocoding API: " + gFriendly(msg.empty() ? status : msg));
}

// Fills what it can from the cache, then asks for each row with at least one missing pair, against
// all points. secs[i][j] is the drive from point i to point j; the diagonal stays 0.
Result<Matrices> googleMatrix(const std::string& key, const std::vector<llPt>& pts, bool noCache,
                              bool traffic) {
  const std::size_t n = pts.size();
  Matrices out{Matrix(n, std::vector<double>(n, 0)), Matrix(n, std::vector<double>(n, 0))};
  const auto fresh = traffic ? std::chrono::minutes(15) : std::chrono::hours(12);
  std::vector<std::string> keys;
  for (const auto& p : pts) keys.push_back(llKey(p));

  std::vector<std::size_t> rows;
  {
    std::lock_guard lock(gmMu);
    TimePoint t = now();
    for (std::size_t i = 0; i < n; i++) {
      bool miss = false;
      for (std::size_t j = 0; j < n; j++) {
        if (j == i) continue;
        // noCache skips the lookup but not the storing further down, so a forced call refreshes
        // the table.
        auto it = noCache ? gmCache.end() : gmCache.find(keys[i] + ">" + keys[j]);
        if (it != gmCache.end() && it->second.traffic == traffic && t - it->second.at <= fresh) {
          out.secs[i][j] = it->second.s;
          out.meters[i][j] = it->second.m;
        } else {
          miss = true;
        }
      }
      if (miss) rows.push_back(i);
    }
  }
  // Also the way out for zero or one point, which have no pairs. It has to stay before the
  // division, which would divide by 0 for an empty list.
  if (rows.empty()) return out;
  // Keeps origins times destinations within 625 per request: 26 points allow 24 rows at a time, so
  // all 26 go as 24 and 2. Above 625 points it is 0, and the loop below would never advance.
  const std::size_t per = 625 / n;
  if (per == 0) return failMsg("too many stops for one request");

  json::Value dests = json::Value::newArray();
  for (const auto& p : pts) {
    json::Value d;
    d.set("waypoint", waypoint(p));
    dests.push(std::move(d));
  }
  const std::string url = gRoutesBase() + "/distanceMatrix/v2:computeRouteMatrix";
  for (std::size_t g = 0; g < rows.size(); g += per) {
    std::vector<std::size_t> group(rows.begin() + g, rows.begin() + std::min(rows.size(), g + per));
    json::Value body;
    json::Value origins = json::Value::newArray();
    for (std::size_t i : group) {
      json::Value o;
      o.set("waypoint", waypoint(pts[i]));
      origins.push(std::move(o));
    }
    body.set("origins", std::move(origins));
    body.set("destinations", dests);
    body.set("travelMode", "DRIVE");
    body.set("routingPreference", traffic ? "TRAFFIC_AWARE" : "TRAFFIC_UNAWARE");
    auto ans = gPost(key, url, "originIndex,destinationIndex,duration,distanceMeters,condition,status", body);
    // One failed group fails the whole call, but pairs stored by earlier groups stay in the cache
    // for a retry.
    if (!ans) return fail(ans.error());

    std::vector<std::vector<bool>> answered(group.size(), std::vector<bool>(n, false));
    {
      std::lock_guard lock(gmMu);
      TimePoint t = now();
      for (const json::Value& el : ans->array()) {
        // A missing index is read as 0, since JSON made from protocol buffers may leave out fields
        // that are zero.
        auto oi = el["originIndex"].isNull() ? Result<int64_t>(0) : el["originIndex"].asInt();
        auto di = el["destinationIndex"].isNull() ? Result<int64_t>(0) : el["destinationIndex"].asInt();
        if (!oi || !di || *oi < 0 || *oi >= static_cast<int64_t>(group.size()) || *di < 0 ||
            *di >= static_cast<int64_t>(n))
          continue;
        // originIndex counts within this request: with group {24, 25}, origin 1 is row 25.
        // Destinations count over all points.
        std::size_t i = group[*oi], j = static_cast<std::size_t>(*di);
        if (i == j) continue;
        const std::string& cond = el["condition"].str();
        int64_t code = el["status"]["code"].asInt().value_or(0);
        if (code != 0 || (!cond.empty() && cond != "ROUTE_EXISTS")) {
          // An estimate fills the result but isn't cached, so the row is asked for again next
          // time.
          Estimate e = estimateDrive(pts[i], pts[j]);
          out.secs[i][j] = e.secs;
          out.meters[i][j] = e.meters;
        } else {
          double s = gSecs(el["duration"].str());
          double m = el["distanceMeters"].asDouble().value_or(0);
          out.secs[i][j] = s;
          out.meters[i][j] = m;
          gmCache[keys[i] + ">" + keys[j]] = {s, m, t, traffic};
        }
        answered[*oi][j] = true;
      }
      // Emptied whole, after the store; this call has already copied its values into out.
      if (gmCache.size() > 20000) gmCache.clear();
    }
    // A pair left out of the reply would otherwise stay 0 and pass for a drive of no length.
    // Estimated pairs count as answered.
    for (std::size_t gi = 0; gi < group.size(); gi++)
      for (std::size_t j = 0; j < n; j++)
        if (j != group[gi] && !answered[gi][j]) return failMsg("Routes API left out some of the stops");
  }
  return out;
}

Result<RoadLine> googleLine(const std::string& key, const std::vector<llPt>& path) {
  std::string ck;
  for (const auto& p : path) {
    if (!ck.empty()) ck += ';';
    ck += llKey(p);
  }
  {
    std::lock_guard lock(glMu);
    auto it = glCache.find(ck);
    if (it != glCache.end() && now() - it->second.at < std::chrono::hours(12)) return it->second.line;
  }
  RoadLine out;
  const std::size_t n = path.size();
  const std::string url = gRoutesBase() + "/directions/v2:computeRoutes";
  // A leg covers up to 11 steps, so at most 10 points lie between its ends, and the next begins
  // where it ended: 24 points go as 0-11, 11-22 and 22-23. The n > 0 test keeps n - 1 from
  // wrapping round for an empty path.
  for (std::size_t s = 0; n > 0 && s < n - 1; s += 11) {
    std::size_t e = std::min(s + 11, n - 1);
    json::Value body;
    body.set("origin", waypoint(path[s]));
    body.set("destination", waypoint(path[e]));
    body.set("travelMode", "DRIVE");
    body.set("routingPreference", "TRAFFIC_UNAWARE");
    body.set("polylineQuality", "HIGH_QUALITY");
    if (e > s + 1) {
      json::Value mids = json::Value::newArray();
      for (std::size_t k = s + 1; k < e; k++) mids.push(waypoint(path[k]));
      body.set("intermediates", std::move(mids));
    }
    auto ans = gPost(key, url, "routes.duration,routes.distanceMeters,routes.polyline.encodedPolyline", body);
    if (!ans) return fail(ans.error());
    const json::Value& routes = (*ans)["routes"];
    if (routes.array().empty()) return failMsg("Routes API found no road route");
    const json::Value& r = routes.at(0);
    Line leg = decodePolyline(r["polyline"]["encodedPolyline"].str());
    // The first point of a later leg repeats the last one of the line so far, so it is dropped.
    std::size_t from = (!out.line.empty() && !leg.empty()) ? 1 : 0;
    out.line.insert(out.line.end(), leg.begin() + from, leg.end());
    out.meters += r["distanceMeters"].asDouble().value_or(0);
    out.secs += gSecs(r["duration"].str());
  }
  out.line = thinLine(std::move(out.line));
  {
    std::lock_guard lock(glMu);
    // Emptied before the store here, so the new line is kept. A failed leg has returned earlier,
    // so no partial line gets in.
    if (glCache.size() > 500) glCache.clear();
    glCache[ck] = {out, now()};
  }
  return out;
}

void googleResetCaches() {
  {
    std::lock_guard lock(gmMu);
    gmCache.clear();
  }
  std::lock_guard lock(glMu);
  glCache.clear();
}

}  // namespace tessary::maps
