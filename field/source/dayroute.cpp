#include "field/source/dayroute.h"

#include <cmath>

#include "field/source/datadir.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/utf8.h"
#include "shared/core/timetext.h"
#include "shared/json/json.h"
#include "shared/maps/chain.h"
#include "shared/maps/geocache.h"
#include "shared/maps/mapsprov.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::field {
namespace {

constexpr int64_t kBodyCap = 65536;
constexpr std::size_t kMaxStops = 30;
constexpr double kSameLegSecs = 60;

struct RouteIn {
  std::optional<maps::llPt> from;
  std::string fromAddr;
  std::vector<dayroute::stopIn> stops;
};

bool numberOrNull(const json::Value& v) { return v.isNull() || v.isNumber(); }
double numberOf(const json::Value& v) { return v.isNumber() ? v.asDouble().value_or(0) : 0; }

// The body as the phone sends it; a member of the wrong type fails the whole request.
std::optional<RouteIn> decodeRoute(const std::string& body) {
  auto v = json::parse(body);
  if (!v || !(v->isObject() || v->isNull())) return std::nullopt;
  RouteIn in;
  if (v->isNull()) return in;
  // A null position or stop list is the same as none.
  if (const json::Value* f = json::findCI(*v, "from"); f != nullptr && !f->isNull()) {
    if (!f->isObject()) return std::nullopt;
    const json::Value* lat = json::findCI(*f, "lat");
    const json::Value* lng = json::findCI(*f, "lng");
    if ((lat && !numberOrNull(*lat)) || (lng && !numberOrNull(*lng))) return std::nullopt;
    in.from = maps::llPt{lat ? numberOf(*lat) : 0, lng ? numberOf(*lng) : 0};
  }
  auto fromAddr = json::optString(*v, "fromAddr");
  if (!fromAddr) return std::nullopt;
  in.fromAddr = fromAddr->value_or("");
  auto stops = dayroute::decodeStops(*v);
  if (!stops) return std::nullopt;
  in.stops = std::move(*stops);
  return in;
}

maps::GeoResult geocodeText(std::string_view text) { return dayroute::geocodeAddr(text, text::cutRunes); }

double whole(double v) { return std::round(v); }

std::string routesDir(const std::string& dataDir) { return dataDir + "/rovarin/routes"; }

std::string encodeRoute(const phoneRoute& p) {
  json::Writer out({.indent = 1, .escapeHtml = false});
  out.beginObject().member("tech", p.tech).member("day", p.day).member("at", p.at).key("order").beginArray();
  for (const auto& s : p.order)
    out.beginObject().member("id", s.id).member("legSec", s.legSec).member("legM", s.legM).endObject();
  out.endArray().key("unlocated").beginArray();
  for (const auto& id : p.unlocated) out.value(id);
  out.endArray()
      .member("totalSec", p.totalSec)
      .member("totalM", p.totalM)
      .member("estimated", p.estimated)
      .member("fromPhone", p.fromPhone)
      .member("zurireduSet", p.zurireduSet);
  if (!p.zurireduAt.empty()) out.member("zurireduAt", p.zurireduAt);
  out.endObject();
  return out.take();
}

// A member that is absent or null reads as its zero value; one of another type fails.
bool textOf(const json::Value& o, std::string_view k, std::string& out) {
  const json::Value* v = o.find(k);
  if (v == nullptr || v->isNull()) return true;
  if (!v->isString()) return false;
  out = v->str();
  return true;
}
bool boolOf(const json::Value& o, std::string_view k, bool& out) {
  const json::Value* v = o.find(k);
  if (v == nullptr || v->isNull()) return true;
  if (!v->isBool()) return false;
  out = v->asBool();
  return true;
}
bool numOf(const json::Value& o, std::string_view k, double& out) {
  const json::Value* v = o.find(k);
  if (v == nullptr || v->isNull()) return true;
  if (!v->isNumber()) return false;
  out = v->asDouble().value_or(0);
  return true;
}

std::optional<phoneRoute> decodePhoneRoute(const std::string& bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return std::nullopt;
  phoneRoute p;
  if (!textOf(*v, "tech", p.tech) || !textOf(*v, "day", p.day) || !textOf(*v, "at", p.at) ||
      !numOf(*v, "totalSec", p.totalSec) || !numOf(*v, "totalM", p.totalM) ||
      !boolOf(*v, "estimated", p.estimated) || !boolOf(*v, "fromPhone", p.fromPhone) ||
      !boolOf(*v, "zurireduSet", p.zurireduSet) || !textOf(*v, "zurireduAt", p.zurireduAt))
    return std::nullopt;
  if (const json::Value* order = v->find("order"); order && !order->isNull()) {
    if (!order->isArray()) return std::nullopt;
    for (const auto& s : order->array()) {
      phoneStop st;
      if (!s.isNull() && (!s.isObject() || !textOf(s, "id", st.id) || !numOf(s, "legSec", st.legSec) ||
                          !numOf(s, "legM", st.legM)))
        return std::nullopt;
      p.order.push_back(std::move(st));
    }
  }
  if (const json::Value* un = v->find("unlocated"); un && !un->isNull()) {
    if (!un->isArray()) return std::nullopt;
    for (const auto& id : un->array()) {
      if (!id.isString()) return std::nullopt;
      p.unlocated.push_back(id.str());
    }
  }
  return p;
}

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + ids[i];
  return out;
}

}  // namespace

