/*
 * Turns a technician's stops into a visiting sequence and reads the orders a dispatcher has set. A
 * request passes through decodeStops, geocodeStops and locateStops, which gives the points of the
 * drive-time table, and planSeq then orders the located stops by their index in that table. Orders
 * are looked up by techKey, so spacing around a name and its case don't matter. Only geocodeStops
 * uses threads, and they are joined before it returns.
 */
#include "shared/dayroute/dayroute.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/maps/bestorder.h"
#include "shared/store/files.h"

namespace tessary::dayroute {

std::string techKey(std::string_view name) { return text::simpleLower(text::trimSpace(name)); }

std::string techSlug(std::string_view name) {
  std::string out;
  bool gap = false;
  for (char c : techKey(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The dash is written only once a kept character follows, so none leads or trails at this
      // point: "José O'Neil" gives "jos-o-neil", with the two bytes of é and the space making one
      // gap.
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  if (out.empty()) return "tech";
  if (out.size() > 60) out.resize(60);
  return out;
}

std::string dispRoutesFile(const std::string& dataDir) { return dataDir + "/zuriredu/routes.json"; }

DispRoutes loadDispRoutes(const std::string& dataDir) {
  DispRoutes out;
  if (dataDir.empty()) return out;
  auto bytes = store::Read(dispRoutesFile(dataDir));
  if (!bytes) return out;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject() || !(*doc)["techs"].isObject()) return out;
  for (const auto& [key, v] : (*doc)["techs"].object()) {
    // A malformed entry is skipped alone, and the other technicians keep their orders.
    if (!v.isObject()) continue;
    dispRoute d;
    d.tech = v["tech"].str();
    d.by = v["by"].str();
    d.at = v["at"].str();
    for (const auto& id : v["order"].array())
      if (id.isString()) d.order.push_back(id.str());
    out.emplace(key, std::move(d));
  }
  return out;
}

std::optional<dispRoute> dispRouteFor(const std::string& dataDir, std::string_view tech) {
  std::string key = techKey(tech);
  if (key.empty()) return std::nullopt;
  DispRoutes all = loadDispRoutes(dataDir);
  auto it = all.find(key);
  if (it == all.end() || it->second.order.empty()) return std::nullopt;
  // all is local to this call, so its entry can be moved out instead of copied.
  return std::move(it->second);
}

std::optional<std::vector<stopIn>> decodeStops(const json::Value& body) {
  std::vector<stopIn> out;
  const json::Value* stops = json::findCI(body, "stops");
  if (stops == nullptr || stops->isNull()) return out;
  if (!stops->isArray()) return std::nullopt;
  for (const auto& s : stops->array()) {
    if (s.isNull()) {
      out.emplace_back();
      continue;
    }
    if (!s.isObject()) return std::nullopt;
    auto id = json::optString(s, "id");
    auto addr = json::optString(s, "addr");
    auto first = json::optInt(s, "first");
    // An empty outer optional means a wrong type and rejects the whole request; a member that is
    // merely absent gets its default on the next line.
    if (!id || !addr || !first) return std::nullopt;
    out.push_back({id->value_or(""), addr->value_or(""), static_cast<int>(first->value_or(0))});
  }
  return out;
}

maps::GeoResult geocodeAddr(std::string_view addr, AddrCut cut) {
  return maps::geocode(std::string(cut(text::trimSpace(addr), kAddrCut)));
}

std::vector<maps::GeoResult> geocodeStops(const std::vector<std::string>& addrs, AddrCut cut) {
  constexpr std::size_t kPool = 4;
  // Sized before the threads start, so the vector never reallocates while workers write to
  // separate elements, and no lock is needed.
  std::vector<maps::GeoResult> out(addrs.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // next++ is atomic and hands each index to one worker; a slow lookup holds up only its own
    // worker while the rest carry on.
    for (std::size_t i = next++; i < addrs.size(); i = next++) out[i] = geocodeAddr(addrs[i], cut);
  };
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < std::min(kPool, addrs.size()); ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  return out;
}

// found must have at least as many entries as stops, since it is read by the same index without a
// check.
locatedStops locateStops(const std::vector<stopIn>& stops, const std::vector<maps::GeoResult>& found,
                         const std::optional<maps::llPt>& start) {
  locatedStops out;
  if (start) out.points.push_back(*start);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (!found[i].found) {
      out.unlocated.push_back(stops[i].id);
      continue;
    }
    // The index is taken before the point is added, so it names that point's row: with a start the
    // first found stop gets 1, without one 0.
    out.located.push_back({static_cast<int>(out.points.size()), stops[i].first, stops[i].id});
    out.points.push_back({found[i].lat, found[i].lng});
  }
  return out;
}

std::vector<int> planSeq(const std::vector<routeStop>& stops, const std::vector<std::string>& order,
                         int start, const maps::Matrix& secs) {
  std::unordered_map<std::string, std::size_t> pos;
  // emplace keeps the first position when an id is listed twice.
  for (std::size_t i = 0; i < order.size(); ++i) pos.emplace(order[i], i);

  std::vector<int> seq;
  for (int rank : {kOnSite, kDriving})
    for (const auto& s : stops)
      if (s.first == rank) seq.push_back(s.idx);

  std::vector<std::pair<std::size_t, int>> listed;
  std::vector<int> emergencies, free;
  for (const auto& s : stops) {
    if (s.first == kOnSite || s.first == kDriving) continue;
    // A listed emergency keeps the dispatcher's place; only unlisted ones move ahead of the list.
    if (auto it = pos.find(s.id); it != pos.end())
      listed.emplace_back(it->second, s.idx);
    else if (s.first == kEmergency)
      emergencies.push_back(s.idx);
    else
      free.push_back(s.idx);
  }
  // Stops that share an id share a position, and the stable sort keeps them in request order.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  // Each group is planned from where the previous one ends. With start 0, stop 3 being driven to,
  // emergency 2, listed stop 4 and ordinary stop 1, the result is 3, 2, 4, 1, and stop 1 is
  // planned from 4.
  int from = seq.empty() ? start : seq.back();
  for (int i : maps::bestOrder(from, emergencies, secs)) seq.push_back(i);
  if (!emergencies.empty()) from = seq.back();
  for (const auto& l : listed) seq.push_back(l.second);
  if (!listed.empty()) from = seq.back();
  for (int i : maps::bestOrder(from, free, secs)) seq.push_back(i);
  return seq;
}

}  // namespace tessary::dayroute
