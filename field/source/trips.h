#pragma once
// The drives to a job recorded on a work order: On the way opens (or restarts) the technician's
// trip, Arrived on site closes it with the drive time and the miles.

#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/maps/trip.h"

namespace tessary::field {

// Where an On the way drive starts: the phone's position {lat, lng} (rounded to 5 decimals) when
// pos is believable (not 0,0, within range, accuracy at most 1500 m), else {addr: fromAddr} when
// that is given, else none.
std::optional<json::Value> tripStart(const json::Value* pos, const std::string& fromAddr);

// The technician's open trip on the order: the last map entry of trips by that technician with no
// arrival; nullptr when there is none.
const json::Value* openTrip(const json::Value& order, std::string_view tech);

// "enroute" opens or restarts the technician's trip (from: the start point, if any) and gives "";
// any other action closes the open trip at now with its minutes and, when found, miles, and gives
// the drive-time text ("" when there was no open trip or its leaving time doesn't read).
std::string recordTrip(json::Value& order, std::string_view tech, std::string_view action,
                       const std::optional<json::Value>& from, const maps::TripMiles& miles);

// "59 min", "1 hr", "1 hr 15 min".
std::string fmtMinutes(long minutes);

}  // namespace tessary::field
