// The address look-up's routes in the process, the providers answered by the fake map server.

#include "shared/addr/addr.h"

#include <gtest/gtest.h>

#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/maps/fakemaps.h"
#include "shared/web/router.h"
#include "tests/support/files.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::addr {
namespace {

using maps::testing::FakeMaps;
using maps::testing::Hit;
using maps::testing::Reply;
using tessary::testing::callInProcess;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// Text that doesn't parse becomes a default Value, so a broken body shows up in the checks that
// follow.
json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }

// One Photon feature. props is a run of JSON members without braces, as it is pasted in behind
// countrycode.
std::string feature(const std::string& cc, const std::string& props) {
  return R"({"properties":{"countrycode":")" + cc + "\"," + props + "}}";
}

// A Google place answer; components is one or more results of comp joined by commas, or nothing.
std::string place(const std::string& components, const std::string& formatted) {
  return R"({"addressComponents":[)" + components + R"(],"formattedAddress":")" + formatted + "\"}";
}
// The same text serves as the long and the short form, so a case needs to give the state as "TX"
// itself.
std::string comp(const std::string& type, const std::string& text) {
  return R"({"types":[")" + type + R"("],"longText":")" + text + R"(","shortText":")" + text + "\"}";
}

// Each test gets its own data folder, fake map server and router, and calls the routes without a
// network port of their own. The address cache belongs to the process, not to the fixture, and has
// to be emptied for each test.
class Addr : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path().string();
    fake.pointEnv();
    addrResetCache();
    // Both lambdas read the fixture's members at each request, so a test can take away the
    // permission or move the data folder halfway through, as KeySettings does.
    addrRoutes(router, {.dataDir = [this](const web::Request&) { return dir; },
                        .may = [this](const web::Request&, std::string_view) { return admin; }});
    handler = router.handler();
  }
  web::Recorder get(const std::string& target) { return callInProcess(handler, "GET", target); }
  web::Recorder save(const std::string& body) { return callInProcess(handler, "POST", "/api/addr/settings", body); }
  // Writes the file directly, past the settings route, so no trial request shows up among the
  // fake's hits.
  void keySaved(const std::string& key) {
    writeFile(tmp.path() / "zuriredu/maps.json", R"({"googleKey":")" + key + "\"}");
  }

  tessary::testing::TempDir tmp;
  std::string dir;
  bool admin = true;
  FakeMaps fake;
  web::Router router;
  web::Handler handler;
};

TEST_F(Addr, QueriesTooShortOrLongAskNobody) {
  // " ab " has four bytes but only two characters once trimmed; 201 bytes is one over the limit.
  for (const std::string& q : {std::string("ab"), std::string(" ab "), std::string(201, 'a')}) {
    auto a = get("/api/addr/suggest?q=" + text::queryEscape(q));
    EXPECT_EQ(a.status(), 200);
    EXPECT_EQ(a.body(), "{\"list\":[]}\n") << q;
  }
  // The length is checked before the provider is chosen, so a saved key changes nothing for a
  // short query.
  keySaved("KEY1");
  EXPECT_EQ(get("/api/addr/suggest?q=ab").body(), "{\"list\":[]}\n");
  EXPECT_TRUE(fake.hits().empty());
  EXPECT_EQ(get("/api/addr/suggest?q=" + std::string(200, 'a')).status(), 200);
  EXPECT_EQ(fake.hits("places-suggest").size(), 1u) << "200 bytes are looked up";
}

