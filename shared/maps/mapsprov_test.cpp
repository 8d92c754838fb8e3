/*
 * Drives the two maps settings routes and the functions behind them against a temporary data
 * folder, a fake Google server and a clock that moves only when a test moves it. One fixture
 * mounts the routes twice, as the dispatch and as the field program do, and both mounts share the
 * folder, the settings cache and the health record. Tests write documents by hand or post them
 * through a router, then read the answers, the files and the fake server's list of calls. A
 * document written by hand shows up only after mapsResetState or ten seconds on the clock.
 */
#include "shared/maps/mapsprov.h"

#include <gtest/gtest.h>

#include "shared/maps/testsupport.h"
#include "shared/web/jsonio.h"
#include "shared/web/recorder.h"

namespace tessary::maps {
namespace {

using namespace testing;

// The raw text is kept beside the parsed body so that a test can search the whole answer for a key
// that must not leak. An answer that isn't JSON leaves body as a default Value, and only raw tells
// what came back.
struct Answer {
  int status;
  json::Value body;
  std::string raw;
  std::string cacheControl;
};

// The host callbacks read dir and allowed at each request, so a test can change either one after
// the routes are mounted.
class Settings : public MapsEnv {
 protected:
  void SetUp() override {
    // Must come first: it creates the folder and sets dir, points the maps code at the fake server
    // and empties the caches left by the test before.
    MapsEnv::SetUp();
    // The dispatch program's mount: no wrapper, the operator's right decides.
    mapsRoutes(dispatch, {.program = web::Program::Dispatch,
                          .dataDir = [this](const web::Request&) { return dir; },
                          .person = [](const web::Request&) { return std::string("Olivia Office"); },
                          .may = [this](const web::Request&, std::string_view) { return allowed; }});
    // The field program's mount: a signed-in technician, never allowed to change anything.
    web::Middleware requireAuth = [](web::Handler h) {
      // The wrapped handler is copied into the new one and runs only with the technician's cookie;
      // any other request ends here with 401.
      return [h](web::ResponseWriter& w, web::Request& r) {
        if (r.cookie("wrv_session") != "tech") return web::jsonError(w, 401, "signin");
        h(w, r);
      };
    };
    mapsRoutes(field, {.program = web::Program::Field,
                       .dataDir = [this](const web::Request&) { return dir; },
                       .signIn = requireAuth,
                       .may = [](const web::Request&, std::string_view) { return false; }});
    // With these standing answers both live tests of a key pass. A test that needs a failure
    // queues its own reply, which goes before them.
    fake.setDefault("geocode", googleGeo("ROOFTOP", false, 41.87, -87.63));
    fake.setDefault("matrix", [](const Hit& h) { return matrixAnswer(h.body); });
  }
  // Runs the request in process, through the router's whole handler. The cookie matters only to
  // the field router, since the dispatch mount has no signIn.
  Answer call(web::Router& router, const std::string& method, const std::string& target,
              const std::string& body = "", bool signedIn = true) {
    web::Request r = web::Request::make(method, target, body);
    if (signedIn) r.headers.set("Cookie", "wrv_session=tech");
    web::Recorder rec = web::serveInProcess(router.handler(), r);
    return {rec.status(), json::parse(rec.body()).value_or(json::Value()), rec.body(),
            rec.headers().get("Cache-Control")};
  }
  Answer save(const std::string& body) { return call(dispatch, "POST", "/api/maps/settings", body); }
  Answer status() { return call(dispatch, "GET", "/api/maps/settings"); }

