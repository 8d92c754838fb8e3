#pragma once
// Which service answers: Google when the shop turned it on and it works, else the free services,
// else straight-line estimates. Every result names its source; nothing here fails to its caller.

#include <string>
#include <vector>

#include "shared/core/clock.h"
#include "shared/maps/points.h"

namespace tessary::maps {

struct Lookup {
  double lat = 0;
  double lng = 0;
  bool ok = false;
  std::string by;       // "google", "census", "osm"; "" when not found
  bool failed = false;  // no service answered at all: nothing may be cached
};
Lookup geoLookup(const std::string& address);

// The fields of a geocode cache entry that decide whether it may still answer.
struct geoEntry {
  double lat = 0;
  double lng = 0;
  bool ok = false;
  TimePoint at;
  std::string by;
};
bool geoFresh(const geoEntry& e);

struct DriveVia {
  Matrix secs;
  Matrix meters;
  bool estimated = false;
  std::string via;  // "google", "osm" or "" for estimates
};
DriveVia driveMatrixVia(const std::vector<llPt>& pts);

struct RoadMeters {
  double meters = 0;
  bool found = false;  // Google gave a road distance
};
RoadMeters roadMetersVia(llPt a, llPt b);

struct RouteLineVia {
  Line line;
  double secs = 0;
  double meters = 0;
  std::string via;  // "google", "osm" or "" for straight segments
};
RouteLineVia routeLine(const std::vector<llPt>& path);

}  // namespace tessary::maps