TEST_F(Addr, PhotonSuggestionsAndTheirCache) {
  // Three of these six features make it to the list. The second repeats the first one's address
  // with other capitals, the third is in Mexico, and the last has a name but no address at all.
  // The fourth has a district in place of a city, and the fifth is a named place with a street
  // address.
  fake.setDefault("photon", Reply{200, R"({"features":[)" +
                                           feature("US", R"("osm_type":"N","osm_id":123,"name":"Alamo","housenumber":"300","street":"Alamo Plz","city":"San Antonio","state":"Texas","postcode":"78205","type":"house")") + "," +
                                           feature("us", R"("osm_type":"N","osm_id":124,"housenumber":"300","street":"Alamo Plz","city":"San Antonio","state":"texas","postcode":"78205")") + "," +
                                           feature("MX", R"("osm_type":"N","osm_id":9,"housenumber":"1","street":"Calle","city":"Monterrey")") + "," +
                                           feature("US", R"("osm_type":"W","osm_id":77,"name":"Main Street","type":"street","district":"Downtown","state":"Guam")") + "," +
                                           feature("US", R"("osm_type":"N","osm_id":78,"name":"Pearl Brewery","housenumber":"200","street":"E Grayson St","locality":"Pearl","type":"amenity")") + "," +
                                           feature("US", R"("osm_type":"N","osm_id":79,"name":"Nothing here","type":"amenity")") + "]}"});
  auto a = get("/api/addr/suggest?q=300%20Alamo&s=abcdefgh");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(a.headers().get("Cache-Control"), "no-store");
  json::Value v = parsed(a.body());
  EXPECT_EQ(v["provider"].str(), "osm");
  ASSERT_EQ(v["list"].size(), 3u) << a.body();
  // json::encode gives the members in alphabetical order, not in the order sugValue sets them. The
  // name "Alamo" isn't shown for a house, "Texas" has become "TX", and the missing addr2 is left
  // out.
  EXPECT_EQ(json::encode(v["list"].at(0)),
            R"({"addr":{"addr1":"300 Alamo Plz","city":"San Antonio","formatted":"300 Alamo Plz, San Antonio, TX 78205","state":"TX","zip":"78205"},"id":"o:N123","main":"300 Alamo Plz","sub":"San Antonio, TX 78205"})");
  EXPECT_EQ(v["list"].at(1)["main"].str(), "Main Street");
  // The district stands in for the city, and Guam stays written out because stateAbbr has no code
  // for it.
  EXPECT_EQ(v["list"].at(1)["sub"].str(), "Downtown, Guam");
  EXPECT_EQ(v["list"].at(2)["main"].str(), "Pearl Brewery - 200 E Grayson St");
  EXPECT_EQ(v["list"].at(2)["sub"].str(), "Pearl");

  auto hits = fake.hits("photon");
  ASSERT_EQ(hits.size(), 1u);
  // The query carries the search text but not the token abcdefgh, which is for Google only.
  EXPECT_EQ(hits[0].query, "limit=8&lang=en&bbox=-171,17,-64,72&q=300+Alamo");
  EXPECT_EQ(hits[0].headers.get("User-Agent"), "Tessary/1.0");

  // A pick reads the cache; an id it never held is picked again.
  EXPECT_EQ(parsed(get("/api/addr/place?id=o:W77").body())["addr1"].str(), "Main Street");
  auto gone = get("/api/addr/place?id=o:N999");
  EXPECT_EQ(gone.status(), 404);
  EXPECT_EQ(gone.body(), "{\"error\":\"Pick the address again.\"}\n");
  EXPECT_EQ(fake.hits().size(), 1u);
}

