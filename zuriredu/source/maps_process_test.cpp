// The maps settings routes of the running program: operators signed in over HTTP, the outside map
// services answered by the fake map server on 127.0.0.1.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/maps/fakemaps.h"
#include "shared/operators/opstore.h"
#include "shared/operators/testsupport.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

using operators::testing::person;

namespace fs = std::filesystem;
using maps::testing::FakeMaps;
using maps::testing::Reply;

using tessary::testing::readFile;

// A body that isn't JSON becomes a default Value, so a bad answer shows up as a failed expectation
// and not as a read of an empty optional.
json::Value parsed(const Answer& a) { return json::parse(a.body).value_or(json::Value()); }

// Gives each test its own program over a fresh folder, with an admin, a clerk without the Edit
// right on settings and a setter who has it. The fake server's environment and replies and the
// operators file are all in place before Program is constructed, so its first request already
// meets them.
class MapsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side out of each other's
    // folder; the removal below clears what an earlier run with the same id left.
    root = fs::temp_directory_path() / ("zuriredu-maps-" + std::to_string(::getpid()));
    fs::remove_all(root);
    prepareRoot(root);
    fake.pointEnv();
    fake.setDefault(
        "geocode",
        Reply{
            200,
            R"({"status":"OK","results":[{"geometry":{"location":{"lat":41.8,"lng":-87.6},"location_type":"ROOFTOP"}}]})"});
    // Computed for each request from its body, where the geocode reply above is one fixed text.
    fake.setDefault("matrix",
                    [](const maps::testing::Hit& h) { return maps::testing::matrixAnswer(h.body); });
    operators::OpFile f;
    f.users.push_back(person("admin", "Ada Admin", "admin", kTestAdminPassword, true));
    operators::Operator clerk = person("clerk", "Cal Clerk", "clerk", "clerk-pass", false);
    // The second flag is the Edit right that mountMaps asks for: false here brings the clerk a 403
    // on a change, while true for the setter below brings a 200.
    clerk.perm["settings"] = {true, false, false};
    f.users.push_back(clerk);
    operators::Operator setter = person("setter", "Sam Setter", "setter", "setter-pass", false);
    setter.perm["settings"] = {true, true, false};
    f.users.push_back(setter);
    ASSERT_TRUE(operators::opsWrite(data().string(), f));
    // Program takes a distance from the base ports, not a port: with a base of 8000 and 8003 free,
    // the offset would be 3.
    int offset = freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch;
    program = std::make_unique<Program>(root, offset);
    // A fatal failure here skips the test body, but TearDown still runs and removes the folder.
    ASSERT_TRUE(program->waitReady());
  }
  void TearDown() override {
    // The program goes first, so its folder isn't deleted while it is still in use.
    program.reset();
    fs::remove_all(root);
  }
  fs::path data() const { return root / "data"; }
  std::string login(const std::string& user, const std::string& pw) {
    Answer a = http(program->port(), {.method = "POST",
                                      .target = "/api/login",
                                      .headers = {{"X-WDL", "1"}},
                                      .body = R"({"user":")" + user + R"(","pw":")" + pw + "\"}"});
    std::string c = a.header("set-cookie");
    // Keeps only the name and value to send back: "a=b; Path=/" becomes "a=b". Without a cookie
    // the result is empty, which the tests assert against right after signing in.
    return c.substr(0, c.find(';'));
  }
  Answer as(const std::string& cookie, const std::string& method, const std::string& target,
            const std::string& body = "") {
    return http(program->port(),
                {.method = method,
                 .target = target,
                 .headers = {{"X-WDL", "1"}, {"Cookie", cookie}, {"Content-Type", "application/json"}},
                 .body = body});
  }

  fs::path root;
  FakeMaps fake;
  std::unique_ptr<Program> program;
};

