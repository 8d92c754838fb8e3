// The technician's day route through the field program's routes with a signed-in phone, the fake
// map server and a frozen clock in America/Chicago: the plan, its saved copy, and what the
// dispatch program shows of it.

#include "field/source/dayroute.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "field/source/config.h"
#include "field/source/routes.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/maps/fakemaps.h"
#include "shared/maps/free.h"
#include "shared/maps/geocache.h"
#include "shared/maps/google.h"
#include "shared/maps/mapsprov.h"
#include "shared/web/baseports.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using maps::testing::Hit;
using maps::testing::Reply;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// Stop addresses are "stop-N": N hundredths of a degree north of 41.0, all on one meridian.
double latOf(int n) { return 41.0 + 0.01 * n; }
// Gives -1 when the marker is missing, which the census fake answers as an address without a
// match. atoi stops at the first character that isn't a digit, so "address=stop-7&x=1" read after
// "address=stop-" gives 7.
int numberIn(std::string_view text, std::string_view after) {
  auto at = text.find(after);
  return at == std::string_view::npos ? -1 : std::atoi(std::string(text.substr(at + after.size())).c_str());
}

// OSRM's table over the points of the request: 100 s and 1 km per hundredth of a degree, plus extra
// seconds on every leg.
Reply osrmTable(const Hit& h, double extra) {
  std::vector<double> lats;
  // The points are the last part of the path, written lng,lat and parted by semicolons. Only the
  // latitude is kept, since every point lies on one meridian: "-87,41;-87,41.05" gives 41 and
  // 41.05.
  std::string coords = h.path.substr(h.path.rfind('/') + 1);
  for (std::size_t at = 0; at < coords.size();) {
    std::size_t comma = coords.find(',', at), semi = coords.find(';', at);
    // For the last pair semi is npos, which makes the length here huge; substr cuts it to what is
    // left of the text, and the next line ends the loop.
    lats.push_back(std::atof(coords.substr(comma + 1, semi - comma - 1).c_str()));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  json::Value durs = json::Value::newArray(), dists = json::Value::newArray();
  for (double a : lats) {
    json::Value dr = json::Value::newArray(), mr = json::Value::newArray();
    for (double b : lats) {
      // Rounded because the difference of two such latitudes is seldom an exact hundredth in
      // floating point. 41.05 against 41.0 becomes 5 steps: 500 s and 5000 m before the extra.
      double steps = std::round(std::fabs(a - b) * 100);
      // A point's way to itself stays 0 whatever the extra is.
      dr.push(steps * 100 + (steps > 0 ? extra : 0));
      mr.push(steps * 1000);
    }
    durs.push(std::move(dr));
    dists.push(std::move(mr));
  }
  json::Value v = json::Value::newObject();
  v.set("code", "Ok");
  v.set("durations", std::move(durs));
  v.set("distances", std::move(dists));
  return {200, json::encode(v)};
}

// A stop as the phone sends it. The rank in first is 0 for an ordinary stop; the tests use 1 for a
// stop where the technician is on site and 3 for an emergency.
struct StopSpec {
  std::string id;
  std::string addr;
  int first = 0;
};

// A start that isn't given is left out of the body, not sent as null; bodies with null are written
// by hand in their own test. A start place of blanks is still sent, as only the empty string is
// dropped.
std::string routeBody(const std::vector<StopSpec>& stops, std::optional<std::pair<double, double>> from,
                      const std::string& fromAddr = "") {
  json::Value b = json::Value::newObject();
  if (from) {
    json::Value f = json::Value::newObject();
    f.set("lat", from->first);
    f.set("lng", from->second);
    b.set("from", std::move(f));
  }
  if (!fromAddr.empty()) b.set("fromAddr", fromAddr);
  json::Value list = json::Value::newArray();
  for (const auto& s : stops) {
    json::Value o = json::Value::newObject();
    o.set("id", s.id);
    o.set("addr", s.addr);
    o.set("first", s.first);
    list.push(std::move(o));
  }
  b.set("stops", std::move(list));
  return json::encode(b);
}

// Both ends count: numbered(1, 3) gives s1 to s3 at stop-1 to stop-3, so the number in an id also
// tells the stop's latitude.
std::vector<StopSpec> numbered(int from, int to) {
  std::vector<StopSpec> out;
  for (int n = from; n <= to; ++n) out.push_back({"s" + std::to_string(n), "stop-" + std::to_string(n), 0});
  return out;
}

// The visiting sequence as bare ids, so that a whole order can be compared in one check.
std::vector<std::string> ids(const json::Value& order) {
  std::vector<std::string> out;
  for (const auto& s : order.array()) out.push_back(s["id"].str());
  return out;
}

// Runs the field program's routes in process over a temporary data folder, with one technician
// signed in and the map services answered by the fake. By default an address "stop-N" is located,
// any other isn't, and the drive matrix comes from osrmTable; a test changes one of these before
// it calls.
class DayRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone has to be in force before a request is planned: the saved route's day and its time
    // offset are local ones.
    env_.set("TZ", "America/Chicago");
    tzset();
    env_.set("TESSARY_APPDATA", (tmp_ / "appdata").string());
    env_.set("TESSARY_PROGRAMDATA", (tmp_ / "programdata").string());
    data_ = tmp_ / "data";
    fs::create_directories(data_);
    fake_.pointEnv();
    // 2026-03-02 09:00 in Chicago.
    clock_.set(std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 15h);
    // Comes after the folder variables and the clock are set. The technicians, sessions and data
    // folder are then replaced under the config's lock.
    loadConfig();
    {
      std::lock_guard held(cfgMu());
      cfg().techs.clear();
      cfg().sessions.clear();
      cfg().lockSecs = 0;
      cfg().dataDir = data_.string();
      TechAuth t;
      t.salt = randHex(16);
      t.hash = hashPin("4321", t.salt);
      cfg().techs["Ana Ruiz"] = t;
    }
    // The failure counts, map state and caches live outside the fixture, so a test before this one
    // in the same process could leave addresses behind and make the look-up counts come out too
    // low.
    resetFails();
    setRefusalPause([] {});
    router_ = buildRoutes();
    maps::setGeoAppDir((tmp_ / "app").string());
    maps::mapsResetState();
    maps::geoResetCache();
    maps::googleResetCaches();
    maps::freeResetPacing();

    fake_.setDefault("census", [this](const Hit& h) {
      // Counted on arrival and again after the delay, so now is the number of look-ups open at
      // this moment. The delay keeps each one open long enough for the others to overlap it; the
      // highest number is kept under mu_ because answers can run at the same time.
      int now = ++inFlight_;
      {
        std::lock_guard l(mu_);
        maxInFlight_ = std::max(maxInFlight_, now);
      }
      std::this_thread::sleep_for(geoDelay_);
      --inFlight_;
      int n = numberIn(h.query, "address=stop-");
      if (n < 0) return Reply{200, R"({"result":{"addressMatches":[]}})"};
      // The census service gives x as longitude and y as latitude, so the made-up latitude goes
      // into y.
      return Reply{200, R"({"result":{"addressMatches":[{"coordinates":{"x":-87.0,"y":)" +
                            json::formatDouble(latOf(n)) + "}}]}}"};
    });
    // The second free geocoder finds nothing either, so an address the census fake doesn't know
    // ends up unlocated.
    fake_.setDefault("nominatim", Reply{200, "[]"});
    fake_.setDefault("osrm-table", [this](const Hit& h) { return osrmTable(h, extraSecs_.load()); });
    // Three points whatever was asked, which lets a test tell this road line from a straight one:
    // 30 stops and a start would make 31 straight points, one stop and a start only 2.
    fake_.setDefault("osrm-route",
                     Reply{200, R"({"code":"Ok","routes":[{"duration":1,"distance":1,)"
                                R"("geometry":{"coordinates":[[-87,41],[-87.5,41.5],[-87,42]]}}]})"});

    signIn();
  }
  // A session for the technician (a new one after the clock jumps past the session's idle time).
  void signIn() {
    json::Value login = json::Value::newObject();
    login.set("tech", "Ana Ruiz");
    login.set("pin", "4321");
    web::Recorder rec = tessary::testing::callInProcess(router_->handler(), "POST", "/api/login", json::encode(login), [&](web::Request& r) {
      r.peer = web::IPAddr::parse("192.168.1.20");
    });
    std::string cookie = rec.headers().get("Set-Cookie");
    ASSERT_EQ(rec.status(), 200) << rec.body();
    // The token is what stands between the first "=" and the first ";": "name=abc; Path=/" gives
    // abc. call puts it back behind the cookie's name.
    token_ = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  }
  // Both hooks are kept outside the fixture and would stay in force for the next test.
  void TearDown() override {
    setRefusalPause(nullptr);
    maps::setMapsDirFn(nullptr);
  }

  // doc stays at its default value when the body isn't JSON, so a test that expects a refusal goes
  // by the status.
  struct Answer {
    int status;
    std::string body;
    json::Value doc;
  };
  Answer call(const std::string& body, const std::string& method = "POST", bool signedIn = true) {
    web::Request r = web::Request::make(method, "/api/route", body);
    r.peer = web::IPAddr::parse("192.168.1.20");
    if (signedIn) r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token_);
    web::Recorder rec = web::serveInProcess(router_->handler(), r);
    Answer a{rec.status(), rec.body(), {}};
    if (auto v = json::parse(a.body)) a.doc = *v;
    return a;
  }
  fs::path saved() const { return data_ / "rovarin/routes/ana-ruiz.json"; }
  // The order is JSON text, a list of stop ids. The entry's key is the name in lower case, and its
  // time lies on the day before the frozen clock, so it can't be mixed up with the time of the
  // plan.
  void dispatcherOrder(const std::string& order) {
    writeFile(data_ / "zuriredu/routes.json", R"({"techs":{"ana ruiz":{"tech":"Ana Ruiz","order":)" + order +
                                                  R"(,"by":"Dee","at":"2026-03-01T17:00:00-06:00"}}})");
  }

  // Members are destroyed from the last to the first, so the temporary folder outlives the rest
  // and scoped_ goes before the clock it refers to.
  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
  fs::path data_;
  maps::testing::FakeMaps fake_;
  FakeClock clock_;
  ScopedClock scoped_{clock_};
  std::shared_ptr<web::Router> router_;
  std::string token_;
  // The fake's answers read and change these while a request runs, hence the atomics and the
  // mutex. geoDelay_ is a plain value and has to be set before the call.
  std::atomic<int> inFlight_{0};
  std::mutex mu_;
  int maxInFlight_ = 0;
  std::chrono::milliseconds geoDelay_{0};
  std::atomic<double> extraSecs_{0};
};