TEST_F(Addr, GoogleSuggestionsAndTokens) {
  // The blanks around the key are deliberate: the header checked below carries it trimmed.
  keySaved(" KEY1 ");
  // The second prediction has an empty place id and is left out. The third has no
  // structuredFormat, so its whole text becomes main and sub stays empty.
  fake.setDefault("places-suggest",
                  Reply{200, R"({"suggestions":[{"placePrediction":{"placeId":"P1","text":{"text":"1 Main St, Austin, TX, USA"},"structuredFormat":{"mainText":{"text":"1 Main St"},"secondaryText":{"text":"Austin, TX, USA"}}}},{"placePrediction":{"placeId":"","text":{"text":"x"}}},{"placePrediction":{"placeId":"P2","text":{"text":"2 Oak Ave"}}}]})"});
  struct Case {
    std::string token;
    bool sent;
  };
  // The edges of addrSessOK: 7 characters are too few and 8 enough, 64 are allowed and 65 not, and
  // a blank spoils a token of any length. Each case still answers 200 with the full list.
  for (const auto& c : {Case{"abcdefg", false}, Case{"abcdefgh", true}, Case{"abc defgh", false},
                        Case{std::string(64, 'x'), true}, Case{std::string(65, 'x'), false}}) {
    // Cleared for each token, so that the single hit expected below belongs to this case.
    fake.clearHits();
    auto a = get("/api/addr/suggest?q=1%20Main&s=" + text::queryEscape(c.token));
    ASSERT_EQ(a.status(), 200) << a.body();
    json::Value v = parsed(a.body());
    EXPECT_EQ(v["provider"].str(), "google");
    EXPECT_EQ(json::encode(v["list"]),
              R"([{"id":"g:P1","main":"1 Main St","sub":"Austin, TX"},{"id":"g:P2","main":"2 Oak Ave","sub":""}])");
    auto hits = fake.hits("places-suggest");
    ASSERT_EQ(hits.size(), 1u);
    json::Value body = parsed(hits[0].body);
    // A refused token is left out of the request altogether, not sent as an empty string.
    EXPECT_EQ(body.find("sessionToken") != nullptr, c.sent) << c.token;
    if (c.sent) {
      EXPECT_EQ(body["sessionToken"].str(), c.token);
    }
    EXPECT_EQ(body["input"].str(), "1 Main");
    EXPECT_EQ(json::encode(body["includedRegionCodes"]), R"(["us"])");
    EXPECT_EQ(hits[0].headers.get("X-Goog-Api-Key"), "KEY1");
  }
  // Google's own error, and a provider that fails.
  fake.queue("places-suggest", Reply{403, R"({"error":{"message":"API key not valid."}})"});
  // Google's message is passed on behind "Google: ". The 500 below brings no message and gets a
  // general text, and a 200 that isn't JSON gets a third one.
  auto refused = get("/api/addr/suggest?q=1%20Main");
  EXPECT_EQ(refused.status(), 502);
  EXPECT_EQ(refused.body(), "{\"error\":\"Google: API key not valid.\",\"provider\":\"google\"}\n");
  fake.queue("places-suggest", Reply{500, "{}"});
  EXPECT_EQ(parsed(get("/api/addr/suggest?q=1%20Main").body())["error"].str(),
            "The address look-up isn't answering right now - type the address in.");
  fake.queue("places-suggest", Reply{200, "not json"});
  EXPECT_EQ(parsed(get("/api/addr/suggest?q=1%20Main").body())["error"].str(),
            "The address look-up sent back something unexpected.");
}

