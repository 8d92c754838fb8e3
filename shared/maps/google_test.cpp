/*
 * Runs the Google client against a fake server and checks both what was asked and what came back.
 * The fixture points the environment at the fake, empties the two caches and swaps in a clock that
 * tests move by hand. Replies are queued or set as the default for a service, and hits gives the
 * requests that arrived. The caches live as long as the process and the tests reuse the same
 * points, so request counts depend on starting from empty caches.
 */
#include "shared/maps/google.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shared/core/clock.h"
#include "shared/core/utf8.h"
#include "shared/maps/fakemaps.h"

namespace tessary::maps {
namespace {

using testing::FakeMaps;
using testing::Hit;
using testing::Reply;

// Builds the text that googleLine hands to decodePolyline: degrees times 1e5, each point as the
// difference from the one before. Rounding comes before the subtraction, so errors don't add up
// along the line.
std::string encodePolyline(const Line& line) {
  std::string out;
  long long plat = 0, plng = 0;
  auto put = [&](long long v) {
    // The sign moves to the lowest bit, so small negative steps stay short: 1 becomes 2 and -1
    // becomes 1.
    unsigned long long u =
        v < 0 ? ~(static_cast<unsigned long long>(v) << 1) : (static_cast<unsigned long long>(v) << 1);
    // Five bits at a time, lowest first; 0x20 marks that more follow, and 63 moves the value into
    // printable characters. 16 is doubled to 32 and gives "_@".
    while (u >= 0x20) {
      out += static_cast<char>((0x20 | (u & 0x1f)) + 63);
      u >>= 5;
    }
    out += static_cast<char>(u + 63);
  };
  for (const auto& p : line) {
    long long lat = std::llround(p[0] * 1e5), lng = std::llround(p[1] * 1e5);
    put(lat - plat);
    put(lng - plng);
    plat = lat;
    plng = lng;
  }
  return out;
}

// A shorter list is the start of a longer one, so lists of different lengths share pairs in the
// matrix cache.
std::vector<llPt> points(int n) {
  std::vector<llPt> pts;
  for (int i = 0; i < n; i++) pts.push_back({41.0 + i * 0.01, -87.0 - i * 0.01});
  return pts;
}

class Google : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.pointEnv();
    googleResetCaches();
  }
  FakeMaps fake;
  // Declared before scoped, which is built from it: members are built in this order and destroyed
  // in reverse, so the clock outlives its user.
  FakeClock clock{std::chrono::system_clock::now()};
  ScopedClock scoped{clock};
};

TEST(GoogleText, Friendly) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Routes API has not been used in project 123",
       "this API isn't turned on for the key's Google Cloud project - turn it on in console.cloud.google.com "
       "> APIs & Services > Library"},
      {"You must enable Billing on the Google Cloud Project",
       "billing isn't set up on the key's Google Cloud project"},
      {"API Key Not Valid. Please pass a valid API key.", "Google didn't accept the key"},
      {"This API project is not authorized to use this API.",
       "the key's API restrictions don't include this API - add it under the key's API restrictions"},
      {"API keys with referer restrictions cannot be used",
       "the key is restricted to websites - this PC needs a key with no website restriction (use the browser "
       "key only for the map picture)"},
      {"Something Else", "Something Else"},
  };
  for (const auto& c : cases) EXPECT_EQ(gFriendly(c.in), c.want) << c.in;
  // A long message is cut to 220 bytes, never inside a character.
  std::string longMsg = std::string(219, 'x') + "é" + std::string(80, 'y');
  std::string got = gFriendly(longMsg);
  // The é fills bytes 220 and 221, so a cut at 220 would split it; the whole character goes and
  // 219 bytes stay before the ellipsis.
  EXPECT_EQ(got, std::string(219, 'x') + "…");
  EXPECT_TRUE(text::validUtf8(got));
}