// Covers the limit of 30 stops, the four look-ups at a time, the sequence, the totals, the saved
// file and the dispatch program's view of it.
TEST_F(DayRoute, ThirtyOfThirtyOneStopsFourLookupsAtATime) {
  geoDelay_ = 60ms;
  // Sent from north to south so that the expected order can't simply be the order of sending. s31
  // stays at the end, where the limit cuts it off.
  std::vector<StopSpec> stops = numbered(1, 31);
  std::reverse(stops.begin(), stops.end() - 1);  // s30 .. s1, then s31
  Answer a = call(routeBody(stops, std::pair{41.0, -87.0}));
  ASSERT_EQ(a.status, 200) << a.body;
  // Exactly 4: a smaller number would mean the look-ups don't overlap fully, a larger one that the
  // limit isn't kept.
  EXPECT_EQ(maxInFlight_, 4);
  // One look-up for each stop kept; the stop beyond the limit isn't even geocoded.
  EXPECT_EQ(fake_.hits("census").size(), 30u);
  EXPECT_EQ(a.body.find("s31"), std::string::npos) << "the 31st stop is nowhere";

  const json::Value& doc = a.doc;
  std::vector<std::string> want;
  for (int n = 1; n <= 30; ++n) want.push_back("s" + std::to_string(n));
  EXPECT_EQ(ids(doc["order"]), want) << "the least driving north from the start";
  EXPECT_EQ(doc["unlocated"].size(), 0u);
  EXPECT_TRUE(doc["fromUsed"].asBool());
  EXPECT_FALSE(doc["fromAddrBad"].asBool());
  EXPECT_EQ(doc["from"]["lat"].asDouble().value_or(0), 41.0);
  EXPECT_EQ(doc["via"].str(), "osm");
  // find tells a member that is absent from one that is false; indexing an absent member and
  // asking for its bool gives false as well.
  EXPECT_EQ(doc.find("traffic"), nullptr);
  EXPECT_FALSE(doc["estimated"].asBool());
  EXPECT_FALSE(doc["straight"].asBool());
  EXPECT_EQ(doc["line"].size(), 3u) << "the road line";
  // 30 legs of one step each: 30 x 100 s is 3000 s, and 30 x 1000 m is 30000 m.
  EXPECT_EQ(doc["totalSec"].asDouble().value_or(0), 3000);
  EXPECT_EQ(doc["totalM"].asDouble().value_or(0), 30000);
  EXPECT_EQ(doc["order"].at(0)["legSec"].asDouble().value_or(0), 100);
  EXPECT_EQ(doc["order"].at(0).find("first"), nullptr);
  EXPECT_EQ(doc["order"].at(0).find("placed"), nullptr);
  EXPECT_EQ(doc.find("zuriredu"), nullptr);

  // Saved before the answer, named by the technician's slug.
  json::Value file = *json::parse(readFile(saved()));
  EXPECT_EQ(file["tech"].str(), "Ana Ruiz");
  EXPECT_EQ(file["day"].str(), "2026-03-02");
  // 15:00 UTC is 09:00 at -06:00, as daylight saving hasn't begun on this day.
  EXPECT_EQ(file["at"].str(), "2026-03-02T09:00:00-06:00");
  EXPECT_EQ(file["order"].size(), 30u);
  // Compared as text, which shows that the total is written as a whole number and not as 3000.0.
  EXPECT_EQ(file["totalSec"].numberText(), "3000");
  EXPECT_TRUE(file["fromPhone"].asBool());
  EXPECT_FALSE(file["zurireduSet"].asBool());
  EXPECT_EQ(file.find("zurireduAt"), nullptr);
  // Checks the stored text itself: indented by one space, with tech ahead of day.
  EXPECT_TRUE(readFile(saved()).starts_with("{\n \"tech\": \"Ana Ruiz\",\n \"day\""));

  // The dispatch program on the same data folder shows it.
  const fs::path root = tmp_ / "office";
  tessary::testing::prepareRoot(root);
  // Written before the program starts, so that it opens the data folder the route was just saved
  // in.
  std::ofstream(root / "appdata/TessaryZuriredu/settings.json")
      << "{\"dataDir\": \"" << data_.string() << "\"}";
  // The program takes an offset from its base port, not a port, so the base is subtracted from the
  // free port found.
  tessary::testing::Program office(
      root, tessary::testing::freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch, {},
      DISPATCH_PROGRAM);
  ASSERT_TRUE(office.waitReady());
  ASSERT_TRUE(office.signIn());
  auto routes = json::parse(office.get("/api/routes").body);
  ASSERT_TRUE(routes);
  ASSERT_EQ((*routes)["proutes"].size(), 1u);
  EXPECT_EQ((*routes)["proutes"].at(0)["tech"].str(), "Ana Ruiz");
  EXPECT_TRUE((*routes)["proutesRev"].str().starts_with("ana-ruiz.json:"));
}

