// The board's route plan and route map in the running program, the outside map services answered
// by the fake map server: stop limits, rounding, the dispatcher's order, what a road route adds,
// the refusals, the four lookups at a time, and plans worked out while the map services hang.

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/maps/fakemaps.h"
#include "shared/web/request.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using namespace std::chrono_literals;
using maps::testing::FakeMaps;
using maps::testing::Hit;
using maps::testing::Reply;

// "<n> Test Rd" is found at latitude 30 + n/100; anything with "Nowhere" isn't found.
std::string addressOf(const Hit& h) {
  auto at = h.query.find("address=");
  std::string raw = at == std::string::npos ? "" : h.query.substr(at + 8);
  return web::unescape(raw.substr(0, raw.find('&')), true).value_or("");
}

Reply census(const Hit& h) {
  std::string a = addressOf(h);
  if (a.find("Nowhere") != std::string::npos) return {200, R"({"result":{"addressMatches":[]}})"};
  double lat = 30 + std::atoi(a.c_str()) / 100.0;
  return {200, R"({"result":{"addressMatches":[{"coordinates":{"x":-98,"y":)" + std::to_string(lat) + "}}]}}"};
}

// Every drive between two points takes 90.5 s over 1000.4 m.
Reply table(const Hit& h) {
  std::size_t n = std::count(h.path.begin(), h.path.end(), ';') + 1;
  std::string durs = "[", dists = "[";
  for (std::size_t i = 0; i < n; ++i) {
    durs += i ? ",[" : "[";
    dists += i ? ",[" : "[";
    for (std::size_t j = 0; j < n; ++j) {
      durs += std::string(j ? "," : "") + (i == j ? "0" : "90.5");
      dists += std::string(j ? "," : "") + (i == j ? "0" : "1000.4");
    }
    durs += "]";
    dists += "]";
  }
  return {200, R"({"code":"Ok","durations":)" + durs + "]," + R"("distances":)" + dists + "]}"};
}

json::Value stop(const std::string& id, const std::string& addr, int first = 0) {
  json::Value s = json::Value::newObject();
  s.set("id", id);
  s.set("addr", addr);
  s.set("first", first);
  return s;
}

std::string body(const std::string& from, const std::vector<json::Value>& stops,
                 const std::vector<std::string>& order = {}) {
  json::Value b = json::Value::newObject();
  b.set("tech", "Bob");
  b.set("fromAddr", from);
  json::Value list = json::Value::newArray();
  for (const auto& s : stops) list.push(s);
  b.set("stops", std::move(list));
  json::Value ord = json::Value::newArray();
  for (const auto& id : order) ord.push(id);
  b.set("zurireduOrder", std::move(ord));
  return json::encode(b);
}

std::string ids(const json::Value& list, bool objects = true) {
  std::string out;
  for (const auto& v : list.array()) out += (out.empty() ? "" : ",") + (objects ? v["id"].str() : v.str());
  return out;
}

class RoutePlan : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    fake.pointEnv();
    fake.setDefault("census", census);
    fake.setDefault("nominatim", Reply{200, "[]"});
    fake.setDefault("osrm-table", table);
    fake.setDefault("osrm-route", Reply{200, R"({"code":"Ok","routes":[{"duration":300.5,"distance":4000,)"
                                             R"("geometry":{"coordinates":[[-98,30.01],[-98.5,30.015],[-98,30.02]]}}]})"});
    start();
  }
  // The plan once it is worked out: the route answers {"working": true} until then.
  Answer plan(const std::string& b) const {
    auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      Answer a = program_->send("POST", "/api/routeplan", b);
      if (a.status != 202 || std::chrono::steady_clock::now() > until) return a;
      std::this_thread::sleep_for(20ms);
    }
  }
  Answer map(const std::string& b) const { return program_->send("POST", "/api/routemap", b); }

  FakeMaps fake;
};

