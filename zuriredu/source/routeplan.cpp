#include "zuriredu/source/routeplan.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/dayroute/dayroute.h"
#include "shared/maps/chain.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/planqueue.h"

namespace tessary::zuriredu {
namespace {

constexpr std::size_t kMaxBody = 128 << 10;
constexpr std::size_t kPlanStops = 30;
constexpr std::size_t kMapStops = 40;

struct RouteIn {
  std::string fromAddr;
  std::vector<dayroute::stopIn> stops;
  std::vector<std::string> order;  // the dispatcher's order of work order ids
};

// The body as the board sends it; a member of the wrong type fails the whole request.
std::optional<RouteIn> decode(const std::string& body) {
  auto v = json::parse(body);
  if (!v || !(v->isObject() || v->isNull())) return std::nullopt;
  RouteIn in;
  if (v->isNull()) return in;
  auto fromAddr = json::optString(*v, "fromAddr");
  if (!fromAddr) return std::nullopt;
  in.fromAddr = fromAddr->value_or("");
  auto stops = dayroute::decodeStops(*v);
  if (!stops) return std::nullopt;
  in.stops = std::move(*stops);
  if (const json::Value* order = json::findCI(*v, "zurireduOrder"); order != nullptr && !order->isNull()) {
    if (!order->isArray()) return std::nullopt;
    for (const auto& id : order->array()) {
      if (!id.isString()) return std::nullopt;
      in.order.push_back(id.str());
    }
  }
  return in;
}

// POST, the body decoded and the data folder reachable; otherwise the refusal is answered.
std::optional<RouteIn> readRoute(web::ResponseWriter& w, web::Request& r, std::size_t maxStops) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return std::nullopt;
  }
  auto body = readUpTo(r, kMaxBody);
  std::optional<RouteIn> in;
  if (body) in = decode(*body);
  if (!in) {
    jsonError(w, 400, "bad request");
    return std::nullopt;
  }
  if (!dirReachable(dataDir())) {
    answerUnreachable(w);
    return std::nullopt;
  }
  if (in->stops.size() > maxStops) in->stops.resize(maxStops);
  return in;
}

// The start point, when the start address is given and found.
std::optional<maps::llPt> startOf(const RouteIn& in) {
  if (text::trimSpace(in.fromAddr).empty()) return std::nullopt;
  maps::GeoResult g = dayroute::geocodeAddr(in.fromAddr, text::cutBytes);
  if (!g.found) return std::nullopt;
  return maps::llPt{g.lat, g.lng};
}

std::vector<maps::GeoResult> geocodeAll(const RouteIn& in) {
  std::vector<std::string> addrs;
  for (const auto& s : in.stops) addrs.push_back(s.addr);
  return dayroute::geocodeStops(addrs, text::cutBytes);
}

void writeIds(json::Writer& out, std::string_view key, const std::vector<std::string>& ids) {
  out.key(key).beginArray();
  for (const auto& id : ids) out.value(id);
  out.endArray();
}

// The plan of a day, as the route answers it; asks the outside map services, so it runs on the
// plan queue's workers, never in a request.
std::string planText(const RouteIn& in) {
  std::optional<maps::llPt> start = startOf(in);
  std::vector<maps::GeoResult> found = geocodeAll(in);
  auto [points, located, unlocated] = dayroute::locateStops(in.stops, found, start);
  std::vector<std::string> idOf(points.size());  // by point index
  for (const auto& s : located) idOf[s.idx] = s.id;

  json::Writer out({.escapeHtml = true});
  out.beginObject().key("order").beginArray();
  if (located.empty()) {
    out.endArray();
    writeIds(out, "unlocated", unlocated);
    out.member("fromUsed", start.has_value()).member("at", timefmt::rfc3339Local(tessary::now())).endObject();
    return out.str();
  }

  maps::DriveVia m = maps::driveMatrixVia(points);
  std::vector<int> seq = dayroute::planSeq(located, in.order, start ? 0 : -1, m.secs);
  double totalSec = 0, totalM = 0;
  int prev = start ? 0 : -1;
  for (int idx : seq) {
    double legSec = 0, legM = 0;
    if (prev >= 0) {
      // Half away from zero, as std::round does; the totals add the rounded legs.
      legSec = std::round(m.secs[prev][idx]);
      legM = std::round(m.meters[prev][idx]);
    }
    totalSec += legSec;
    totalM += legM;
    out.beginObject().member("id", idOf[idx]).member("legSec", legSec).member("legM", legM).endObject();
    prev = idx;
  }
  out.endArray();
  writeIds(out, "unlocated", unlocated);
  out.member("fromUsed", start.has_value())
      .member("at", timefmt::rfc3339Local(tessary::now()))
      .member("totalSec", totalSec)
      .member("totalM", totalM)
      .member("estimated", m.estimated)
      .endObject();
  return out.str();
}

// Everything the plan depends on: the data folder (its geocode cache) and the planned request.
std::string planKey(const RouteIn& in) {
  json::Writer k;
  k.beginArray().value(dataDir()).value(in.fromAddr).beginArray();
  for (const auto& s : in.stops) k.beginArray().value(s.id).value(s.addr).value(s.first).endArray();
  k.endArray().beginArray();
  for (const auto& id : in.order) k.value(id);
  k.endArray().endArray();
  return k.str();
}

}  // namespace

// Answered at once: the plan when it is known, else {"working": true} with 202 while the plan
// queue works it out (the board asks again).
void handleRoutePlan(web::ResponseWriter& w, web::Request& r) {
  auto in = readRoute(w, r, kPlanStops);
  if (!in) return;
  std::string key = planKey(*in);
  if (auto done = routePlans().ask(key, [in = std::move(*in)] { return planText(in); })) return jsonOutText(w, 200, *done);
  jsonOutText(w, 202, "{\"working\":true}");
}

void handleRouteMap(web::ResponseWriter& w, web::Request& r) {
  auto in = readRoute(w, r, kMapStops);
  if (!in) return;

  std::optional<maps::llPt> start = startOf(*in);
  std::vector<maps::GeoResult> found = geocodeAll(*in);
  std::vector<maps::llPt> path;
  if (start) path.push_back(*start);

  json::Writer out({.escapeHtml = true});
  out.beginObject().key("from");
  if (start)
    out.beginObject().member("lat", start->Lat).member("lng", start->Lng).endObject();
  else
    out.null();
  out.key("stops").beginArray();
  std::vector<std::string> unlocated;
  for (std::size_t i = 0; i < in->stops.size(); ++i) {
    if (!found[i].found) {
      unlocated.push_back(in->stops[i].id);
      continue;
    }
    out.beginObject()
        .member("id", in->stops[i].id)
        .member("lat", found[i].lat)
        .member("lng", found[i].lng)
        .endObject();
    path.push_back({found[i].lat, found[i].lng});
  }
  out.endArray();
  writeIds(out, "unlocated", unlocated);

  maps::RouteLineVia road;
  if (path.size() > 1) road = maps::routeLine(path);
  out.key("line").beginArray();
  for (const auto& p : road.line) out.beginArray().value(p[0]).value(p[1]).endArray();
  out.endArray().member("straight", road.via.empty());
  if (!road.via.empty())
    out.member("totalSec", road.secs).member("totalM", road.meters).member("via", road.via);
  out.endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
