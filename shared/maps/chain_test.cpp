/*
 * Runs the service chain, its freshness rule and the geocode cache against a scripted fake of the
 * map services. A test queues replies by service name, calls the real functions, then checks the
 * result, the requests the fake logged and the last error kept in mapsStatus. The fake, the clock
 * and the folders come from the fixture's base. Hits pile up and Nominatim pacing outlasts a call,
 * so tests that count requests or ask Nominatim again reset these in between.
 */
#include "shared/maps/chain.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "shared/maps/testsupport.h"

namespace tessary::maps {
namespace {

using namespace testing;

class Chain : public MapsEnv {};

// Each row scripts up to three services and names the winner. Between them the rows cover an exact
// Google hit ending the search, an approximate one giving way to Census but beating two misses,
// and failed being set only when no service answered. Nominatim coordinates of 0, 0 count as a
// miss.
TEST_F(Chain, WhoAnswersAnAddress) {
  struct Case {
    const char* name;
    bool google;
    // An absent reply queues nothing; if that service were asked all the same, the fake would fall
    // back to its default.
    std::optional<Reply> geo, census, nominatim;
    bool ok;
    const char* by;
    double lat;
    bool failedFlag;
    // The counts prove where the chain stopped: 0 and 0 after an exact Google hit, 1 and 0 after a
    // Census hit, 1 and 1 when Nominatim was needed too.
    std::size_t censusHits, nomHits;
    // Stays empty when only free services fail, because geoLookup passes just the outcome of
    // Google calls to mapsNote.
    const char* lastErr;
  } cases[] = {
      {"precise google",
       true,
       googleGeo("ROOFTOP", false, 41.1, -87.1),
       {},
       {},
       true,
       "google",
       41.1,
       false,
       0,
       0,
       ""},
      {"approx then census",
       true,
       googleGeo("APPROXIMATE", true, 41.1, -87.1),
       censusHit(41.2, -87.2),
       {},
       true,
       "census",
       41.2,
       false,
       1,
       0,
       ""},
      {"approx only", true, googleGeo("APPROXIMATE", true, 41.1, -87.1), censusMiss(), Reply{200, "[]"}, true,
       "google", 41.1, false, 1, 1, ""},
      {"refused key, census",
       true,
       Reply{200, R"({"status":"REQUEST_DENIED","error_message":"API key not valid"})"},
       censusHit(41.2, -87.2),
       {},
       true,
       "census",
       41.2,
       false,
       1,
       0,
       "Geocoding API: Google didn't accept the key"},
      {"nobody answers", false, {}, failed(), failed(), false, "", 0, true, 1, 1, ""},
      {"census miss, nominatim down", false, {}, censusMiss(), failed(), false, "", 0, false, 1, 1, ""},
      {"google no match, free down", true, Reply{200, R"({"status":"ZERO_RESULTS"})"}, failed(), failed(),
       false, "", 0, false, 1, 1, ""},
      {"nominatim zeros",
       false,
       {},
       censusMiss(),
       Reply{200, R"([{"lat":"0","lon":"0.0"}])"},
       false,
       "",
       0,
       false,
       1,
       1,
       ""},
  };
  for (const auto& c : cases) {
    googleOn(c.google);
    // Without this, a row that asks Nominatim soon after another would sleep for up to 1.1 s of
    // real time.
    freeResetPacing();
    fake.clearHits();
    if (c.geo) fake.queue("geocode", *c.geo);
    if (c.census) fake.queue("census", *c.census);
    if (c.nominatim) fake.queue("nominatim", *c.nominatim);
    Lookup l = geoLookup("12 Main St, Town IL");
    EXPECT_EQ(l.ok, c.ok) << c.name;
    EXPECT_EQ(l.by, c.by) << c.name;
    EXPECT_NEAR(l.lat, c.lat, 1e-6) << c.name;
    EXPECT_EQ(l.failed, c.failedFlag) << c.name;
    EXPECT_EQ(fake.hits("census").size(), c.censusHits) << c.name;
    EXPECT_EQ(fake.hits("nominatim").size(), c.nomHits) << c.name;
    EXPECT_EQ(mapsStatus(dir)["lastErr"].str(), c.lastErr) << c.name;
  }
}

// The rows sit on both sides of each limit: 29 and 31 days for a Google hit, 23 and 25 hours for a
// miss. The year-old Census hit shows that free answers don't expire.
TEST_F(Chain, FreshnessOfCacheEntries) {
  // Ages count back from now(), the same clock geoFresh reads.
  auto ago = [&](std::chrono::hours h) { return now() - h; };
  struct Case {
    geoEntry e;
    bool fresh;
  } cases[] = {
      {{1, 1, true, ago(std::chrono::hours(24 * 365)), "census"}, true},
      {{1, 1, true, ago(std::chrono::hours(24 * 29)), "google"}, true},
      {{1, 1, true, ago(std::chrono::hours(24 * 31)), "google"}, false},
      {{0, 0, false, ago(std::chrono::hours(23)), ""}, true},
      {{0, 0, false, ago(std::chrono::hours(25)), ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(geoFresh(c.e), c.fresh) << c.e.by << c.e.ok;
}

// Walks one cache file through a hit, a stored miss, an expired miss and a total failure. The
// steps build on each other, and the file checks at the end rely on the entries left by all of
// them.
TEST_F(Chain, CacheSharesSpellingsAndKeepsMissesADay) {
  fake.queue("census", censusHit(41.5, -87.5));
  auto a = geocode("12 Main St, Town IL");
  EXPECT_TRUE(a.found);
  EXPECT_NEAR(a.lat, 41.5, 1e-9);
  fake.clearHits();
  // Case, extra blanks and the trailing comma vanish in the key, so this finds the entry stored
  // above and sends no request.
  auto b = geocode("  12 MAIN  st, town il ,");
  EXPECT_TRUE(b.found);
  EXPECT_TRUE(fake.hits().empty());
  // Nothing is left of this address once it is made into a key, and geocode returns on an empty
  // key before it reads the cache or asks a service.
  EXPECT_TRUE(geocode(" , ").found == false);
  EXPECT_TRUE(fake.hits().empty());

  // A miss where one service answered is kept for a day.
  fake.queue("census", censusMiss());
  // Census answered and Nominatim didn't, so failed is false and the miss is stored.
  fake.queue("nominatim", failed());
  EXPECT_FALSE(geocode("9 Nowhere Rd").found);
  fake.clearHits();
  EXPECT_FALSE(geocode("9 nowhere rd").found);
  EXPECT_TRUE(fake.hits().empty());
  // One hour past the 24-hour life of a miss, so the next call must ask again. Only the test clock
  // moves; Nominatim pacing runs on real time.
  clock.advance(std::chrono::hours(25));
  fake.queue("census", censusHit(40, -88));
  EXPECT_TRUE(geocode("9 nowhere rd").found);

  // Nobody answering caches nothing: the next call asks again.
  fake.queue("census", failed());
  fake.queue("nominatim", failed());
  // Nominatim was asked a moment ago in real time, so the next call would otherwise wait out the
  // rest of its 1.1 s.
  freeResetPacing();
  EXPECT_FALSE(geocode("1 Lost Ln").found);
  fake.clearHits();
  fake.queue("census", censusHit(39, -89));
  EXPECT_TRUE(geocode("1 Lost Ln").found);
  // The one Census request shows that the failed lookup left no entry behind.
  EXPECT_EQ(fake.hits("census").size(), 1u);

  // One entry per key, written sorted with a one-blank indent.
  std::string file = readFile(data / "rovarin/geocache.json");
  auto v = json::parse(file);
  ASSERT_TRUE(v);
  // The three keys are the two numbered streets and the lost lane; other spellings and the renewed
  // miss added none.
  EXPECT_EQ(v->size(), 3u);
  // Keys sort as text, not by house number: after the shared "1", the blank in "1 lost ln" comes
  // before the "2" of "12 main st".
  EXPECT_LT(file.find("\"1 lost ln\""), file.find("\"12 main st, town il\""));
  EXPECT_LT(file.find("\"12 main st, town il\""), file.find("\"9 nowhere rd\""));
  EXPECT_EQ(file.substr(0, 3), "{\n ");
  EXPECT_EQ((*v)["12 main st, town il"]["by"].str(), "census");
}

// Eight threads look up five addresses each, so the file must end with 8 x 5 = 40 entries. geocode
// lets go of its lock during the lookup, so saves from different threads interleave; an entry lost
// between them would show as a lower count.
TEST_F(Chain, ParallelLookupsAllReachTheFile) {
  // A default rather than a queue, since it answers any number of requests in any order.
  fake.setDefault("census", censusHit(41, -87));
  for (int round = 0; round < 5; round++) {
    // Memory has to be cleared along with the folder. Otherwise the entries of the last round
    // would be written back and the second round would count 80.
    geoResetCache();
    std::filesystem::remove_all(data / "rovarin");
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; t++)
      ts.emplace_back([t, round] {
        // Round, thread and index together make every address a different key.
        for (int i = 0; i < 5; i++)
          (void)geocode(std::to_string(round) + "-" + std::to_string(t) + "-" + std::to_string(i) +
                        " Oak St");
      });
    for (auto& t : ts) t.join();
    auto v = json::parse(readFile(data / "rovarin/geocache.json"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 40u) << "round " << round;
  }
}

// The same address has latitude 1 in one folder and 3 in the other, so the answer tells which file
// was read. The old dates don't matter, because Census and Nominatim hits don't expire.
TEST_F(Chain, CacheFollowsTheDataFolder) {
  writeFile(data / "rovarin/geocache.json",
            R"({"5 elm st":{"at":"2020-01-01T00:00:00Z","by":"census","lat":1,"lng":2,"ok":true}})");
  auto other = root / "other";
  writeFile(other / "rovarin/geocache.json",
            R"({"5 elm st":{"at":"2020-01-01T00:00:00Z","by":"osm","lat":3,"lng":4,"ok":true}})");
  EXPECT_EQ(geocode("5 Elm St").lat, 1);
  // Changing dir changes the cache path, which makes the next geocode drop its entries in memory
  // and load the other file.
  dir = other.string();
  EXPECT_EQ(geocode("5 Elm St").lat, 3);
  dir = data.string();
  EXPECT_EQ(geocode("5 Elm St").lat, 1);
  // All three answers so far came from the files.
  EXPECT_TRUE(fake.hits().empty());
  // With no data folder the program's own folder holds the cache.
  dir = "";
  // The program's own folder has no entry for this address yet, so this call needs a service.
  fake.queue("census", censusHit(7, 8));
  EXPECT_EQ(geocode("5 Elm St").lat, 7);
  EXPECT_TRUE(std::filesystem::exists(root / "app/geocache.json"));

  // A data folder that has gone away is not made again by a save; the answer still comes.
  dir = (root / "unplugged").string();
  fake.queue("census", censusHit(5, 6));
  EXPECT_EQ(geocode("9 Oak St").lat, 5);
  EXPECT_FALSE(std::filesystem::exists(root / "unplugged"));
}

// An undecodable cache must not block lookups or be lost: the first save renames it and then
// writes a new file in its place.
TEST_F(Chain, DamagedCacheFileIsKeptAside) {
  writeFile(data / "rovarin/geocache.json", "{\"broken");
  // The damaged file yields no entries, so the address has to be looked up, and storing the answer
  // triggers the save.
  fake.queue("census", censusHit(41, -87));
  EXPECT_TRUE(geocode("1 A St").found);
  std::vector<std::string> aside;
  for (const auto& e : std::filesystem::directory_iterator(data / "rovarin"))
    if (e.path().filename().string().starts_with("geocache.json.bad-")) aside.push_back(e.path());
  // The suffix after "bad-" is made from the time, so the file is found by its prefix.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readFile(aside[0]), "{\"broken");
  EXPECT_TRUE(json::parse(readFile(data / "rovarin/geocache.json")));
}

// Three threads call geoOSM at once and must be let through one at a time. Each reply takes 300
// ms, but the spacing counts from start to start.
TEST_F(Chain, NominatimStartsAreSpaced) {
  fake.setDefault("nominatim", Reply{200, "[]", std::chrono::milliseconds(300)});
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; i++) ts.emplace_back([] { (void)geoOSM("x"); });
  for (auto& t : ts) t.join();
  auto h = fake.hits("nominatim");
  ASSERT_EQ(h.size(), 3u);
  std::vector<std::chrono::steady_clock::time_point> starts;
  for (const auto& x : h) starts.push_back(x.start);
  // Handlers may log in another order than they started, so the times are sorted before neighbours
  // are compared.
  std::sort(starts.begin(), starts.end());
  // Logged on arrival at the fake, so a few milliseconds of connection jitter are allowed.
  for (std::size_t i = 1; i < starts.size(); i++)
    EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(1080));
  EXPECT_EQ(h[0].headers.get("User-Agent"), "TessaryRovarin/3.50.27 (Tessary locksmith software)");
}

// A Google matrix with a missing element gives way to OSRM, and a single null cell or another code
// from OSRM turns the whole matrix into estimates.
TEST_F(Chain, DriveMatrixSources) {
  auto pts = std::vector<llPt>{{41, -87}, {41.1, -87.1}};
  // The 60 seconds from the first point to the second can't be confused with Google's 101, which
  // matrixAnswer makes as 100 plus destination index 1.
  const Reply osrmOk{200, R"({"code":"Ok","durations":[[0,60],[61,0]],"distances":[[0,900],[910,0]]})"};
  struct Case {
    const char* name;
    bool google;
    std::optional<Reply> matrix, osrm;
    const char* via;
    bool estimated;
    double secs01;
    const char* lastErr;
  } cases[] = {
      {"google",
       true,
       matrixAnswer(R"({"origins":[1,2],"destinations":[1,2]})"),
       {},
       "google",
       false,
       101,
       ""},
      {"missing element, then osrm", true,
       Reply{200, R"([{"originIndex":0,"destinationIndex":1,"duration":"5s","distanceMeters":9}])"}, osrmOk,
       "osm", false, 60, "Routes API left out some of the stops"},
      {"osrm", false, {}, osrmOk, "osm", false, 60, ""},
      {"osrm null",
       false,
       {},
       Reply{200, R"({"code":"Ok","durations":[[0,60],[null,0]],"distances":[[0,900],[910,0]]})"},
       "",
       true,
       haversineM(pts[0], pts[1]) * 1.35 / 15.6 + 120,
       ""},
      {"osrm other code",
       false,
       {},
       Reply{200, R"({"code":"NoTable"})"},
       "",
       true,
       haversineM(pts[0], pts[1]) * 1.35 / 15.6 + 120,
       ""},
  };
  for (const auto& c : cases) {
    googleOn(c.google);
    googleResetCaches();
    if (c.matrix) fake.queue("matrix", *c.matrix);
    if (c.osrm) fake.queue("osrm-table", *c.osrm);
    DriveVia d = driveMatrixVia(pts);
    EXPECT_EQ(d.via, c.via) << c.name;
    EXPECT_EQ(d.estimated, c.estimated) << c.name;
    EXPECT_NEAR(d.secs[0][1], c.secs01, 1e-6) << c.name;
    EXPECT_NEAR(d.secs[1][1], c.estimated ? 0 : 0, 1e-9) << c.name;
    EXPECT_EQ(mapsStatus(dir)["lastErr"].str(), c.lastErr) << c.name;
  }
  // One point: Google isn't asked, the estimate is a 1x1 zero.
  googleOn(true);
  fake.clearHits();
  // driveMatrixVia wants two points before it asks Google, and driveMatrixOSM returns an estimate
  // for fewer than two without a request.
  DriveVia one = driveMatrixVia({pts[0]});
  EXPECT_TRUE(fake.hits().empty());
  EXPECT_EQ(one.secs, Matrix{{0}});
}

// Takes the three ways in turn: OSRM after a Google failure, straight segments after both fail,
// and a path too short to route.
TEST_F(Chain, RoadLineSources) {
  std::vector<llPt> path{{41, -87}, {41.1, -87.1}};
  googleOn(true);
  fake.queue("directions", failed());
  fake.queue(
      "osrm-route",
      Reply{
          200,
          R"({"code":"Ok","routes":[{"geometry":{"coordinates":[[-87,41],[-87.05,41.05],[-87.1,41.1]]},"duration":300,"distance":5000}]})"});
  RouteLineVia r = routeLine(path);
  EXPECT_EQ(r.via, "osm");
  ASSERT_EQ(r.line.size(), 3u);
  // Latitude now comes first, the reverse of the scripted GeoJSON pair.
  EXPECT_EQ(r.line[1][0], 41.05);
  EXPECT_EQ(r.line[1][1], -87.05);
  EXPECT_EQ(r.meters, 5000);
  // Google's error remains although OSRM answered, since routeLine reports only its Google call.
  EXPECT_EQ(mapsStatus(dir)["lastErr"].str(), "Routes API: HTTP 500");

  fake.queue("directions", failed());
  fake.queue("osrm-route", Reply{200, R"({"code":"NoRoute"})"});
  RouteLineVia s = routeLine(path);
  EXPECT_EQ(s.via, "");
  // The fallback is the path itself, and no time is estimated for it.
  EXPECT_EQ(s.line, (Line{{41, -87}, {41.1, -87.1}}));
  EXPECT_EQ(s.secs, 0);

  fake.clearHits();
  RouteLineVia single = routeLine({path[0]});
  EXPECT_EQ(single.line.size(), 1u);
  EXPECT_TRUE(fake.hits().empty());
}

TEST_F(Chain, RoadMetersNeedsARealDistance) {
  googleOn(true);
  // Every element gets 30 seconds and 0 metres, so the request succeeds but holds no usable
  // distance.
  fake.queue("matrix", matrixAnswer(R"({"origins":[1,2],"destinations":[1,2]})", [](int, int) {
               return std::pair<double, double>{30, 0};
             }));
  EXPECT_FALSE(roadMetersVia({41, -87}, {41, -87}).found);
  fake.queue("matrix", matrixAnswer(R"({"origins":[1,2],"destinations":[1,2]})"));
  auto r = roadMetersVia({41, -87}, {41.2, -87});
  EXPECT_TRUE(r.found);
  // The default metres are 1000 plus the destination index, here 1.
  EXPECT_EQ(r.meters, 1001);
}

}  // namespace
}  // namespace tessary::maps