TEST_F(MapsProgram, SettingsThroughTheProgram) {
  std::string admin = login("admin", kTestAdminPassword);
  ASSERT_FALSE(admin.empty());
  // Sent without a cookie, so the route must refuse before any settings are read out.
  EXPECT_EQ(http(program->port(), {.target = "/api/maps/settings"}).status, 401);

  Answer first = as(admin, "GET", "/api/maps/settings");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(parsed(first)["provider"].str(), "osm");
  EXPECT_EQ(parsed(first)["lastOK"].size(), 0u);
  EXPECT_EQ(first.header("cache-control"), "no-store");

  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next request. The key is written while the program runs and must count without a restart.
  std::ofstream(data() / "zuriredu/maps.json") << R"({"googleKey":"SERVER-SECRET"})";
  // Serves one request only: the refused switch uses it up, and the second attempt further down
  // gets the default OK reply.
  fake.queue("geocode",
             Reply{200, R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid."})"});
  Answer refused = as(admin, "POST", "/api/maps/settings", R"({"provider":"google"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(
      parsed(refused)["error"].str().starts_with("Google isn't ready yet, so it wasn't turned on: Addresses "
                                                 "- Geocoding API: Google didn't accept the key."))
      << refused.body;
  // A refused switch must leave nothing saved, not even a file with the old provider.
  EXPECT_FALSE(fs::exists(data() / "zuriredu/mapsprov.json"));

  // The body claims "by" is X, but the saved name must come from the session, hence Ada Admin
  // below.
  Answer on = as(admin, "POST", "/api/maps/settings",
                 R"({"provider":"google","browserKey":"BROWSER-SECRET","by":"X"})");
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(parsed(on)["picture"].str(), "google");
  EXPECT_EQ(parsed(on)["checks"]["geocode"].str(), "ok");
  EXPECT_EQ(on.body.find("SERVER-SECRET"), std::string::npos);
  auto saved = json::parse(readFile(data() / "zuriredu/mapsprov.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["by"].str(), "Ada Admin");

  // The keys are written only where they belong: nowhere else in the data folder (change log included).
  bool logged = false;
  // Walks every file under the data folder, so a key copied into a log, backup or leftover
  // temporary file fails the test too.
  for (const auto& e : fs::recursive_directory_iterator(data())) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    std::string bytes = readFile(e.path());
    // Stays true once any one file holds the change log's entry; which file that is doesn't matter
    // here.
    logged = logged || bytes.find("\"Maps and routing\"") != std::string::npos;
    if (name != "mapsprov.json") {
      EXPECT_EQ(bytes.find("BROWSER-SECRET"), std::string::npos) << e.path();
    }
    if (name != "maps.json") {
      EXPECT_EQ(bytes.find("SERVER-SECRET"), std::string::npos) << e.path();
    }
  }

  EXPECT_TRUE(logged);

  // An operator who may only see settings reads the state but can't change or test anything.
  std::string clerk = login("clerk", "clerk-pass");
  ASSERT_FALSE(clerk.empty());
  // Reading is allowed without the Edit right, and the answer shows the admin's switch took
  // effect.
  EXPECT_EQ(parsed(as(clerk, "GET", "/api/maps/settings"))["active"].str(), "google");
  Answer no = as(clerk, "POST", "/api/maps/settings", R"({"provider":"osm"})");
  EXPECT_EQ(no.status, 403);
  EXPECT_EQ(parsed(no)["error"].str(),
            "Maps are set in Tessary Zuriredu > ⚙ Settings > General (needs Settings change).");
  EXPECT_EQ(as(clerk, "POST", "/api/maps/check").status, 403);

  // One with the edit right of settings may.
  std::string setter = login("setter", "setter-pass");
  Answer off = as(setter, "POST", "/api/maps/settings", R"({"provider":"osm"})");
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(parsed(off)["by"].str(), "Sam Setter");
  Answer check = as(setter, "POST", "/api/maps/check");
  // Compared byte for byte, closing newline included; that newline sits in a separate literal
  // because a raw string would keep the backslash and n as they are.
  EXPECT_EQ(check.body, R"({"checks":{"geocode":"ok","routes":"ok"}})"
                        "\n");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
