/*
 * Turns a phone's position or a typed place into a start point, and keeps the list of drives in an
 * order's "trips" member. No state is held here: it all lives in the JSON order the caller passes
 * in. tripStart prepares the start point, recordTrip stores it when the drive opens, and the
 * closing call fills in the times and erases it again. The miles therefore have to be worked out
 * from openTrip's result before recordTrip closes the trip.
 */
#include "field/source/trips.h"

#include <chrono>
#include <cmath>

#include "field/source/records.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"

namespace tessary::field {
namespace {

constexpr double kMaxAccuracy = 1500;

// Halves go away from zero: 29.4241234 becomes 29.42412 and -29.424125 becomes -29.42413.
double round5(double d) { return std::round(d * 1e5) / 1e5; }

// A number member as a double; none for anything else.
std::optional<double> number(const json::Value& v, std::string_view key) {
  const json::Value* m = json::findCI(v, key);
  if (m == nullptr || !m->isNumber()) return std::nullopt;
  auto d = m->asDouble();
  if (!d) return std::nullopt;
  return *d;
}

// The open trip of either a record being changed or one only read.
template <class V>
V* openTripOf(V& order, std::string_view tech) {
  V* trips = order.find("trips");
  if (trips == nullptr || !trips->isArray()) return nullptr;
  auto& list = trips->array();
  // Walks from the newest entry back, so a closed drive by the same technician is passed over and
  // an older open one can still be found.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!it->isObject() || !sameName((*it)["tech"].str(), tech)) continue;
    if (str(*it, "arrived").empty()) return &*it;
  }
  return nullptr;
}

}  // namespace

std::optional<json::Value> tripStart(const json::Value* pos, const std::string& fromAddr) {
  if (pos != nullptr && pos->isObject()) {
    auto lat = number(*pos, "lat"), lng = number(*pos, "lng");
    // A position without a numeric accuracy counts as 0 and passes the limit below.
    double acc = number(*pos, "acc").value_or(0);
    if (lat && lng && !(*lat == 0 && *lng == 0) && std::abs(*lat) <= 90 && std::abs(*lng) <= 180 &&
        acc <= kMaxAccuracy) {
      json::Value from = json::Value::newObject();
      from.set("lat", round5(*lat));
      from.set("lng", round5(*lng));
      return from;
    }
  }
  if (fromAddr.empty()) return std::nullopt;
  json::Value from = json::Value::newObject();
  from.set("addr", fromAddr);
  return from;
}

const json::Value* openTrip(const json::Value& order, std::string_view tech) {
  return openTripOf(order, tech);
}

std::string recordTrip(json::Value& order, std::string_view tech, std::string_view action,
                       const std::optional<json::Value>& from, const maps::TripMiles& miles) {
  json::Value* open = openTripOf(order, tech);
  if (action == "enroute") {
    std::string now = nowISO();
    if (open != nullptr) {
      open->set("left", now);
      // Erased even when no new start point came, or the restarted trip would be measured from the
      // old one.
      open->erase("from");
      if (from) open->set("from", *from);
      return "";
    }
    json::Value trip = json::Value::newObject();
    trip.set("tech", tech);
    trip.set("left", now);
    if (from) trip.set("from", *from);
    json::Value* trips = order.find("trips");
    if (trips == nullptr || !trips->isArray()) {
      order.set("trips", json::Value::newArray());
      // Looked up again because the pointer from before the set was null or led to a value that
      // was no array.
      trips = order.find("trips");
    }
    trips->push(std::move(trip));
    return "";
  }
  if (open == nullptr) return "";
  auto left = timefmt::parseRfc3339(str(*open, "left"));
  if (!left) return "";
  TimePoint arrived = tessary::now();
  // The added half minute makes the cast below round to the nearest: 24 min 31 s is 24.52 + 0.5,
  // cut to 25. A clock set back gives 0.
  double mins = std::chrono::duration<double, std::ratio<60>>(arrived - *left).count() + 0.5;
  long minutes = mins < 0 ? 0 : static_cast<long>(mins);
  open->set("arrived", timefmt::formatUtcMillis(arrived));
  open->set("minutes", static_cast<int64_t>(minutes));
  open->erase("from");
  std::string text = fmtMinutes(minutes);
  if (miles.found) {
    open->set("miles", miles.miles);
    open->set("milesHow", miles.how);
    text += ", " + maps::fmtMiles(miles.miles);
  }
  return text;
}

std::string fmtMinutes(long minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " hr";
  return std::to_string(minutes / 60) + " hr " + std::to_string(minutes % 60) + " min";
}

}  // namespace tessary::field
