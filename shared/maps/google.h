#pragma once
// The client of Google Maps Platform: geocoding one address, drive matrices and road lines, with
// Google's error replies turned into sentences the office can act on, and two in-memory caches.
// Whether Google is in force is decided by the callers; they pass the server key. The key goes
// only into the request (header or query) and never into an error text.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/maps/points.h"

namespace tessary::maps {

// WDL_GGEO_URL / WDL_GROUTES_URL without trailing "/", else Google's public addresses.
std::string gGeoBase();
std::string gRoutesBase();

// POST of request (JSON) to url with the key and field mask headers; the decoded answer.
Result<json::Value> gPost(const std::string& key, const std::string& url, const std::string& fieldMask,
                          const json::Value& request);

// Google's error message as a sentence for the office (cut at 220 bytes at a character boundary).
std::string gFriendly(std::string_view message);

struct GeoHit {
  double lat = 0;
  double lng = 0;
  bool ok = false;      // a precise hit
  bool approx = false;  // only an approximate hit
};
Result<GeoHit> googleGeocode(const std::string& key, const std::string& address);

struct Matrices {
  Matrix secs;
  Matrix meters;
};
Result<Matrices> googleMatrix(const std::string& key, const std::vector<llPt>& pts, bool noCache,
                              bool traffic);

struct RoadLine {
  Line line;
  double secs = 0;
  double meters = 0;
};
Result<RoadLine> googleLine(const std::string& key, const std::vector<llPt>& path);

// Empties both caches (tests; the caches otherwise live as long as the process).
void googleResetCaches();

}  // namespace tessary::maps