TEST_F(Google, GeocodeHits) {
  struct Case {
    const char* partial;
    const char* type;
    bool ok, approx;
  } cases[] = {
      {"true", "ROOFTOP", true, false},
      {"true", "APPROXIMATE", false, true},
      {"false", "APPROXIMATE", true, false},
  };
  for (const auto& c : cases) {
    fake.queue("geocode",
               Reply{200, std::string(R"({"status":"OK","results":[{"partial_match":)") + c.partial +
                              R"(,"geometry":{"location":{"lat":41.5,"lng":-87.5},"location_type":")" +
                              c.type + R"("}}]})"});
    auto g = googleGeocode("K 1", "12 Main St, Town IL");
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->ok, c.ok) << c.partial << c.type;
    EXPECT_EQ(g->approx, c.approx) << c.partial << c.type;
    EXPECT_EQ(g->lat, 41.5);
  }
  auto h = fake.hits("geocode");
  ASSERT_FALSE(h.empty());
  // The whole query is compared, so the order of the parameters and the escaping (space as "+",
  // comma as "%2C") are fixed here, for the key as well as the address.
  EXPECT_EQ(h[0].query, "components=country:US&address=12+Main+St%2C+Town+IL&key=K+1");

  fake.queue("geocode", Reply{200, R"({"status":"ZERO_RESULTS","results":[]})"});
  auto none = googleGeocode("K", "x");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->ok || none->approx);
}

// Each text is compared whole, so a key slipping into one would fail the test. The three failures
// are a refusal in JSON, a body that isn't JSON, and no connection at all.
TEST_F(Google, GeocodeFailuresNeverShowTheKey) {
  fake.queue("geocode",
             Reply{200, R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid."})"});
  auto denied = googleGeocode("SECRETKEY", "x");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(), "Geocoding API: Google didn't accept the key");

  fake.queue("geocode", Reply{502, "<html>bad gateway</html>"});
  auto garbled = googleGeocode("SECRETKEY", "x");
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().message(), "Geocoding API: HTTP 502");

  ::setenv("WDL_GGEO_URL", "http://127.0.0.1:1", 1);
  auto gone = googleGeocode("SECRETKEY", "x");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "Google didn't answer (no internet?)");
}

TEST_F(Google, PostHeadersAndErrors) {
  ::setenv("WDL_GROUTES_URL", (fake.base() + "//").c_str(), 1);
  fake.queue("matrix",
             Reply{403, R"({"error":{"message":"API key not valid.","status":"INVALID_ARGUMENT"}})"});
  auto m = googleMatrix("SECRETKEY", points(2), false, false);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), "Routes API: Google didn't accept the key");
  auto h = fake.hits("matrix");
  ASSERT_EQ(h.size(), 1u);  // no doubled "/" in the path
  EXPECT_EQ(h[0].headers.get("X-Goog-Api-Key"), "SECRETKEY");
  EXPECT_EQ(h[0].headers.get("X-Goog-FieldMask"),
            "originIndex,destinationIndex,duration,distanceMeters,condition,status");

  // The same two points can be used each time, because a failed reply leaves nothing in the cache
  // to answer from.
  fake.queue("matrix", Reply{500, ""});
  EXPECT_EQ(googleMatrix("K", points(2), false, false).error().message(), "Routes API: HTTP 500");
  fake.queue("matrix", Reply{200, "not json"});
  EXPECT_EQ(googleMatrix("K", points(2), false, false).error().message(),
            "Routes API sent back something unexpected");
}

// 625 / n rows fit one request: all 25 of 25, but 24 of 26, which leaves 2 for a second. A single
// point has no pairs, so nothing is sent.
TEST_F(Google, MatrixGroupsRows) {
  fake.setDefault("matrix", [](const Hit& h) { return testing::matrixAnswer(h.body); });
  struct Case {
    int n;
    std::vector<std::size_t> origins;
  } cases[] = {{1, {}}, {25, {25}}, {26, {24, 2}}};
  for (const auto& c : cases) {
    googleResetCaches();
    fake.clearHits();
    auto m = googleMatrix("K", points(c.n), false, false);
    ASSERT_TRUE(m) << m.error().message();
    ASSERT_EQ(m->secs.size(), static_cast<std::size_t>(c.n));
    auto h = fake.hits("matrix");
    ASSERT_EQ(h.size(), c.origins.size()) << c.n;
    for (std::size_t i = 0; i < h.size(); i++) {
      auto body = json::parse(h[i].body);
      EXPECT_EQ((*body)["origins"].size(), c.origins[i]);
      EXPECT_EQ((*body)["destinations"].size(), static_cast<std::size_t>(c.n));
      EXPECT_EQ((*body)["routingPreference"].str(), "TRAFFIC_UNAWARE");
    }
    if (c.n == 26) {
      // Row 25 came in the second request as its origin 1.
      EXPECT_EQ(m->secs[25][3], 103);
      // The expected numbers go by the destination: 1,000 plus 25 metres here, 100 plus 3 seconds
      // above.
      EXPECT_EQ(m->meters[0][25], 1025);
      EXPECT_EQ(m->secs[25][25], 0);
    }
  }
}