TEST_F(Addr, GooglePlaceDetails) {
  keySaved("KEY1");
  // Google's answer in two parts and the JSON the route makes of it. A bare "4B" becomes "Suite
  // 4B", while "#4B", "Unit 4" and "Suite 200" stay as they are. 78701 with the suffix 1234 gives
  // 78701-1234, and ", USA" is cut from the formatted address. "X" has no comma, so all of it
  // serves as addr1.
  struct Case {
    std::string components, formatted, want;
  } cases[] = {
      {comp("street_number", "12") + "," + comp("route", "Oak St") + "," + comp("subpremise", "4B") + "," +
           comp("locality", "Austin") + "," + comp("administrative_area_level_1", "TX") + "," +
           comp("postal_code", "78701") + "," + comp("postal_code_suffix", "1234"),
       "12 Oak St #4B, Austin, TX 78701, USA",
       R"({"addr1":"12 Oak St","addr2":"Suite 4B","city":"Austin","formatted":"12 Oak St #4B, Austin, TX 78701","state":"TX","zip":"78701-1234"})"},
      {comp("subpremise", "#4B"), "X", R"({"addr1":"X","addr2":"#4B","city":"","formatted":"X","state":"","zip":""})"},
      {comp("subpremise", "Unit 4"), "X", R"({"addr1":"X","addr2":"Unit 4","city":"","formatted":"X","state":"","zip":""})"},
      {comp("subpremise", "Suite 200"), "X", R"({"addr1":"X","addr2":"Suite 200","city":"","formatted":"X","state":"","zip":""})"},
      // No street number or route: the formatted address up to its first comma; the first
      // neighbourhood stands in for the missing city.
      {comp("neighborhood", "Pearl") + "," + comp("sublocality", "Later"), "Pearl Brewery, San Antonio, TX, USA",
       R"({"addr1":"Pearl Brewery","city":"Pearl","formatted":"Pearl Brewery, San Antonio, TX","state":"","zip":""})"},
  };
  // The same place is picked each time, yet each case gets its own answer: Google places aren't
  // cached.
  for (const auto& c : cases) {
    fake.queue("places-place", Reply{200, place(c.components, c.formatted)});
    auto a = get("/api/addr/place?id=g:P1&s=tok12345");
    EXPECT_EQ(a.status(), 200) << a.body();
    EXPECT_EQ(json::encode(parsed(a.body())), c.want);
  }
  auto hits = fake.hits("places-place");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].path, "/places/P1");
  EXPECT_EQ(hits[0].query, "sessionToken=tok12345");
  // The Places API answers with the fields named in this header, so it must list both that the
  // address is built from.
  EXPECT_EQ(hits[0].headers.get("X-Goog-FieldMask"), "addressComponents,formattedAddress");

  // The place id is one path segment, whatever it holds; the token stays the only query value.
  fake.clearHits();
  // Sent unescaped, "?x=y" would start the query and "#z" would be lost as a fragment. The fake
  // shows the path decoded, so the whole id has to be found there.
  fake.queue("places-place", Reply{200, place(comp("route", "Oak St"), "Oak St")});
  EXPECT_EQ(get("/api/addr/place?id=" + text::queryEscape("g:P/../1?x=y#z") + "&s=tok12345").status(), 200);
  hits = fake.hits("places-place");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "/places/P/../1?x=y#z");
  EXPECT_EQ(hits[0].query, "sessionToken=tok12345");

  fake.clearHits();
  // "g:" and 298 more bytes make 300, the first size refused as a Google id. The other two have no
  // known prefix.
  struct Refusal {
    std::string id;
    int status;
    std::string error;
  } refusals[] = {
      {"g:" + std::string(298, 'p'), 400, "bad id"},
      {"x:1", 400, "bad id"},
      {"", 400, "bad id"},
  };
  for (const auto& r : refusals) {
    auto a = get("/api/addr/place?id=" + r.id);
    EXPECT_EQ(a.status(), r.status) << r.id;
    EXPECT_EQ(parsed(a.body())["error"].str(), r.error) << r.id;
  }
  EXPECT_TRUE(fake.hits().empty());
  fake.queue("places-place", Reply{500, "{}"});
  // "g:" and 297 bytes make 299, the longest id accepted. It gets as far as the fake's 500, hence
  // 502 and not 400.
  auto down = get("/api/addr/place?id=g:" + std::string(297, 'p'));
  EXPECT_EQ(down.status(), 502) << "an id of 299 bytes is asked for";
  EXPECT_EQ(parsed(down.body())["error"].str(), "The address look-up isn't answering right now - type the address in.");
  // An empty key counts as no key, so a Google suggestion still on someone's screen can't be
  // picked any more.
  keySaved("");
  auto off = get("/api/addr/place?id=g:P1");
  EXPECT_EQ(off.status(), 400);
  EXPECT_EQ(parsed(off.body())["error"].str(), "Google address look-up is turned off.");
}

