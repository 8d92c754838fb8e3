#pragma once
// The free map services: the US Census geocoder, Nominatim and OSRM, through one small JSON
// fetcher, and the straight-line estimate when routing can't answer.

#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/maps/points.h"

namespace tessary::maps {

// Base addresses: the public services, each replaceable by a developer setting
// (WDL_CENSUS_URL, WDL_NOMINATIM_URL, WDL_OSRM_URL) so tests can point them at a fake.
std::string censusBase();
std::string nominatimBase();
std::string osrmBase();

// The User-Agent of every request to the free services; each program sets its own at start.
void setUserAgent(std::string ua);

// GET of url (12 s, 8 MiB, redirects followed) decoded as JSON; "HTTP %d" for another status.
Result<json::Value> getJSONURL(const std::string& url);

struct FreeHit {
  double lat = 0;
  double lng = 0;
  bool found = false;  // false without an error: the service knew no such address
};
Result<FreeHit> geoCensus(const std::string& address);
// Starts of two requests are at least 1.1 s apart, whatever the number of threads.
Result<FreeHit> geoOSM(const std::string& address);

struct DriveMatrix {
  Matrix secs;
  Matrix meters;
  bool estimated = false;
};
// OSRM's table, or the straight-line estimate for every pair when any cell is missing.
DriveMatrix driveMatrixOSM(const std::vector<llPt>& pts);
DriveMatrix estimateMatrix(const std::vector<llPt>& pts);

// Forgets the last Nominatim start (tests).
void freeResetPacing();

}  // namespace tessary::maps