// The steps build on each other. The traffic call overwrites the plain pairs and the bypassing
// call stores plain ones again, which is why the fourth step, 12 hours on, still finds them.
TEST_F(Google, MatrixCacheFreshness) {
  fake.setDefault("matrix", [](const Hit& h) { return testing::matrixAnswer(h.body); });
  auto pts = points(3);
  ASSERT_TRUE(googleMatrix("K", pts, false, false));
  struct Step {
    std::chrono::seconds advance;
    bool traffic;
    bool noCache;
    std::size_t requests;
  } steps[] = {
      {std::chrono::seconds(0), false, false, 0},  // fresh
      {std::chrono::seconds(0), true, false, 1},   // traffic differs
      {std::chrono::seconds(0), false, true, 1},   // cache bypassed
      {std::chrono::hours(12), false, false, 0},   // exactly at the limit
      {std::chrono::seconds(1), false, false, 1},  // past it
  };
  for (std::size_t i = 0; i < std::size(steps); i++) {
    clock.advance(steps[i].advance);
    fake.clearHits();
    auto m = googleMatrix("K", pts, steps[i].noCache, steps[i].traffic);
    ASSERT_TRUE(m);
    EXPECT_EQ(fake.hits("matrix").size(), steps[i].requests) << "step " << i;
    EXPECT_EQ(m->secs[0][2], 102) << "step " << i;
  }
}

// Both sizes send 4 rows per request. With 142 points the first 35 requests store 19,740 pairs;
// the last adds 282 and passes 20,000, so the second call finds nothing.
TEST_F(Google, MatrixCacheIsEmptiedAboveItsLimit) {
  fake.setDefault("matrix", [](const Hit& h) { return testing::matrixAnswer(h.body); });
  // 141 points make 19,740 pairs (kept); 142 make 20,022 (the table is emptied after the store).
  struct Case {
    int n;
    bool keptAfter;
  } cases[] = {{141, true}, {142, false}};
  for (const auto& c : cases) {
    googleResetCaches();
    auto pts = points(c.n);
    ASSERT_TRUE(googleMatrix("K", pts, false, false));
    fake.clearHits();
    ASSERT_TRUE(googleMatrix("K", pts, false, false));
    EXPECT_EQ(fake.hits("matrix").empty(), c.keptAfter) << c.n;
  }
}

// The fake never finds a road from 0 to 1, and answers the way back only if both rows are asked.
// The second call must therefore ask for row 0 alone, as row 1 is cached.
TEST_F(Google, MatrixNoRouteIsEstimatedAndNotCached) {
  auto pts = points(2);
  auto answer = [](const Hit& h) {
    auto body = json::parse(h.body);
    json::Value out = json::Value::newArray();
    json::Value el;
    el.set("originIndex", 0);
    el.set("destinationIndex", 1);
    el.set("condition", "ROUTE_NOT_FOUND");
    out.push(el);
    if ((*body)["origins"].size() == 2) {
      json::Value back;
      back.set("originIndex", 1);
      back.set("destinationIndex", 0);
      back.set("duration", "50s");
      back.set("distanceMeters", 700);
      back.set("condition", "ROUTE_EXISTS");
      out.push(back);
    }
    return Reply{200, json::encode(out)};
  };
  fake.setDefault("matrix", answer);
  auto m = googleMatrix("K", pts, false, false);
  ASSERT_TRUE(m);
  // Repeats the sum expected of estimateDrive: straight distance times 1.35, then 15.6 metres a
  // second plus 120 seconds. A change there has to be made here too.
  double straight = haversineM(pts[0], pts[1]) * 1.35;
  EXPECT_NEAR(m->meters[0][1], straight, 1e-6);
  EXPECT_NEAR(m->secs[0][1], straight / 15.6 + 120, 1e-6);
  EXPECT_EQ(m->secs[1][0], 50);
  fake.clearHits();
  ASSERT_TRUE(googleMatrix("K", pts, false, false));
  auto h = fake.hits("matrix");
  ASSERT_EQ(h.size(), 1u);  // only the estimated row is asked again
  EXPECT_EQ((*json::parse(h[0].body))["origins"].size(), 1u);
}