// Ranked stops come first by rank (s9 with 1, s5 with 3), then the dispatcher's s3 and s1 in the
// order given, then s2 and s4 by driving. The id zz9 belongs to no stop sent and is passed over.
TEST_F(DayRoute, DispatcherOrderPlacesStops) {
  dispatcherOrder(R"(["s3","zz9","s1"])");
  std::vector<StopSpec> stops = numbered(1, 4);
  stops.push_back({"s9", "stop-9", 1});  // on site there
  stops.push_back({"s5", "stop-5", 3});  // an emergency the dispatcher didn't place
  Answer a = call(routeBody(stops, std::pair{41.0, -87.0}));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(ids(a.doc["order"]), (std::vector<std::string>{"s9", "s5", "s3", "s1", "s2", "s4"}));
  for (const auto& s : a.doc["order"].array()) {
    bool placed = s["id"].str() == "s3" || s["id"].str() == "s1";
    // The member is written only for stops the dispatcher placed; it isn't sent as false for the
    // others.
    EXPECT_EQ(s.find("placed") != nullptr, placed) << s["id"].str();
  }
  EXPECT_EQ(a.doc["order"].at(0)["first"].numberText(), "1");
  EXPECT_EQ(a.doc["order"].at(1)["first"].numberText(), "3");
  EXPECT_EQ(a.doc["zuriredu"]["by"].str(), "Dee");
  EXPECT_EQ(a.doc["zuriredu"]["at"].str(), "2026-03-01T17:00:00-06:00");
  json::Value file = *json::parse(readFile(saved()));
  EXPECT_TRUE(file["zurireduSet"].asBool());
  EXPECT_EQ(file["zurireduAt"].str(), "2026-03-01T17:00:00-06:00");

  // An order that names none of the stops still says who set it; nothing is placed.
  dispatcherOrder(R"(["zz9"])");
  a = call(routeBody(numbered(1, 2), std::pair{41.0, -87.0}));
  EXPECT_EQ(a.doc["zuriredu"]["by"].str(), "Dee");
  EXPECT_EQ(a.body.find("placed"), std::string::npos);
}