bool sameRoute(const std::string& stored, const phoneRoute& next) {
  auto old = decodePhoneRoute(stored);
  if (!old) return false;
  if (old->day != next.day || old->zurireduAt != next.zurireduAt || old->zurireduSet != next.zurireduSet ||
      old->order.size() != next.order.size() || joined(old->unlocated) != joined(next.unlocated) ||
      old->fromPhone != next.fromPhone)
    return false;
  for (std::size_t i = 0; i < old->order.size(); ++i) {
    if (old->order[i].id != next.order[i].id) return false;
    if (std::fabs(old->order[i].legSec - next.order[i].legSec) > kSameLegSecs) return false;
  }
  return true;
}

void savePhoneRoute(const std::string& dataDir, const std::string& tech, const std::vector<stopOut>& stops,
                    bool estimated, bool fromPhone, double totalSec, double totalM,
                    const std::vector<std::string>& unlocated,
                    const std::optional<dayroute::dispRoute>& disp) {
  if (dataDir.empty() || text::trimSpace(tech).empty()) return;
  TimePoint t = tessary::now();
  phoneRoute p;
  p.tech = tech;
  p.day = store::localDay();
  p.at = timefmt::rfc3339Local(t);
  for (const auto& s : stops) p.order.push_back({s.id, whole(s.legSec), whole(s.legM)});
  p.unlocated = unlocated;
  p.totalSec = whole(totalSec);
  p.totalM = whole(totalM);
  p.estimated = estimated;
  p.fromPhone = fromPhone;
  p.zurireduSet = disp.has_value();
  if (disp) p.zurireduAt = disp->at;

  // A data folder that can't be reached is never made again here.
  if (!reachable(dataDir)) return;
  const std::string dir = routesDir(dataDir);
  if (!store::fsMkdirAll(dir)) return;
  // The name comes only from the slug, which holds nothing but a-z, 0-9 and "-".
  const std::string file = dir + "/" + dayroute::techSlug(tech) + ".json";
  if (auto stored = store::Read(file)) {
    if (sameRoute(*stored, p)) return;
    if (!decodePhoneRoute(*stored)) {
      const std::string aside = file + ".bad-" + std::to_string(t.time_since_epoch().count());
      if (!store::Rename(file, aside)) return;
    }
  }
  // The plan is answered all the same; the board shows the route of the next plan that saves.
  (void)store::WriteAtomic(file, encodeRoute(p), "field");
}

