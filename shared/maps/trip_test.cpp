#include "shared/maps/trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "shared/maps/testsupport.h"

namespace tessary::maps {
namespace {

using namespace testing;

class Trip : public MapsEnv {};

Reply osrmRoute(double meters) {
  return {200, R"({"code":"Ok","routes":[{"distance":)" + json::formatDouble(meters) + "}]}"};
}

TEST_F(Trip, MilesFromTrailRoadOrEstimate) {
  const double mile = kMetersPerMile;
  const llPt a{41.0, -87.0}, b{41.1, -87.0};
  const double straight = 1.25 * haversineM(a, b) / mile;  // about 8.6 miles
  const json::Value fromPt = *json::parse(R"({"lat":41.0,"lng":-87.0})");
  const json::Value fromAddr = *json::parse(R"({"lat":0,"lng":0,"addr":"  1 Start St, Joliet  "})");
  const EndPos atB{41.1, -87.0, 10};
  const EndPos noAcc{41.1, -87.0, 0};
  const EndPos vague{41.1, -87.0, 2000};
  const EndPos zero{0, 0, 0};
  struct Case {
    const char* name;
    const json::Value* from;
    const EndPos* end;
    const char* endAddr;
    std::optional<double> roadMiles;  // OSRM's answer; none: OSRM fails
    double gps;
    int points;
    double miles;
    const char* how;
    bool found;
    int censusHits;
  } cases[] = {
      {"trail agrees", &fromPt, &atB, "", 10.0, 12.3, 20, 12.3, "gps", true, 0},
      {"trail too long", &fromPt, &atB, "", 10.0, 30, 20, 10.0, "road", true, 0},
      {"trail too short", &fromPt, &atB, "", 10.0, 8, 20, 10.0, "road", true, 0},
      {"short road", &fromPt, &atB, "", 0.2, 1.0, 6, 1.0, "gps", true, 0},
      {"trail of 0.05 mi", &fromPt, &atB, "", 10.0, 0.05, 20, 10.0, "road", true, 0},
      {"trail of 4 points", &fromPt, &atB, "", 1.0, 1.0, 4, 1.0, "road", true, 0},
      {"trail of 500 mi", &fromPt, &atB, "", 400, 500, 20, 400, "road", true, 0},
      {"no start, trail", nullptr, &atB, "", 10.0, 7.46, 5, 7.5, "gps", true, 0},
      {"no start, no trail", nullptr, &atB, "", 10.0, 0, 0, 0, "", false, 0},
      {"no start, trail of 0.05 mi", nullptr, &atB, "", 10.0, 0.05, 20, 0, "", false, 0},
      {"no start, trail of 4 points", nullptr, &atB, "", 10.0, 1.0, 4, 0, "", false, 0},
      {"no start, trail of 500 mi", nullptr, &atB, "", 10.0, 500, 20, 0, "", false, 0},
      {"start at 0,0 uses its address", &fromAddr, &atB, "", 10.0, 0, 0, 10.0, "road", true, 1},
      {"vague end, address geocoded", &fromPt, &vague, "9 End Ave", 10.0, 0, 0, 10.0, "road", true, 1},
      {"vague end, no address, no trail", &fromPt, &vague, "  ", 10.0, 0, 0, 0, "", false, 0},
      {"vague end, no address, trail", &fromPt, &vague, "", 10.0, 3.0, 9, 3.0, "gps", true, 0},
      {"end at 0,0 ignored", &fromPt, &zero, "", 10.0, 0, 0, 0, "", false, 0},
      {"accuracy not given", &fromPt, &noAcc, "", 10.0, 0, 0, 10.0, "road", true, 0},
      {"osrm down", &fromPt, &atB, "", std::nullopt, 0, 0, std::round(straight * 10) / 10, "estimate", true,
       0},
      {"osrm down, trail agrees", &fromPt, &atB, "", std::nullopt, 9.0, 12, 9.0, "gps", true, 0},
      {"same spot", &fromPt, &atB, "", 0.0, 0, 0, 0.0, "road", true, 0},
      {"same spot, trail", &fromPt, &atB, "", 0.0, 1.0, 6, 1.0, "gps", true, 0},
      {"half tenth goes up", &fromPt, &atB, "", 2.25, 0, 0, 2.3, "road", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    geoResetCache();
    fake.clearHits();
    fake.setDefault("census", censusHit(41.1, -87.0));
    if (c.roadMiles)
      fake.setDefault("osrm-route", osrmRoute(*c.roadMiles * mile));
    else
      fake.setDefault("osrm-route", failed());
    TripMiles got = tripMiles(c.from, c.end, c.endAddr, c.gps, c.points);
    EXPECT_DOUBLE_EQ(got.miles, c.miles);
    EXPECT_EQ(got.how, c.how);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(fake.hits("census").size(), static_cast<std::size_t>(c.censusHits));
    EXPECT_LE(fake.hits("osrm-route").size(), 1u);
  }
  // The start address is geocoded by its trimmed text.
  std::filesystem::remove(data / "rovarin/geocache.json");
  geoResetCache();
  fake.clearHits();
  tripMiles(&fromAddr, &atB, "", 0, 0);
  auto hits = fake.hits("census");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].query.ends_with("&address=1+Start+St%2C+Joliet")) << hits[0].query;
}

TEST_F(Trip, RoadMetersAsksOsrmWithoutOverview) {
  fake.setDefault("osrm-route", osrmRoute(1234.5));
  RoadDistance d = roadMeters({41.0, -87.0}, {41.1, -87.2});
  EXPECT_DOUBLE_EQ(d.meters, 1234.5);
  EXPECT_FALSE(d.estimated);
  auto hits = fake.hits("osrm-route");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "/route/v1/driving/-87.000000,41.000000;-87.200000,41.100000");
  EXPECT_EQ(hits[0].query, "overview=false");
  // A negative distance or a refusal is no road distance.
  for (const Reply& r : {osrmRoute(-1), Reply{200, R"({"code":"NoRoute","routes":[]})"}}) {
    fake.setDefault("osrm-route", r);
    d = roadMeters({41.0, -87.0}, {41.1, -87.2});
    EXPECT_TRUE(d.estimated);
    EXPECT_DOUBLE_EQ(d.meters, 1.25 * haversineM({41.0, -87.0}, {41.1, -87.2}));
  }
}

TEST(FmtMiles, Text) {
  struct Case {
    double miles;
    const char* text;
  } cases[] = {{0, "0.0 mi"},   {9.9, "9.9 mi"}, {10, "10 mi"},    {12.4, "12 mi"},
               {12.5, "12 mi"}, {13.5, "14 mi"}, {7.46, "7.5 mi"}, {123.6, "124 mi"}};
  for (const auto& c : cases) EXPECT_EQ(fmtMiles(c.miles), c.text) << c.miles;
}

}  // namespace
}  // namespace tessary::maps