// Neither an unknown address nor an empty one fails the request: both ids come back as unlocated,
// in the order sent, and the members that describe a drive are left out.
TEST_F(DayRoute, NothingLocated) {
  dispatcherOrder(R"(["s1"])");
  Answer a = call(routeBody({{"s1", "nowhere"}, {"s2", ""}}, std::nullopt, "nowhere either"));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.doc["order"].size(), 0u);
  EXPECT_EQ(json::encode(a.doc["unlocated"]), R"(["s1","s2"])");
  EXPECT_FALSE(a.doc["fromUsed"].asBool());
  EXPECT_TRUE(a.doc["fromAddrBad"].asBool());
  for (const char* absent :
       {"via", "line", "totalSec", "totalM", "estimated", "straight", "zuriredu", "from"})
    EXPECT_EQ(a.doc.find(absent), nullptr) << absent;
  // Without a located point no drive matrix is asked for.
  EXPECT_TRUE(fake_.hits("osrm-table").empty());
  json::Value file = *json::parse(readFile(saved()));
  EXPECT_EQ(file["order"].size(), 0u);
  EXPECT_EQ(json::encode(file["unlocated"]), R"(["s1","s2"])");
  // The answer leaves the dispatcher's order out here, while the saved file still records that one
  // is set.
  EXPECT_TRUE(file["zurireduSet"].asBool());
  EXPECT_FALSE(file["estimated"].asBool());
}