  web::Router dispatch, field;
  bool allowed = true;
};

// A folder without documents and no folder at all must give the same complete answer, with no
// browserKey or lastErr field in it.
TEST_F(Settings, NothingSaved) {
  for (std::string folder : {data.string(), std::string()}) {
    dir = folder;
    Answer a = status();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.cacheControl, "no-store");
    EXPECT_EQ(
        json::encode(a.body),
        R"({"active":"osm","browserKeySet":false,"by":"","googleKey":false,"lastOK":{},"picture":"osm","provider":"osm","traffic":false,"trafficSet":false,"updated":""})");
  }
}

// Shows how the choice falls back. "Google" with a capital counts as "osm", and so does a document
// cut off in the middle. Without a server key the provider stays "google" but active is "osm" and
// traffic is off. The picture needs the browser key as well, so a server key alone gives active
// "google" with picture "osm".
TEST_F(Settings, ReadingTheDocument) {
  struct Case {
    const char* file;
    bool serverKey;
    const char* provider;
    const char* active;
    const char* picture;
    bool traffic;
    bool google;  // mapsGoogle gives the key
  } cases[] = {
      {R"({"provider":"Google","browserKey":"B"})", true, "osm", "osm", "osm", false, false},
      {R"({"provider":"google","traffic":true})", false, "google", "osm", "osm", false, false},
      {R"({"provider":"google","traffic":true})", true, "google", "google", "osm", true, true},
      {R"({"provider":"google","browserKey":"B"})", true, "google", "google", "google", false, true},
      {R"({"provider":"google","browserKey":)", true, "osm", "osm", "osm", false, false},
  };
  for (const auto& c : cases) {
    // Removes the server key of the case before, which would otherwise put Google in force for a
    // case that has none.
    std::filesystem::remove_all(data / "zuriredu");
    writeFile(data / "zuriredu/mapsprov.json", c.file);
    if (c.serverKey) writeFile(data / "zuriredu/maps.json", R"({"googleKey":"  SERVERKEY\n"})");
    // The clock stands still in this loop, so without the reset each case would read the cached
    // settings of the one before.
    mapsResetState();
    json::Value s = mapsStatus(dir);
    EXPECT_EQ(s["provider"].str(), c.provider) << c.file;
    EXPECT_EQ(s["active"].str(), c.active) << c.file;
    EXPECT_EQ(s["picture"].str(), c.picture) << c.file;
    EXPECT_EQ(s["traffic"].asBool(), c.traffic) << c.file;
    // The browser key is handed out only while Google draws the picture: the first case has one
    // saved, yet the state doesn't carry it.
    EXPECT_EQ(s.find("browserKey") != nullptr, std::string(c.picture) == "google") << c.file;
    EXPECT_EQ(mapsGoogle(), c.google ? "SERVERKEY" : "") << c.file;
  }
}

// The second write goes past the cache. At 9,999 ms the old value still holds, and at exactly
// 10,000 ms the file is read again. mapsTraffic gives the saved setting even though the provider
// is "osm".
TEST_F(Settings, CachedForTenSeconds) {
  writeFile(data / "zuriredu/mapsprov.json", R"({"provider":"osm","traffic":true})");
  EXPECT_TRUE(mapsTraffic());
  writeFile(data / "zuriredu/mapsprov.json", R"({"provider":"osm"})");
  clock.advance(std::chrono::milliseconds(9999));
  EXPECT_TRUE(mapsTraffic());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(mapsTraffic());
}

// The steps build on each other, so their order matters. The last failure is still shown 167 hours
// after it was noted and is gone at 169, past the limit of 168.
TEST_F(Settings, Health) {
  struct Step {
    const char* service;
    const char* failure;
    std::chrono::hours advance;
    const char* shown;
  } steps[] = {
      {"routes", "Routes API: HTTP 500", std::chrono::hours(0), "Routes API: HTTP 500"},
      {"geocode", "", std::chrono::hours(0), "Routes API: HTTP 500"},  // another service doesn't clear it
      {"routes", "", std::chrono::hours(0), ""},
      {"geocode", "Geocoding API: HTTP 502", std::chrono::hours(24 * 7 - 1), "Geocoding API: HTTP 502"},
      {nullptr, nullptr, std::chrono::hours(2), ""},  // over 7 days old
  };
  for (const auto& s : steps) {
    // A step without a service records nothing and only lets time pass.
    if (s.service) mapsNote(s.service, s.failure);
    clock.advance(s.advance);
    json::Value st = mapsStatus(dir);
    EXPECT_EQ(st["lastErr"].str(), s.shown) << (s.service ? s.service : "-");
    EXPECT_EQ(st.find("lastErrAt") != nullptr, *s.shown != 0);
  }
  // Steps two and three recorded a success for each service, and these are still listed when the
  // failure has aged out.
  EXPECT_EQ(mapsStatus(dir)["lastOK"].size(), 2u);
}

// A key of 200 characters is the longest accepted. Blanks at the ends are trimmed before the
// check, but one inside refuses the key. The last case fails for want of a server key, before any
// live test is tried.
TEST_F(Settings, SavingKeysAndProvider) {
  std::string k200(200, 'A'), k201(201, 'A');
  struct Case {
    std::string body;
    int status;
    const char* error;
    const char* savedKey;  // nullptr: nothing saved
  } cases[] = {
      {R"({"browserKey":")" + k200 + "\"}", 200, "", k200.c_str()},
      {R"({"browserKey":")" + k201 + "\"}", 400, "That doesn't look like a Google Maps API key.", nullptr},
      {R"({"browserKey":"AIza key"})", 400, "That doesn't look like a Google Maps API key.", nullptr},
      {R"({"browserKey":"AIza<x>"})", 400, "That doesn't look like a Google Maps API key.", nullptr},
      {R"({"browserKey":"  AIzaTrim \t"})", 200, "", "AIzaTrim"},
      {R"({"provider":"bing"})", 400, "bad provider", nullptr},
      {R"({"provider":"google"})", 400,
       "Save a Google Maps API key in 📍 Address look-up first - the same key is used for maps and routing.",
       nullptr},
  };
  for (const auto& c : cases) {
    // Each case starts without a document, so the file's existence afterwards tells whether this
    // very save wrote it.
    std::filesystem::remove_all(data / "zuriredu");
    Answer a = save(c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.body["error"].str(), c.error) << c.body;
    EXPECT_EQ(a.cacheControl, "no-store");
    auto file = data / "zuriredu/mapsprov.json";
    ASSERT_EQ(std::filesystem::exists(file), c.savedKey != nullptr) << c.body;
    if (!c.savedKey) continue;
    auto v = json::parse(readFile(file));
    EXPECT_EQ((*v)["browserKey"].str(), c.savedKey);
    EXPECT_EQ((*v)["provider"].str(), "osm");
    EXPECT_EQ((*v)["by"].str(), "Olivia Office");
  }
  EXPECT_TRUE(fake.hits().empty());  // nothing here asks Google
}

