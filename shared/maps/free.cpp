/*
 * Asks the Census geocoder, Nominatim and OSRM through one fetcher and turns their JSON into hits
 * and matrices. The geocoders pass errors on, so a caller can tell a silent service from an
 * unknown address, while driveMatrixOSM replaces any failure with estimates. Nominatim's pacing
 * and the User-Agent are shared by the whole process, each under its own lock.
 */
#include "shared/maps/free.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "shared/web/client.h"

namespace tessary::maps {
namespace {

// Callers append paths that begin with a slash, so trailing slashes are cut. An unset, empty or
// all-slash value gives the fallback.
std::string baseFromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  std::string s = v ? v : "";
  while (s.ends_with('/')) s.pop_back();
  return s.empty() ? fallback : s;
}

// Guards userAgent, which may be replaced while other threads send requests.
std::mutex uaMu;
std::string userAgent = "TessaryRovarin/3.50.27 (Tessary locksmith software)";

const web::Client& routeHTTP() {
  static const web::Client client;
  return client;
}

// Pacing runs on the steady clock: it is about real seconds between requests.
std::mutex nomMu;
// Counts only while nomUsed is true; both are guarded by nomMu.
std::chrono::steady_clock::time_point nomLast{};
bool nomUsed = false;

// Takes coordinates sent as text or as numbers. The whole text must be a number, so "41.1x" gives
// 0 rather than 41.1.
double numberText(const json::Value& v) {
  std::string s = v.isString() ? v.str() : v.numberText();
  if (s.empty()) return 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() ? d : 0;
}

}  // namespace

std::string censusBase() { return baseFromEnv("WDL_CENSUS_URL", "https://geocoding.geo.census.gov"); }
std::string nominatimBase() {
  return baseFromEnv("WDL_NOMINATIM_URL", "https://nominatim.openstreetmap.org");
}
std::string osrmBase() { return baseFromEnv("WDL_OSRM_URL", "https://router.project-osrm.org"); }

void setUserAgent(std::string ua) {
  std::lock_guard lock(uaMu);
  userAgent = std::move(ua);
}

Result<json::Value> getJSONURL(const std::string& url) {
  web::Client::Request req;
  req.url = url;
  {
    // Held just for the copy, not during the request.
    std::lock_guard lock(uaMu);
    req.headers.set("User-Agent", userAgent);
  }
  req.headers.set("Accept", "application/json");
  req.timeout = std::chrono::seconds(12);
  req.maxResponseBytes = 8 * 1024 * 1024;
  req.followRedirects = true;
  auto resp = routeHTTP().send(req);
  if (!resp) return fail(resp.error());
  if (resp->status != 200) return failMsg("HTTP " + std::to_string(resp->status));
  return json::parse(resp->body, {.firstValueOnly = true});
}

Result<FreeHit> geoCensus(const std::string& address) {
  auto v = getJSONURL(censusBase() +
                      "/geocoder/locations/onelineaddress?benchmark=Public_AR_Current&format=json&address=" +
                      queryEscape(address));
  if (!v) return fail(v.error());
  const json::Value& matches = (*v)["result"]["addressMatches"];
  if (matches.array().empty()) return FreeHit{};
  const json::Value& c = matches.at(0)["coordinates"];
  // In the Census answer y is the latitude and x the longitude.
  return FreeHit{c["y"].asDouble().value_or(0), c["x"].asDouble().value_or(0), true};
}

Result<FreeHit> geoOSM(const std::string& address) {
  {
    // The lock is kept while sleeping, so waiting threads line up: three calls at once start at
    // about 0, 1.1 and 2.2 s. It is released before the request, so a slow answer delays no one
    // else's start.
    std::lock_guard lock(nomMu);
    auto t = std::chrono::steady_clock::now();
    auto gap = std::chrono::milliseconds(1100);
    if (nomUsed && t - nomLast < gap) {
      std::this_thread::sleep_for(gap - (t - nomLast));
      // A sleep can overrun, so the clock is read again and the next gap counts from the real
      // start.
      t = std::chrono::steady_clock::now();
    }
    nomLast = t;
    nomUsed = true;
  }
  auto v =
      getJSONURL(nominatimBase() + "/search?format=json&limit=1&countrycodes=us&q=" + queryEscape(address));
  if (!v) return fail(v.error());
  if (v->array().empty()) return FreeHit{};
  const json::Value& first = v->at(0);
  FreeHit hit{numberText(first["lat"]), numberText(first["lon"]), false};
  // numberText gives 0 for what it can't read, so 0, 0 is taken as no match.
  hit.found = hit.lat != 0 || hit.lng != 0;
  return hit;
}

DriveMatrix estimateMatrix(const std::vector<llPt>& pts) {
  const std::size_t n = pts.size();
  DriveMatrix out{Matrix(n, std::vector<double>(n, 0)), Matrix(n, std::vector<double>(n, 0)), true};
  for (std::size_t i = 0; i < n; i++)
    for (std::size_t j = 0; j < n; j++) {
      // The last argument marks the diagonal, a point's trip to itself.
      Estimate e = estimateDrive(pts[i], pts[j], i == j);
      out.secs[i][j] = e.secs;
      out.meters[i][j] = e.meters;
    }
  return out;
}

DriveMatrix driveMatrixOSM(const std::vector<llPt>& pts) {
  const std::size_t n = pts.size();
  // Fewer than two points leave nothing to route, so no request is sent.
  if (n < 2) return estimateMatrix(pts);
  auto v = getJSONURL(osrmBase() + "/table/v1/driving/" + osrmCoords(pts) + "?annotations=duration,distance");
  if (!v || (*v)["code"].str() != "Ok") return estimateMatrix(pts);
  const json::Value& durs = (*v)["durations"];
  const json::Value& dists = (*v)["distances"];
  if (durs.array().size() != n || dists.array().size() != n) return estimateMatrix(pts);
  DriveMatrix out{Matrix(n, std::vector<double>(n, 0)), Matrix(n, std::vector<double>(n, 0)), false};
  for (std::size_t i = 0; i < n; i++)
    for (std::size_t j = 0; j < n; j++) {
      const json::Value& d = durs.at(i).at(j);
      const json::Value& m = dists.at(i).at(j);
      // One null cell discards all of OSRM's answer. Measured and estimated values thus never mix,
      // and the estimated flag holds for the whole matrix.
      if (!d.isNumber() || !m.isNumber()) return estimateMatrix(pts);
      out.secs[i][j] = d.asDouble().value_or(0);
      out.meters[i][j] = m.asDouble().value_or(0);
    }
  return out;
}

void freeResetPacing() {
  std::lock_guard lock(nomMu);
  // Clearing the flag is enough, because nomLast isn't read without it.
  nomUsed = false;
}

}  // namespace tessary::maps
