/*
 * Checks the point helpers on fixed inputs with results worked out by hand, without files, clock
 * or server. Most tests are tables, where a new case is one more row.
 */
#include "shared/maps/points.h"

#include <gtest/gtest.h>

namespace tessary::maps {
namespace {

TEST(Points, DurationText) {
  struct Case {
    const char* in;
    double want;
  } cases[] = {{"90s", 90}, {"  12.5s ", 12.5}, {"", 0}, {"abc", 0}, {"7", 7}, {"s", 0}};
  for (const auto& c : cases) EXPECT_EQ(gSecs(c.in), c.want) << c.in;
}

// The same point comes out latitude first in the key and longitude first in the OSRM text.
TEST(Points, KeysAndCoordinates) {
  EXPECT_EQ(llKey({40.5, -75.25}), "40.50000,-75.25000");
  EXPECT_EQ(osrmCoords({{40.5, -75.25}, {1, 2}}), "-75.250000,40.500000;2.000000,1.000000");
}

TEST(Points, AddressKey) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  12 Main  St,\tSpringfield, ", "12 main st, springfield"},
      {"12 MAIN ST, SPRINGFIELD", "12 main st, springfield"},
      {" , ,  ", ""},
      {"ÉCOLE Rd", "école rd"},
  };
  for (const auto& c : cases) EXPECT_EQ(geoKey(c.in), c.want) << c.in;
}

// A distance along a meridian has a known length, so the factor 1.35 can be checked exactly:
// 10,000 m become 13,500. From a stop to itself the 120 seconds are left out too.
TEST(Points, StraightLineEstimate) {
  // 10,000 m along a meridian: 1 degree of latitude is 12,742,000 * pi / 360 m.
  double deg = 10000.0 / (12742000.0 * 3.14159265358979323846 / 360.0);
  llPt a{40, -88}, b{40 + deg, -88};
  EXPECT_NEAR(haversineM(a, b), 10000, 1e-6);
  Estimate e = estimateDrive(a, b);
  EXPECT_NEAR(e.meters, 13500, 1e-6);
  EXPECT_NEAR(e.secs, 13500 / 15.6 + 120, 1e-6);
  Estimate self = estimateDrive(a, a, true);
  EXPECT_EQ(self.meters, 0);
  EXPECT_EQ(self.secs, 0);
}

TEST(Points, Polyline) {
  // Google's published example.
  Line l = decodePolyline("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
  ASSERT_EQ(l.size(), 3u);
  EXPECT_NEAR(l[0][0], 38.5, 1e-9);
  EXPECT_NEAR(l[0][1], -120.2, 1e-9);
  EXPECT_NEAR(l[2][0], 43.252, 1e-9);
  EXPECT_NEAR(l[2][1], -126.453, 1e-9);
  // A text cut inside the third pair keeps the first two.
  EXPECT_EQ(decodePolyline("_p~iF~ps|U_ulLnnqC_mqN").size(), 2u);
}

TEST(Points, Thinning) {
  auto line = [](std::size_t n) {
    Line l;
    for (std::size_t i = 0; i < n; i++) l.push_back({static_cast<double>(i), 0});
    return l;
  };
  struct Case {
    // 4001 points take step 2 and end on the last one by themselves. 8001 take step 3, which keeps
    // 2667 and misses the end, so it's added.
    std::size_t in, want;
  } cases[] = {{4000, 4000}, {4001, 2001}, {8001, 2668}, {10000, 3334}};
  for (const auto& c : cases) {
    Line out = thinLine(line(c.in));
    EXPECT_EQ(out.size(), c.want) << c.in;
    EXPECT_EQ(out.back()[0], static_cast<double>(c.in - 1)) << c.in;
  }
}

}  // namespace
}  // namespace tessary::maps