// The first reply has 0 to 1 but not 1 to 0, and one missing pair fails the whole matrix.
TEST_F(Google, MatrixMissingElementAndTooMany) {
  fake.queue("matrix",
             Reply{200, R"([{"originIndex":0,"destinationIndex":1,"duration":"5s","distanceMeters":9}])"});
  auto m = googleMatrix("K", points(2), false, false);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), "Routes API left out some of the stops");
  // 626 points: a miss can't be asked for, all cached is fine.
  auto many = points(626);
  // 625 / 626 is 0 in whole numbers, so the call ends before any request.
  EXPECT_EQ(googleMatrix("K", many, false, false).error().message(), "too many stops for one request");
  auto one = points(1);
  EXPECT_TRUE(googleMatrix("K", one, false, false));
}

TEST_F(Google, LineLegsAndSeams) {
  auto pts = points(24);
  // Echoes the points of the request as the leg, with longitude 0, so the joined line can be
  // compared point by point with the path.
  fake.setDefault("directions", [&](const Hit& h) {
    auto b = json::parse(h.body);
    Line leg;
    leg.push_back({(*b)["origin"]["location"]["latLng"]["latitude"].asDouble().value(), 0});
    for (const auto& m : (*b)["intermediates"].array())
      leg.push_back({m["location"]["latLng"]["latitude"].asDouble().value(), 0});
    leg.push_back({(*b)["destination"]["location"]["latLng"]["latitude"].asDouble().value(), 0});
    json::Value route;
    route.set("duration", "60s");
    route.set("distanceMeters", 1000);
    json::Value pl;
    pl.set("encodedPolyline", encodePolyline(leg));
    route.set("polyline", pl);
    json::Value ans;
    ans.set("routes", json::Array{route});
    return Reply{200, json::encode(ans)};
  });
  // 24 points have 23 steps, so the legs take 11, 11 and 1. They hold 12, 12 and 2 points, 26 in
  // all, and dropping one at each of the two seams leaves 24.
  struct Case {
    int n;
    std::size_t legs;
  } cases[] = {{23, 2}, {24, 3}, {12, 1}};
  for (const auto& c : cases) {
    fake.clearHits();
    // The cache key is the whole path, so a shorter path with the same start is still asked for.
    std::vector<llPt> path(pts.begin(), pts.begin() + c.n);
    auto l = googleLine("K", path);
    ASSERT_TRUE(l) << l.error().message();
    EXPECT_EQ(fake.hits("directions").size(), c.legs) << c.n;
    ASSERT_EQ(l->line.size(), static_cast<std::size_t>(c.n)) << c.n;  // no seam point twice
    for (int i = 0; i < c.n; i++) EXPECT_NEAR(l->line[i][0], path[i].Lat, 1e-5);
    EXPECT_EQ(l->secs, 60.0 * c.legs);
    // The same path again comes from the cache.
    fake.clearHits();
    ASSERT_TRUE(googleLine("K", path));
    EXPECT_TRUE(fake.hits("directions").empty());
  }
  fake.queue("directions", Reply{200, R"({"routes":[]})"});
  auto none = googleLine("K", {pts[0], pts[5]});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Routes API found no road route");
}

}  // namespace
}  // namespace tessary::maps