// A usable position wins and the start place isn't looked up. A position of 0,0 or one out of
// range counts as none, so the start place is tried. fromAddrBad is set only for a place that was
// looked up and not found, not for a blank one.
TEST_F(DayRoute, StartPointRules) {
  struct Case {
    const char* name;
    std::optional<std::pair<double, double>> from;
    std::string fromAddr;
    bool used;
    double lat;
    bool addrBad;
    std::size_t censusHits;  // one for the stop, one more when the start place was looked up
  } cases[] = {
      {"position", std::pair{41.05, -87.0}, "", true, 41.05, false, 1},
      {"position and start place", std::pair{41.05, -87.0}, "stop-7", true, 41.05, false, 1},
      {"0,0 and start place", std::pair{0.0, 0.0}, "stop-7", true, latOf(7), false, 2},
      {"latitude 91 and start place", std::pair{91.0, -87.0}, "stop-7", true, latOf(7), false, 2},
      {"longitude 181", std::pair{41.0, 181.0}, "", false, 0, false, 1},
      {"start place not found", std::nullopt, "nowhere", false, 0, true, 2},
      {"blank start place", std::nullopt, "   ", false, 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the cache in memory and its file have to go: otherwise stop-2 would still be known from
    // the case before and the census would get one hit fewer than the case expects.
    maps::geoResetCache();
    fs::remove(data_ / "rovarin/geocache.json");
    fake_.clearHits();
    Answer a = call(routeBody({{"s2", "stop-2"}}, c.from, c.fromAddr));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.doc["fromUsed"].asBool(), c.used);
    EXPECT_EQ(a.doc["fromAddrBad"].asBool(), c.addrBad);
    EXPECT_EQ(fake_.hits("census").size(), c.censusHits);
    const json::Value& s = a.doc["order"].at(0);
    if (c.used) {
      EXPECT_DOUBLE_EQ(a.doc["from"]["lat"].asDouble().value_or(0), c.lat);
      // The road line's three points; a straight line from the start to one stop would have two.
      EXPECT_EQ(a.doc["line"].size(), 3u);
    } else {
      // One stop and no start: no legs, the stop itself as the line.
      EXPECT_EQ(a.doc.find("from"), nullptr);
      EXPECT_EQ(s["legSec"].numberText(), "0");
      EXPECT_EQ(s["legM"].numberText(), "0");
      EXPECT_EQ(a.doc["totalSec"].numberText(), "0");
      EXPECT_TRUE(a.doc["straight"].asBool());
      // The answer's line holds lat,lng pairs, the other way round from OSRM's coordinates: stop-2
      // gives [[41.02,-87]].
      EXPECT_EQ(json::encode(a.doc["line"]), "[[" + json::formatDouble(latOf(2)) + ",-87]]");
    }
  }
}

