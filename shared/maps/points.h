#pragma once
// Points, matrices and lines shared by the map services, and the small pure helpers on them:
// great-circle distance, the straight-line drive estimate, point keys, OSRM coordinate text,
// Google's duration text and encoded polylines, thinning of long lines, address keys.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/text.h"

namespace tessary::maps {

// A point in decimal degrees.
struct llPt {
  double Lat = 0;
  double Lng = 0;
};

// [latitude, longitude] pairs.
using Line = std::vector<std::array<double, 2>>;
// n x n, row = from, column = to.
using Matrix = std::vector<std::vector<double>>;

// Great-circle distance in metres (Earth's diameter 12,742 km).
double haversineM(llPt a, llPt b);

// The straight-line stand-in for a drive: 1.35 x the great-circle metres, and those metres at
// 15.6 m/s plus 120 s (the plus only between different stops).
struct Estimate {
  double secs = 0;
  double meters = 0;
};
Estimate estimateDrive(llPt a, llPt b, bool sameStop = false);

// "lat,lng", each with exactly 5 decimals.
std::string llKey(llPt p);
// "lng,lat;lng,lat..." with 6 decimals, longitude first.
std::string osrmCoords(const std::vector<llPt>& pts);
// Google's "123s" (blanks around and one trailing "s" allowed); 0 when unreadable.
double gSecs(std::string_view text);
// Google's encoded polyline (5 decimals); stops quietly at a pair the text ends inside of.
Line decodePolyline(std::string_view enc);
// Lines above 4000 points keep every step-th point (step = count / 4000 + 1) and the last.
Line thinLine(Line line);

// The address as a cache key: lower case, white-space runs as one blank, blanks and commas
// trimmed from both ends. "" means there is nothing to look up.
std::string geoKey(std::string_view address);

using text::queryEscape;

}  // namespace tessary::maps