// The "by" in the request is ignored; the name comes from the host's person. The whole text is
// compared, which fixes the field order, the two-blank indent and the missing line end.
TEST_F(Settings, DocumentLayoutAndWho) {
  Answer a = save(R"({"browserKey":"B1","traffic":true,"by":"Mallory"})");
  ASSERT_EQ(a.status, 200);
  std::string file = readFile(data / "zuriredu/mapsprov.json");
  auto v = json::parse(file);
  std::string updated = (*v)["updated"].str();
  EXPECT_FALSE(updated.empty());
  EXPECT_EQ(
      file,
      "{\n  \"provider\": \"osm\",\n  \"browserKey\": \"B1\",\n  \"traffic\": true,\n  \"updated\": \"" +
          updated + "\",\n  \"by\": \"Olivia Office\"\n}");
  // The answer reads the new document at once (the cache was reset).
  EXPECT_EQ(a.body["updated"].str(), updated);
  // trafficSet shows the saved setting even while the provider is "osm".
  EXPECT_TRUE(a.body["trafficSet"].asBool());
}

// The saves run in sequence on one folder. A queued reply serves one call, after which the
// standing answers return, so in the second save only the drive-time test fails.
TEST_F(Settings, GoogleOnlyAfterBothLiveTests) {
  writeFile(data / "zuriredu/maps.json", R"({"googleKey":"SERVERKEY"})");
  // A refused key: both tests fail, nothing is saved.
  fake.queue("geocode",
             Reply{200, R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid."})"});
  fake.queue("matrix",
             Reply{403, R"({"error":{"message":"API key not valid. Please pass a valid API key."}})"});
  Answer refused = save(R"({"provider":"google","browserKey":"BK"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"].str(),
            "Google isn't ready yet, so it wasn't turned on: Addresses - Geocoding API: Google didn't accept "
            "the key. "
            "Drive times - Routes API: Google didn't accept the key.");
  EXPECT_EQ(refused.body["checks"]["geocode"].str(), "Geocoding API: Google didn't accept the key");
  // The browser key sent along isn't saved either: a refused save is refused as a whole.
  EXPECT_FALSE(std::filesystem::exists(data / "zuriredu/mapsprov.json"));
  // The server key must not appear anywhere in the answer, whether the save is refused or, further
  // down, accepted.
  EXPECT_EQ(refused.raw.find("SERVERKEY"), std::string::npos);

  // Only the drive-time test failing still refuses, naming only it.
  fake.queue("matrix", Reply{200, "[]"});
  Answer half = save(R"({"provider":"google"})");
  EXPECT_EQ(
      half.body["error"].str(),
      "Google isn't ready yet, so it wasn't turned on: Drive times - Routes API left out some of the stops.");

  // Both pass: saved, with the checks.
  Answer on = save(R"({"provider":"google","browserKey":"BK","traffic":true})");
  ASSERT_EQ(on.status, 200) << on.raw;
  EXPECT_EQ(on.body["active"].str(), "google");
  EXPECT_EQ(on.body["browserKey"].str(), "BK");
  EXPECT_EQ(on.body["checks"]["routes"].str(), "ok");
  EXPECT_EQ(on.raw.find("SERVERKEY"), std::string::npos);
  // The test drive was asked without the cache, with the new traffic setting.
  auto m = fake.hits("matrix");
  // The two refused saves left matrix calls of their own, so the newest one is the call to look
  // at.
  EXPECT_EQ((*json::parse(m.back().body))["routingPreference"].str(), "TRAFFIC_AWARE");

  // Back to "osm": Google isn't asked and a held failure is cleared.
  mapsNote("routes", "Routes API: HTTP 500");
  // Drops the calls of the live tests above, so that an empty list proves this save made none.
  fake.clearHits();
  Answer off = save(R"({"provider":"osm"})");
  EXPECT_EQ(off.status, 200);
  EXPECT_TRUE(fake.hits().empty());
  EXPECT_EQ(off.body.find("lastErr"), nullptr);
}