void handleRoute(web::ResponseWriter& w, web::Request& r) {
  if (!postOnly(w, r)) return;
  r.limitBody(kBodyCap);
  auto body = r.readAll();
  std::optional<RouteIn> in;
  if (body) in = decodeRoute(*body);
  if (!in) {
    json::Value e = json::Value::newObject();
    e.set("error", "bad request");
    return jsonOut(w, 400, e);
  }
  if (in->stops.size() > kMaxStops) in->stops.resize(kMaxStops);
  const std::string tech = sessionTech(r);
  // Looked at before the lookups: a data folder that can't be reached now gets no saved route, even
  // when something on the way makes its folder again.
  std::string dir = dataDir();
  if (!reachable(dir)) dir.clear();

  std::optional<maps::llPt> start;
  bool fromAddrBad = false;
  if (in->from && !(in->from->Lat == 0 && in->from->Lng == 0) && std::fabs(in->from->Lat) <= 90 &&
      std::fabs(in->from->Lng) <= 180) {
    start = in->from;
  } else if (!text::trimSpace(in->fromAddr).empty()) {
    maps::GeoResult g = geocodeText(in->fromAddr);
    if (g.found)
      start = maps::llPt{g.lat, g.lng};
    else
      fromAddrBad = true;
  }

  std::vector<std::string> addrs;
  for (const auto& s : in->stops) addrs.push_back(s.addr);
  std::vector<maps::GeoResult> found = dayroute::geocodeStops(addrs, text::cutRunes);
  auto [points, located, unlocated] = dayroute::locateStops(in->stops, found, start);

  json::Writer out({.escapeHtml = false});
  out.beginObject();
  auto head = [&](const std::vector<stopOut>& order) {
    out.key("order").beginArray();
    for (const auto& s : order) {
      out.beginObject()
          .member("id", s.id)
          .member("lat", s.lat)
          .member("lng", s.lng)
          .member("legSec", s.legSec)
          .member("legM", s.legM);
      if (s.first != 0) out.member("first", s.first);
      if (s.placed) out.member("placed", true);
      out.endObject();
    }
    out.endArray().key("unlocated").beginArray();
    for (const auto& id : unlocated) out.value(id);
    out.endArray().member("fromUsed", start.has_value()).member("fromAddrBad", fromAddrBad);
    if (start) out.key("from").beginObject().member("lat", start->Lat).member("lng", start->Lng).endObject();
  };

  if (located.empty()) {
    auto disp = dayroute::dispRouteFor(dir, tech);
    savePhoneRoute(dir, tech, {}, false, start.has_value(), 0, 0, unlocated, disp);
    head({});
    out.endObject();
    return jsonOutText(w, 200, out.str());
  }

  maps::DriveVia m = maps::driveMatrixVia(points);
  auto disp = dayroute::dispRouteFor(dir, tech);
  const std::vector<std::string> noOrder;
  const std::vector<std::string>& dispOrder = disp ? disp->order : noOrder;
  std::vector<int> seq = dayroute::planSeq(located, dispOrder, start ? 0 : -1, m.secs);

  std::vector<stopOut> order;
  double totalSec = 0, totalM = 0;
  int prev = start ? 0 : -1;
  for (int idx : seq) {
    const auto& rs =
        *std::find_if(located.begin(), located.end(), [idx](const auto& s) { return s.idx == idx; });
    stopOut s{rs.id, points[idx].Lat, points[idx].Lng, 0, 0, rs.first, false};
    s.placed = std::find(dispOrder.begin(), dispOrder.end(), rs.id) != dispOrder.end();
    if (prev >= 0) {
      s.legSec = m.secs[prev][idx];
      s.legM = m.meters[prev][idx];
      totalSec += s.legSec;
      totalM += s.legM;
    }
    prev = idx;
    order.push_back(std::move(s));
  }

  std::vector<maps::llPt> path;
  if (start) path.push_back(*start);
  for (const auto& s : order) path.push_back({s.lat, s.lng});
  maps::Line line;
  bool straight = true;
  if (path.size() >= 2 && !m.estimated) {
    maps::RouteLineVia rl = maps::routeLine(path);
    if (!rl.via.empty()) {
      line = std::move(rl.line);
      straight = false;
    }
  }
  if (straight)
    for (const auto& p : path) line.push_back({p.Lat, p.Lng});

  head(order);
  out.member("via", m.via);
  if (m.via == "google" && maps::mapsTraffic()) out.member("traffic", true);
  out.key("line").beginArray();
  for (const auto& p : line) out.beginArray().value(p[0]).value(p[1]).endArray();
  out.endArray()
      .member("totalSec", totalSec)
      .member("totalM", totalM)
      .member("estimated", m.estimated)
      .member("straight", straight);
  if (disp) out.key("zuriredu").beginObject().member("by", disp->by).member("at", disp->at).endObject();
  out.endObject();

  savePhoneRoute(dir, tech, order, m.estimated, start.has_value(), totalSec, totalM, unlocated, disp);
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::field
