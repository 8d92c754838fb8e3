#pragma once
// Test set-up shared by the map tests: a temporary data folder that the maps code uses, the fake
// map server with every base address pointed at it, a frozen clock, and clean caches.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shared/core/clock.h"
#include "shared/maps/fakemaps.h"
#include "shared/maps/free.h"
#include "shared/maps/geocache.h"
#include "shared/maps/google.h"
#include "shared/maps/mapsprov.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::maps::testing {

using tessary::testing::writeFile;

using tessary::testing::readFile;

class MapsEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp_.path();
    ASSERT_FALSE(root.empty());
    data = root / "data";
    std::filesystem::create_directories(data);
    fake.pointEnv();
    setMapsDirFn([this] { return dir; });
    dir = data.string();
    setGeoAppDir((root / "app").string());
    mapsResetState();
    geoResetCache();
    googleResetCaches();
    freeResetPacing();
  }
  void TearDown() override { setMapsDirFn(nullptr); }
  // Google in force for the data folder (with a server key), or not.
  void googleOn(bool on, const std::string& extra = "") {
    writeFile(data / "zuriredu/maps.json", R"({"googleKey":" SERVERKEY "})");
    writeFile(data / "zuriredu/mapsprov.json",
              std::string(R"({"provider":")") + (on ? "google" : "osm") + "\"" + extra + "}");
    mapsResetState();
  }

  tessary::testing::TempDir tmp_;
  std::filesystem::path root, data;
  std::string dir;
  FakeMaps fake;
  FakeClock clock{std::chrono::system_clock::now()};
  ScopedClock scoped{clock};
};

// Canned answers.
inline Reply censusHit(double lat, double lng) {
  return {200, R"({"result":{"addressMatches":[{"coordinates":{"x":)" + std::to_string(lng) + R"(,"y":)" +
                   std::to_string(lat) + "}}]}}"};
}
inline Reply censusMiss() { return {200, R"({"result":{"addressMatches":[]}})"}; }
inline Reply nominatimHit(double lat, double lng) {
  return {200, R"([{"lat":")" + std::to_string(lat) + R"(","lon":")" + std::to_string(lng) + "\"}]"};
}
inline Reply googleGeo(const std::string& type, bool partial, double lat, double lng) {
  return {200, std::string(R"({"status":"OK","results":[{"partial_match":)") + (partial ? "true" : "false") +
                   R"(,"geometry":{"location":{"lat":)" + std::to_string(lat) + R"(,"lng":)" +
                   std::to_string(lng) + R"(},"location_type":")" + type + "\"}}]}"};
}
inline Reply failed() { return {500, "{}"}; }

}  // namespace tessary::maps::testing