TEST_F(Settings, RefusalsAndUnreachableFolder) {
  allowed = false;
  EXPECT_EQ(save(R"({"provider":"osm"})").body["error"].str(),
            "Maps are set in Tessary Zuriredu > ⚙ Settings > General (needs Settings change).");
  allowed = true;
  // This folder is never created, which must give 503 and not a new folder's defaults.
  dir = (root / "missing").string();
  Answer a = save(R"({"provider":"osm"})");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body["error"].str(), "The data folder can't be reached right now.");
}

// Reading treats the cut-off document as the defaults, but saving must not: the defaults plus the
// new key would overwrite what is left of the shop's settings.
TEST_F(Settings, DamagedDocumentIsNeverRewritten) {
  const std::string damaged = "{\"provider\":\"google\",";
  writeFile(data / "zuriredu/mapsprov.json", damaged);
  EXPECT_EQ(status().body["provider"].str(), "osm");
  Answer a = save(R"({"browserKey":"B"})");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body["error"].str(), "The maps settings file can't be read - nothing was changed.");
  EXPECT_EQ(readFile(data / "zuriredu/mapsprov.json"), damaged);
}

TEST_F(Settings, CheckRoute) {
  EXPECT_EQ(call(dispatch, "GET", "/api/maps/check").status, 405);
  EXPECT_EQ(call(dispatch, "GET", "/api/maps/check").raw, "method not allowed");
  Answer none = call(dispatch, "POST", "/api/maps/check");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body["error"].str(), "No Google Maps API key is saved in 📍 Address look-up.");
  // No reset and no clock step follows the refusal above, so the next check has to find the new
  // key at once.
  writeFile(data / "zuriredu/maps.json", R"({"googleKey":"SERVERKEY"})");
  Answer ok = call(dispatch, "POST", "/api/maps/check");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(json::encode(ok.body), R"({"checks":{"geocode":"ok","routes":"ok"}})");
  EXPECT_EQ(fake.hits("geocode").at(0).query.find("key=SERVERKEY") != std::string::npos, true);
  // The success is recorded for both services.
  EXPECT_EQ(mapsStatus(dir)["lastOK"].size(), 2u);
}

// A technician may read the state, browser key included, but both POST routes answer 403 before
// Google is asked or the document is touched.
TEST_F(Settings, FieldMount) {
  writeFile(data / "zuriredu/maps.json", R"({"googleKey":"SERVERKEY"})");
  writeFile(data / "zuriredu/mapsprov.json", R"({"provider":"google","browserKey":"BK"})");
  EXPECT_EQ(call(field, "GET", "/api/maps/settings", "", false).status, 401);
  Answer st = call(field, "GET", "/api/maps/settings");
  EXPECT_EQ(st.status, 200);
  EXPECT_EQ(st.body["browserKey"].str(), "BK");
  struct Case {
    const char* target;
    const char* error;
  } cases[] = {
      {"/api/maps/settings",
       "Maps are set in Tessary Zuriredu > ⚙ Settings > General (needs Settings change)."},
      {"/api/maps/check", "Only someone who can change Settings can test the maps key."},
  };
  for (const auto& c : cases) {
    Answer a = call(field, "POST", c.target, R"({"provider":"osm"})");
    EXPECT_EQ(a.status, 403) << c.target;
    EXPECT_EQ(a.body["error"].str(), c.error) << c.target;
  }
  EXPECT_TRUE(fake.hits().empty());
  EXPECT_EQ(json::parse(readFile(data / "zuriredu/mapsprov.json")).value()["provider"].str(), "google");
}

}  // namespace
}  // namespace tessary::maps
