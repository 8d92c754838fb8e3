#include "shared/maps/trip.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "shared/core/utf8.h"
#include "shared/maps/chain.h"
#include "shared/maps/free.h"
#include "shared/maps/geocache.h"

namespace tessary::maps {
namespace {

constexpr std::size_t kAddrRunes = 300;

double tenths(double miles) { return std::round(miles * 10) / 10; }

std::optional<llPt> geocodeText(const std::string& text) {
  std::string_view t = text::trimSpace(text);
  if (t.empty()) return std::nullopt;
  GeoResult g = geocode(std::string(text::cutRunes(t, kAddrRunes)));
  if (!g.found) return std::nullopt;
  return llPt{g.lat, g.lng};
}

std::optional<llPt> startPoint(const json::Value* from) {
  if (from == nullptr || !from->isObject()) return std::nullopt;
  const json::Value& lat = (*from)["lat"];
  const json::Value& lng = (*from)["lng"];
  if (lat.isNumber() && lng.isNumber()) {
    double a = lat.asDouble().value_or(0), b = lng.asDouble().value_or(0);
    if (a != 0 || b != 0) return llPt{a, b};
  }
  const json::Value& addr = (*from)["addr"];
  if (addr.isString()) return geocodeText(addr.str());
  return std::nullopt;
}

bool accepted(const EndPos& p) {
  if (p.lat == 0 && p.lng == 0) return false;
  if (std::fabs(p.lat) > 90 || std::fabs(p.lng) > 180) return false;
  return p.acc == 0 || p.acc <= 1500;
}

}  // namespace

RoadDistance roadMeters(llPt a, llPt b) {
  if (RoadMeters g = roadMetersVia(a, b); g.found && g.meters > 0) return {g.meters, false};
  auto v = getJSONURL(osrmBase() + "/route/v1/driving/" + osrmCoords({a, b}) + "?overview=false");
  if (v && (*v)["code"].str() == "Ok" && !(*v)["routes"].array().empty()) {
    if (auto d = (*v)["routes"].at(0)["distance"].asDouble(); d && *d >= 0) return {*d, false};
  }
  return {1.25 * haversineM(a, b), true};
}

TripMiles tripMiles(const json::Value* from, const EndPos* end, const std::string& endAddr, double gpsMiles,
                    int gpsPoints) {
  bool believable = gpsMiles > 0.05 && gpsPoints > 4 && gpsMiles < 500;
  std::optional<llPt> a = startPoint(from);
  std::optional<llPt> b;
  if (a) {
    if (end != nullptr && accepted(*end))
      b = llPt{end->lat, end->lng};
    else
      b = geocodeText(endAddr);
  }
  if (a && b) {
    RoadDistance road = roadMeters(*a, *b);
    double roadMiles = road.meters / kMetersPerMile;
    TripMiles out{roadMiles, road.estimated ? "estimate" : "road", true};
    if (believable && gpsMiles >= 0.85 * roadMiles && (gpsMiles <= 2.5 * roadMiles || roadMiles < 0.3)) {
      out.miles = gpsMiles;
      out.how = "gps";
    }
    out.miles = tenths(out.miles);
    return out;
  }
  if (believable) return {tenths(gpsMiles), "gps", true};
  return {};
}

std::string fmtMiles(double miles) {
  char buf[64];
  // printf rounds an exact half to the even digit, as the shop's printed miles always have.
  std::snprintf(buf, sizeof buf, miles < 10 ? "%.1f mi" : "%.0f mi", miles);
  return buf;
}

}  // namespace tessary::maps