// The phone sends null for a position it doesn't have: the same as none.
TEST_F(DayRoute, NullMembersCountAsAbsent) {
  // A null position lets the start place take over, and null for both means no start. Null stops
  // give an empty plan, whereas stops of a wrong type are refused with 400 (see Refusals).
  struct Case {
    const char* name;
    std::string body;
    bool fromUsed;
    std::size_t stops;
  } cases[] = {
      {"null position, start place",
       R"({"from":null,"fromAddr":"stop-7","stops":[{"id":"s2","addr":"stop-2"}]})", true, 1},
      {"null position and start place",
       R"({"from":null,"fromAddr":null,"stops":[{"id":"s2","addr":"stop-2"}]})", false, 1},
      {"null stops", R"({"from":{"lat":41,"lng":-87},"stops":null})", true, 0},
  };
  for (const auto& c : cases) {
    Answer a = call(c.body);
    ASSERT_EQ(a.status, 200) << c.name << ": " << a.body;
    EXPECT_EQ(a.doc["fromUsed"].asBool(), c.fromUsed) << c.name;
    EXPECT_EQ(a.doc["order"].size(), c.stops) << c.name;
  }
}

TEST_F(DayRoute, EstimatesGiveAStraightLine) {
  // With the matrix failing the legs are estimated and via is empty. The road line isn't asked
  // for, and the line joins the start and the stops in visiting order, s1 before s3 although s3
  // was sent first.
  fake_.setDefault("osrm-table", Reply{500, "{}"});
  Answer a = call(routeBody({{"s3", "stop-3"}, {"s1", "stop-1"}}, std::pair{41.0, -87.0}));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.doc["via"].str(), "");
  EXPECT_TRUE(a.doc["estimated"].asBool());
  EXPECT_TRUE(a.doc["straight"].asBool());
  EXPECT_EQ(json::encode(a.doc["line"]), "[[41,-87],[" + json::formatDouble(latOf(1)) + ",-87],[" +
                                             json::formatDouble(latOf(3)) + ",-87]]");
  EXPECT_TRUE(fake_.hits("osrm-route").empty());
  EXPECT_TRUE(json::parse(readFile(saved()))->get("estimated").asBool());
}