TEST_F(RoutePlan, PlanTable) {
  // Only stops that can't be found: no totals, nothing asked of routing.
  json::Value none = parsed(plan(body("", {stop("a", "Nowhere 1"), stop("b", "Nowhere 2")})).body);
  EXPECT_EQ(json::encode(none["order"]), "[]");
  EXPECT_EQ(ids(none["unlocated"], false), "a,b");
  EXPECT_FALSE(none["fromUsed"].asBool());
  EXPECT_FALSE(none["at"].str().empty());
  for (const char* k : {"totalSec", "totalM", "estimated"}) EXPECT_EQ(none.find(k), nullptr) << k;

  // No start: the first leg is 0 and 0; legs of 90.5 s are 91, the totals sums of rounded legs.
  json::Value p = parsed(plan(body("", {stop("a", "1 Test Rd"), stop("x", "Nowhere 3"), stop("b", "2 Test Rd"),
                                        stop("c", "3 Test Rd")}))
                             .body);
  ASSERT_EQ(p["order"].size(), 3u) << json::encode(p);
  EXPECT_EQ(p["order"].at(0)["legSec"].asDouble().value_or(-1), 0);
  EXPECT_EQ(p["order"].at(0)["legM"].asDouble().value_or(-1), 0);
  EXPECT_EQ(p["order"].at(1)["legSec"].asDouble().value_or(0), 91);
  EXPECT_EQ(p["order"].at(1)["legM"].asDouble().value_or(0), 1000);
  EXPECT_EQ(p["totalSec"].asDouble().value_or(0), 182);
  EXPECT_EQ(p["totalM"].asDouble().value_or(0), 2000);
  EXPECT_EQ(ids(p["unlocated"], false), "x");
  EXPECT_FALSE(p["estimated"].asBool());

  // A start: three legs of 91 make 273 (the unrounded sum would round to 272); the dispatcher's
  // order comes after the emergency, ahead of the shortest drive.
  json::Value s = parsed(plan(body("9 Test Rd", {stop("a", "1 Test Rd"), stop("e", "4 Test Rd", 3),
                                                 stop("c", "3 Test Rd")},
                                   {"c", "a"}))
                             .body);
  EXPECT_TRUE(s["fromUsed"].asBool());
  EXPECT_EQ(ids(s["order"]), "e,c,a");
  EXPECT_EQ(s["order"].at(0)["legSec"].asDouble().value_or(0), 91) << "the start counts as a point";
  EXPECT_EQ(s["totalSec"].asDouble().value_or(0), 273);
}

// 31 stops give 30 planned, looked up at most four at a time.
TEST_F(RoutePlan, ThirtyStopsFourLookupsAtATime) {
  static constexpr auto kDelay = 150ms;
  fake.setDefault("census", [](const Hit& h) {
    Reply r = census(h);
    r.delay = kDelay;
    return r;
  });
  std::vector<json::Value> stops;
  for (int i = 0; i < 31; ++i) stops.push_back(stop("s" + std::to_string(i), std::to_string(10 + i) + " Test Rd"));
  json::Value p = parsed(plan(body("", stops)).body);
  EXPECT_EQ(p["order"].size() + p["unlocated"].size(), 30u) << json::encode(p);
  EXPECT_EQ(ids(p["order"]).find("s30"), std::string::npos);

  auto hits = fake.hits("census");
  ASSERT_EQ(hits.size(), 30u);
  std::vector<std::chrono::steady_clock::time_point> starts;
  for (const auto& h : hits) starts.push_back(h.start);
  std::sort(starts.begin(), starts.end());
  // A fifth lookup starts only after one of the four before it has been answered.
  for (std::size_t i = 0; i + 4 < starts.size(); ++i) EXPECT_GE(starts[i + 4] - starts[i], kDelay) << i;
}

TEST_F(RoutePlan, MapTable) {
  // 45 stops: at most 40 are looked at.
  std::vector<json::Value> many;
  for (int i = 0; i < 45; ++i)
    many.push_back(
        stop("m" + std::to_string(i), i % 15 == 7 ? "Nowhere " + std::to_string(i) : std::to_string(i) + " Test Rd"));
  json::Value m = parsed(map(body("", many)).body);
  EXPECT_EQ(m["stops"].size() + m["unlocated"].size(), 40u);
  EXPECT_EQ(ids(m["unlocated"], false), "m7,m22,m37");

  // A start and one stop: the road route's line, its totals and source.
  json::Value two = parsed(map(body("9 Test Rd", {stop("a", "1 Test Rd")})).body);
  EXPECT_EQ(json::encode(two["from"]), R"({"lat":30.09,"lng":-98})");
  EXPECT_EQ(json::encode(two["line"]), "[[30.01,-98],[30.015,-98.5],[30.02,-98]]");
  EXPECT_FALSE(two["straight"].asBool());
  EXPECT_EQ(two["via"].str(), "osm");
  EXPECT_EQ(two["totalSec"].asDouble().value_or(0), 300.5);

  // One stop, no start: no line at all.
  json::Value one = parsed(map(body("", {stop("a", "1 Test Rd")})).body);
  EXPECT_TRUE(one["from"].isNull());
  EXPECT_EQ(json::encode(one["line"]), "[]");
  EXPECT_TRUE(one["straight"].asBool());

  // Routing down: the points themselves, straight, no totals.
  fake.setDefault("osrm-route", Reply{500, "{}"});
  json::Value down = parsed(map(body("9 Test Rd", {stop("a", "1 Test Rd"), stop("b", "2 Test Rd")})).body);
  EXPECT_EQ(json::encode(down["line"]), "[[30.09,-98],[30.01,-98],[30.02,-98]]");
  EXPECT_TRUE(down["straight"].asBool());
  for (const char* k : {"totalSec", "totalM", "via"}) EXPECT_EQ(down.find(k), nullptr) << k;
  json::Value pair = parsed(map(body("9 Test Rd", {stop("a", "1 Test Rd")})).body);
  EXPECT_EQ(json::encode(pair["line"]), "[[30.09,-98],[30.01,-98]]") << "a start and one stop: two points";
}

