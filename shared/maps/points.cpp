/*
 * Turns points, durations, polylines and addresses into the numbers and texts that map requests
 * and cache keys need. The functions work from their arguments alone and keep nothing between
 * calls, so their order doesn't matter. Unreadable input gives 0, an empty text or a shorter line
 * instead of an error.
 */
#include "shared/maps/points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/web/request.h"

namespace tessary::maps {

double haversineM(llPt a, llPt b) {
  constexpr double rad = 0.017453292519943295;
  double lat1 = a.Lat * rad, lat2 = b.Lat * rad;
  double dLat = (b.Lat - a.Lat) * rad, dLng = (b.Lng - a.Lng) * rad;
  double s1 = std::sin(dLat / 2), s2 = std::sin(dLng / 2);
  double h = s1 * s1 + std::cos(lat1) * std::cos(lat2) * s2 * s2;
  // Rounding can lift the root just above 1 for points on opposite sides of the Earth, where asin
  // would give NaN.
  return 12742000.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

Estimate estimateDrive(llPt a, llPt b, bool sameStop) {
  double d = haversineM(a, b) * 1.35;
  return {d / 15.6 + (sameStop ? 0.0 : 120.0), d};
}

namespace {
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}
}  // namespace

std::string llKey(llPt p) { return fixed(p.Lat, 5) + "," + fixed(p.Lng, 5); }

std::string osrmCoords(const std::vector<llPt>& pts) {
  std::string out;
  for (const auto& p : pts) {
    if (!out.empty()) out += ';';
    out += fixed(p.Lng, 6) + "," + fixed(p.Lat, 6);
  }
  return out;
}

double gSecs(std::string_view text) {
  std::string_view t = text::trimAscii(text);
  if (t.ends_with('s')) t.remove_suffix(1);
  if (t.empty()) return 0;
  std::string s(t);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Anything left after the number, as in "12x", makes the whole text unreadable.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return 0;
  return v;
}

Line decodePolyline(std::string_view enc) {
  Line out;
  std::size_t i = 0;
  int64_t lat = 0, lng = 0;
  auto next = [&](int64_t& delta) {
    int64_t result = 0;
    int shift = 0;
    while (i < enc.size()) {
      int64_t b = static_cast<unsigned char>(enc[i++]) - 63;
      result |= (b & 0x1f) << shift;
      shift += 5;
      if (b < 0x20) {
        // The lowest bit carries the sign: 6 gives 3, and 5 gives ~2, which is -3.
        delta = (result & 1) ? ~(result >> 1) : (result >> 1);
        return true;
      }
      // After 13 groups the next shift would be 65, beyond the 64 bits of result.
      if (shift > 60) return false;
    }
    return false;
  };
  while (i < enc.size()) {
    int64_t dLat = 0, dLng = 0;
    if (!next(dLat) || !next(dLng)) break;
    // Each pair is a step from the point before, so the sums must run on as whole numbers and are
    // scaled only on output.
    lat += dLat;
    lng += dLng;
    out.push_back({static_cast<double>(lat) / 1e5, static_cast<double>(lng) / 1e5});
  }
  return out;
}

Line thinLine(Line line) {
  if (line.size() <= 4000) return line;
  std::size_t step = line.size() / 4000 + 1;
  Line out;
  for (std::size_t i = 0; i < line.size(); i += step) out.push_back(line[i]);
  // Adds the end only when the steps missed it, so it never appears twice.
  if ((line.size() - 1) % step != 0) out.push_back(line.back());
  return out;
}

std::string geoKey(std::string_view address) {
  std::string out;
  bool blank = false;
  for (char c : address) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = true;
      continue;
    }
    // The blank is written only once another character follows, so a run at the end leaves none.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  out = text::simpleLower(out);
  // A run before the first character was dropped above; now trim blanks and commas.
  std::size_t b = out.find_first_not_of(" ,");
  if (b == std::string::npos) return "";
  std::size_t e = out.find_last_not_of(" ,");
  return out.substr(b, e - b + 1);
}


}  // namespace tessary::maps