TEST_F(DayRoute, SameRouteLeavesTheSavedFile) {
  const std::string body = routeBody(numbered(1, 3), std::pair{41.0, -87.0});
  ASSERT_EQ(call(body).status, 200);
  const std::string first = readFile(saved());
  const std::string at = json::parse(first)->get("at").str();

  // Each step is held against the file the steps before it left. The first save has legs of 100 s;
  // 160 s is 60 off and leaves it, 161 s is 61 off and rewrites it. After that 130 s is compared
  // with 161 s, not with 100 s, and the file stays.
  struct Step {
    const char* name;
    double extra;  // seconds added to every leg
    std::string body;
    std::chrono::minutes later;
    bool rewritten;
  } steps[] = {
      {"legs within 60 s", 60, body, 5min, false},
      {"a leg 61 s longer", 61, body, 5min, true},
      {"back within 60 s of that", 30, body, 5min, false},
      {"start point gone", 30, routeBody(numbered(1, 3), std::nullopt, "nowhere"), 5min, true},
      {"another stop", 30, routeBody(numbered(1, 4), std::nullopt, "nowhere"), 5min, true},
      {"next day", 30, routeBody(numbered(1, 4), std::nullopt, "nowhere"), 24h, true},
  };
  std::string before = first;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Time moves on before each call, so a rewrite would carry a new time and show up in the
    // comparison of the text.
    clock_.advance(s.later);
    if (s.later >= 1h) signIn();
    extraSecs_ = s.extra;
    ASSERT_EQ(call(s.body).status, 200);
    std::string now = readFile(saved());
    EXPECT_EQ(now != before, s.rewritten);
    before = now;
  }
  EXPECT_EQ(json::parse(first)->get("at").str(), at);

  // A dispatcher's order rewrites it; a damaged saved route is kept aside first.
  dispatcherOrder(R"(["s2"])");
  ASSERT_EQ(call(steps[5].body).status, 200);
  EXPECT_TRUE(json::parse(readFile(saved()))->get("zurireduSet").asBool());
  // Text that doesn't decode can't be compared, so the route is written anew. Exactly one copy
  // must remain beside it, with the damaged text unchanged.
  writeFile(saved(), "{damaged");
  ASSERT_EQ(call(steps[5].body).status, 200);
  EXPECT_TRUE(json::parse(readFile(saved())));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(data_ / "rovarin/routes")) {
    if (e.path().filename().string().starts_with("ana-ruiz.json.bad-")) {
      ++aside;
      EXPECT_EQ(readFile(e.path()), "{damaged");
    }
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(DayRoute, GoogleMatrixAndTheTrafficFlag) {
  writeFile(data_ / "zuriredu/maps.json", R"({"googleKey":"SERVERKEY"})");
  // Of Google's services only the matrix answers here. The stops are still located, through the
  // free geocoder, and via names the source of the matrix.
  fake_.setDefault("geocode", Reply{500, "{}"});
  fake_.setDefault("matrix", [](const Hit& h) { return maps::testing::matrixAnswer(h.body); });
  fake_.setDefault("directions", Reply{500, "{}"});
  for (bool traffic : {false, true}) {
    SCOPED_TRACE(traffic);
    writeFile(data_ / "zuriredu/mapsprov.json",
              std::string(R"({"provider":"google","traffic":)") + (traffic ? "true" : "false") + "}");
    // Dropped after the provider file is rewritten, so that the second pass goes by the new
    // traffic setting and not by a matrix kept from the first.
    maps::mapsResetState();
    maps::googleResetCaches();
    Answer a = call(routeBody(numbered(1, 2), std::pair{41.0, -87.0}));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.doc["via"].str(), "google");
    EXPECT_EQ(a.doc.find("traffic") != nullptr, traffic);
    EXPECT_EQ(a.doc["traffic"].asBool(), traffic);
    // Google's line failed, OSRM's stands in.
    EXPECT_FALSE(a.doc["straight"].asBool());
  }
}