// An address is looked up cut to 300 bytes, at a character boundary.
TEST_F(RoutePlan, AddressesCutToThreeHundredBytes) {
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\u00e9";
  json::Value p = parsed(plan(body("9 Test Rd " + accents, {stop("a", "12 Test Rd " + accents)})).body);
  EXPECT_TRUE(p["fromUsed"].asBool());
  auto hits = fake.hits("census");
  ASSERT_EQ(hits.size(), 2u);
  std::set<std::string> asked;
  for (const auto& h : hits) asked.insert(addressOf(h));
  std::string kept;
  for (int i = 0; i < 144; ++i) kept += "\u00e9";  // 10 or 11 bytes of street, then 290 or 288 of accents
  EXPECT_EQ(asked, (std::set<std::string>{"9 Test Rd " + kept + "\u00e9", "12 Test Rd " + kept}));
}

TEST_F(RoutePlan, Refusals) {
  for (const char* path : {"/api/routeplan", "/api/routemap"}) {
    SCOPED_TRACE(path);
    Answer get = program_->get(path);
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(trimmed(get.body), "method not allowed");
    for (const char* bad : {"{", R"({"stops":{}})", R"({"fromAddr":5})", R"({"zurireduOrder":[1]})"}) {
      Answer a = program_->send("POST", path, bad);
      EXPECT_EQ(a.status, 400) << bad;
      EXPECT_EQ(a.body, "{\"error\":\"bad request\"}\n") << bad;
    }
  }
  // A body past 128 KiB is cut there and no longer decodes.
  std::string big = body(std::string(130 << 10, ' ') + "9 Test Rd", {stop("a", "1 Test Rd")});
  EXPECT_EQ(program_->send("POST", "/api/routeplan", big).status, 400);
  EXPECT_EQ(plan(body(std::string(120 << 10, ' ') + "9 Test Rd", {})).status, 200);
  fake.clearHits();
  fs::rename(data(), root_ / "away");
  for (const char* path : {"/api/routeplan", "/api/routemap"}) {
    Answer a = program_->send("POST", path, body("", {stop("a", "1 Test Rd")}));
    EXPECT_EQ(a.status, 503) << path;
    EXPECT_EQ(a.body, "{\"error\":\"data folder not reachable\"}\n") << path;
  }
  EXPECT_TRUE(fake.hits("census").empty()) << "nothing is looked up for a refused request";
}

// A geocoder that doesn't answer until the test lets it (as when the shop's internet is down).
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

// The route answers at once while the look-ups hang, joins a second ask of the same plan to the
// work already running, plans on a bounded number of workers, and gives the plan once it's done.
TEST_F(RoutePlan, AnsweredAtOnceWhileTheGeocoderHangs) {
  auto gate = std::make_shared<Gate>();
  fake.setDefault("census", [gate](const Hit& h) {
    std::unique_lock lock(gate->mu);
    gate->cv.wait(lock, [&] { return gate->open; });
    return census(h);
  });
  struct Opener {
    std::shared_ptr<Gate> g;
    ~Opener() { g->release(); }
  } opener{gate};
  auto waitHits = [&](std::size_t n) {
    for (int i = 0; i < 3000 && fake.hits("census").size() < n; ++i) std::this_thread::sleep_for(10ms);
    return fake.hits("census").size();
  };

  const std::string bob = body("", {stop("a", "1 Test Rd"), stop("b", "2 Test Rd"), stop("c", "3 Test Rd")});
  Answer first = program_->send("POST", "/api/routeplan", bob);
  EXPECT_EQ(first.status, 202);
  EXPECT_EQ(first.body, "{\"working\":true}\n");
  ASSERT_EQ(waitHits(3), 3u) << "the plan's look-ups run (and hang) after the answer";
  EXPECT_EQ(program_->send("POST", "/api/routeplan", bob).status, 202);
  EXPECT_EQ(program_->get("/api/revs").status, 200) << "the feed doesn't wait on the map services";

  // Ten more technicians: one more worker takes one plan; the rest wait their turn.
  for (int t = 0; t < 10; ++t) {
    std::vector<json::Value> stops;
    for (int i = 0; i < 4; ++i) stops.push_back(stop("t" + std::to_string(t) + "-" + std::to_string(i), std::to_string(20 + t * 4 + i) + " Test Rd"));
    EXPECT_EQ(program_->send("POST", "/api/routeplan", body("", stops)).status, 202) << t;
  }
  EXPECT_EQ(waitHits(7), 7u);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(fake.hits("census").size(), 7u) << "two plans at a time, the same one not twice";

  gate->release();
  Answer done = plan(bob);
  ASSERT_EQ(done.status, 200);
  json::Value p = parsed(done.body);
  EXPECT_EQ(p["order"].size(), 3u) << done.body;
  EXPECT_EQ(p["totalSec"].asDouble().value_or(0), 182);
  // The finished plan is answered as it was made, without asking the map services again.
  std::size_t asked = waitHits(3 + 40);
  EXPECT_EQ(asked, 43u);
  EXPECT_EQ(plan(bob).body, done.body);
  EXPECT_EQ(fake.hits("census").size(), asked);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