TEST_F(Addr, KeySettings) {
  const auto file = tmp.path() / "zuriredu/maps.json";
  // No maps.json exists yet, which reads the same as Google turned off.
  EXPECT_EQ(get("/api/addr/settings").body(), "{\"google\":false,\"provider\":\"osm\"}\n");

  // Refused before Google is asked; nothing is written.
  struct Refusal {
    std::string body;
    int status;
    std::string error;
  } refusals[] = {
      {R"({"googleKey":"AIza with blank"})", 400, "That doesn't look like a Google Maps API key."},
      {R"({"googleKey":"AIza\"q"})", 400, "That doesn't look like a Google Maps API key."},
      {R"({"googleKey":")" + std::string(201, 'k') + "\"}", 400, "That doesn't look like a Google Maps API key."},
      {"{not json", 400, "bad request"},
      {R"({"googleKey":5})", 400, "bad request"},
  };
  for (const auto& r : refusals) {
    auto a = save(r.body);
    EXPECT_EQ(a.status(), r.status) << r.body;
    EXPECT_EQ(parsed(a.body())["error"].str(), r.error) << r.body;
  }
  admin = false;
  // The key is well formed, so the 403 can only come from the missing permission.
  auto a = save(R"({"googleKey":"AIzaGood"})");
  EXPECT_EQ(a.status(), 403);
  EXPECT_EQ(parsed(a.body())["error"].str(), "Only an admin can change the address look-up.");
  admin = true;
  // Covers all the refusals above at once: none of them reached Google or created the file.
  EXPECT_TRUE(fake.hits().empty());
  EXPECT_FALSE(std::filesystem::exists(file));

  // Google refuses the key.
  fake.queue("places-suggest", Reply{400, R"({"error":{"message":"API key not valid."}})"});
  auto bad = save(R"({"googleKey":"AIzaBad"})");
  EXPECT_EQ(bad.status(), 400);
  // The look-up's own error starts with "Google: "; the settings route takes that off before
  // putting the message into its sentence.
  EXPECT_EQ(parsed(bad.body())["error"].str(), "Google didn't accept that key: API key not valid.");
  EXPECT_FALSE(std::filesystem::exists(file));

  // A good key is tried without a token and saved whole; the answer never carries it.
  fake.setDefault("places-suggest", Reply{200, R"({"suggestions":[]})"});
  auto good = save(R"({"googleKey":"  AIzaGood  "})");
  EXPECT_EQ(good.status(), 200);
  EXPECT_EQ(good.body(), "{\"google\":true,\"provider\":\"google\"}\n");
  auto tried = fake.hits("places-suggest");
  // One hit from the refused key and one from this one; the earlier refusals added none.
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(parsed(tried[1].body)["input"].str(), "100 Main St");
  EXPECT_EQ(parsed(tried[1].body).find("sessionToken"), nullptr);
  json::Value doc = parsed(readFile(file));
  EXPECT_EQ(doc["googleKey"].str(), "AIzaGood");
  EXPECT_FALSE(doc["updated"].str().empty());
  // The state answer has only the flag and the provider's name, so no part of the key may turn up
  // in it.
  EXPECT_EQ(get("/api/addr/settings").body().find("AIza"), std::string::npos);

  // An empty key switches to Photon without asking Google.
  fake.clearHits();
  EXPECT_EQ(save(R"({"googleKey":""})").body(), "{\"google\":false,\"provider\":\"osm\"}\n");
  EXPECT_TRUE(fake.hits().empty());
  // Turning Google off keeps the file, with an empty key in it.
  EXPECT_EQ(parsed(readFile(file))["googleKey"].str(), "");

  // An unreachable data folder.
  dir = (tmp.path() / "gone").string();
  auto away = save(R"({"googleKey":""})");
  EXPECT_EQ(away.status(), 503);
  EXPECT_EQ(parsed(away.body())["error"].str(), "The data folder can't be reached right now.");
}

TEST(AddrStates, Abbreviations) {
  // Names are trimmed and matched in any case. "Guam" has no code and comes back as it was given,
  // and an empty name stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {" Texas ", "TX"}, {"district of columbia", "DC"}, {"PUERTO RICO", "PR"}, {"Guam", "Guam"}, {"", ""}};
  for (const auto& [name, code] : cases) EXPECT_EQ(stateAbbr(name), code) << name;
}

}  // namespace
}  // namespace tessary::addr
