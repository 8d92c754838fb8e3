#pragma once
// The dispatcher's stop orders (zuriredu/routes.json, written by the dispatch program), read anew
// on every call; the technician key and file-name slug; and the visiting sequence of a route:
// jobs under way, emergencies, the dispatcher's order, then the least driving.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/maps/geocache.h"
#include "shared/maps/points.h"

namespace tessary::dayroute {

// The name trimmed and in lower case: the key of the orders file.
std::string techKey(std::string_view name);
// The key with every run of characters other than a-z and 0-9 as one "-", "-" trimmed from both
// ends, "tech" when nothing is left, cut to 60 characters: the name of a saved day route.
std::string techSlug(std::string_view name);

struct dispRoute {
  std::string tech;
  std::vector<std::string> order;
  std::string by;
  std::string at;
};
using DispRoutes = std::map<std::string, dispRoute>;

// <dataDir>/zuriredu/routes.json
std::string dispRoutesFile(const std::string& dataDir);
// Technician key to order; a missing, unreadable or undecodable file gives none.
DispRoutes loadDispRoutes(const std::string& dataDir);
// The technician's order, or none for an empty key, no entry or an empty order.
std::optional<dispRoute> dispRouteFor(const std::string& dataDir, std::string_view tech);

// Ranks a phone gives its stops.
inline constexpr int kOnSite = 1;
inline constexpr int kDriving = 2;
inline constexpr int kEmergency = 3;

struct routeStop {
  int idx = 0;    // row and column of the stop in the drive-time table
  int first = 0;  // rank: 0 ordinary, kOnSite, kDriving, kEmergency
  std::string id;
};

// One stop of a route request.
struct stopIn {
  std::string id;
  std::string addr;
  int first = 0;
};
// The request's stops member: {id, addr, first} each, a null entry as an empty stop, a missing or
// null member as none; nothing when a member has the wrong type.
std::optional<std::vector<stopIn>> decodeStops(const json::Value& body);

// How an address text is cut before it is looked up: the field program counts characters, the
// dispatch program bytes (at a character boundary).
using AddrCut = std::string_view (*)(std::string_view text, std::size_t limit);
inline constexpr std::size_t kAddrCut = 300;

// One address, trimmed and cut to kAddrCut by cut, through the shared geocode cache.
maps::GeoResult geocodeAddr(std::string_view addr, AddrCut cut);
// Every address, at most four lookups at the same time; each worker fills only its own slots and
// the call returns when all are done. The results are in the order of addrs.
std::vector<maps::GeoResult> geocodeStops(const std::vector<std::string>& addrs, AddrCut cut);

// The stops geocoded into the points of a drive-time table: the start first (when there is one),
// then each found stop in request order; the ids of the others in request order.
struct locatedStops {
  std::vector<maps::llPt> points;
  std::vector<routeStop> located;
  std::vector<std::string> unlocated;
};
// stops[i] was looked up as found[i] (geocodeStops).
locatedStops locateStops(const std::vector<stopIn>& stops, const std::vector<maps::GeoResult>& found,
                         const std::optional<maps::llPt>& start);

// Every stop's idx exactly once, in visiting order. start is the table index of the start point,
// or -1 without one.
std::vector<int> planSeq(const std::vector<routeStop>& stops, const std::vector<std::string>& order,
                         int start, const maps::Matrix& secs);

}  // namespace tessary::dayroute
