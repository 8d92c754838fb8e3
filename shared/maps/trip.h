#pragma once
// The miles of a drive to a job: the phone's GPS trail when it is believable and agrees with the
// road, else the road distance between the drive's ends, else a straight-line estimate; and miles
// as text.

#include <string>

#include "shared/json/json.h"
#include "shared/maps/points.h"

namespace tessary::maps {

inline constexpr double kMetersPerMile = 1609.344;

struct RoadDistance {
  double meters = 0;
  bool estimated = false;
};
// Google when it gives a distance, else OSRM's route, else 1.25 x the great-circle distance.
RoadDistance roadMeters(llPt a, llPt b);

// The phone's position at the end of the drive; acc is its accuracy in metres (0: not given).
struct EndPos {
  double lat = 0;
  double lng = 0;
  double acc = 0;
};

struct TripMiles {
  double miles = 0;  // to one decimal
  std::string how;   // "gps", "road", "estimate", or "" when nothing was found
  bool found = false;
};
// from: the trip's start record ({lat, lng} or {addr}), or null when there is none.
TripMiles tripMiles(const json::Value* from, const EndPos* end, const std::string& endAddr, double gpsMiles,
                    int gpsPoints);

// "9.9 mi" below 10 miles, "12 mi" from 10 up (an exact half to the even whole number).
std::string fmtMiles(double miles);

}  // namespace tessary::maps