// An unreachable data folder: the plan is answered and no route is saved into a folder made anew.
TEST_F(DayRoute, UnreachableDataFolderGetsNoRoute) {
  // Removed only after SetUp, so the config still names a folder that is no longer there.
  fs::remove_all(data_);
  Answer a = call(routeBody(numbered(1, 2), std::pair{41.0, -87.0}));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.doc["order"].size(), 2u);
  EXPECT_FALSE(fs::exists(data_ / "rovarin/routes"));
}

// Each body is meant to fail for one reason: the long one is valid JSON apart from its size, and a
// rank sent as the text "1" isn't turned into a number. The request without a session gets 401 and
// not 400.
TEST_F(DayRoute, Refusals) {
  struct Case {
    const char* name;
    std::string method, body;
    bool signedIn;
    int status;
  } cases[] = {
      {"get", "GET", "", true, 405},
      {"not json", "POST", "{", true, 400},
      {"stops not a list", "POST", R"({"stops":{}})", true, 400},
      {"rank not a number", "POST", R"({"stops":[{"id":"a","addr":"x","first":"1"}]})", true, 400},
      {"over 64 KiB", "POST", R"({"fromAddr":")" + std::string(70000, 'x') + "\"}", true, 400},
      {"not signed in", "POST", "{}", false, 401},
  };
  for (const auto& c : cases) {
    Answer a = call(c.body, c.method, c.signedIn);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
  }
  // No refused request may leave a saved route behind.
  EXPECT_FALSE(fs::exists(saved()));
}

}  // namespace
}  // namespace tessary::field

namespace tessary::field {
namespace {

// The address look-up on the phones: behind the technician's sign-in, the key never changed here.
TEST_F(DayRoute, AddressLookUpBehindSignInKeyNeverChanged) {
  // Like call, but for any path and with the X-WDL header on each request; it returns the
  // recorder, so bodies can be compared to the last newline.
  auto send = [&](const std::string& method, const std::string& target, const std::string& body, bool signedIn) {
    web::Request r = web::Request::make(method, target, body);
    r.peer = web::IPAddr::parse("192.168.1.20");
    r.headers.set("X-WDL", "1");
    if (signedIn) r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token_);
    return web::serveInProcess(router_->handler(), r);
  };
  EXPECT_EQ(send("GET", "/api/addr/suggest?q=ab", "", false).status(), 401);
  EXPECT_EQ(send("GET", "/api/addr/suggest?q=ab", "", true).body(), "{\"list\":[]}\n");
  // Being signed in as a technician isn't enough to change the key: the answer is 403, and the
  // check at the end shows that no key file was written. Reading the settings is allowed.
  auto refused = send("POST", "/api/addr/settings", R"({"googleKey":""})", true);
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(refused.body(), "{\"error\":\"Only an admin can change the address look-up.\"}\n");
  EXPECT_EQ(send("GET", "/api/addr/settings", "", true).body(), "{\"google\":false,\"provider\":\"osm\"}\n");
  EXPECT_FALSE(fs::exists(data_ / "zuriredu/maps.json"));
}

}  // namespace
}  // namespace tessary::field
