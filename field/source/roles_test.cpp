// Key shop people on the phone app: what each request needs, what a permission table allows and
// the refusal it answers, and the feature switches with their program-wide defaults.

#include "field/source/roles.h"

#include <gtest/gtest.h>

#include "field/source/applock.h"
#include "field/source/auth.h"
#include "field/source/config.h"
#include "field/source/features.h"
#include "field/source/signin.h"
#include "shared/bwperm/bwperm.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/web/recorder.h"
#include "tests/support/inprocess.h"

namespace tessary::field {
namespace {

using Perms = std::map<std::string, BwRight>;

// The rows fix how a method and a path turn into a section and an action. A path ending in "/del"
// or "/delete" asks for "del" whatever the method, so GET /api/fsurvey/x/delete counts as a
// deletion and not as a read. The quote section matches by prefix, while /api/vendors matches
// whole: with "/x" behind it, it falls to no section and "any".
TEST(NeedRovarinTest, PathsAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    const char* area;
    const char* act;
  };
  const Case cases[] = {
      {"POST", "/api/survey/photo/del", "quotes", "del"},
      {"POST", "/api/quote/delete", "quotes", "del"},
      {"POST", "/api/fphoto/del", "quotes", "del"},
      {"GET", "/api/fsurvey/x/delete", "quotes", "del"},
      {"GET", "/api/quotes", "quotes", "see"},
      {"HEAD", "/api/quote.pdf", "quotes", "see"},
      {"POST", "/api/quote", "quotes", "edit"},
      {"DELETE", "/api/surveys", "quotes", "del"},
      {"POST", "/api/survey/choice", "quotes", "edit"},
      {"POST", "/api/po/wostatus", "", "any"},
      {"GET", "/api/pos", "pos", "see"},
      {"POST", "/api/po/email", "pos", "edit"},
      {"GET", "/api/vendors", "pos", "see"},
      {"GET", "/api/vendors/x", "", "any"},
      {"POST", "/api/timeclock", "", "any"},
      {"POST", "/api/quotexyz", "quotes", "edit"},  // a byte prefix
  };
  // Section and action are compared as one value, so a row fails when either is off, and the
  // message names the request.
  for (const Case& c : cases) {
    EXPECT_EQ(bwperm::NeedRovarin(c.method, c.path), (bwperm::Needed{c.area, c.act}))
        << c.method << " " << c.path;
  }
}

class RolesTest : public ::testing::Test {
 protected:
  // The configuration is shared by the whole process, so what an earlier test left has to go. Only
  // technicians, sessions and the lock time are reset here; a test that changes other settings
  // must put them back itself, as FeatureDefaults does.
  void SetUp() override {
    std::lock_guard held(cfgMu());
    cfg().techs.clear();
    cfg().sessions.clear();
    cfg().lockSecs = 3600;
  }
  // A signed-in, unlocked session for a technician record.
  std::string signedIn(const std::string& name, TechAuth t) {
    t.salt = "s";
    t.hash = "h";
    std::string token = randHex(32);
    // The lock is held to the end of the function, so setUnlocked runs under it as well. The
    // session is stored under tokenKey(token), while the caller gets the token itself, which is
    // what the cookie has to carry.
    std::lock_guard held(cfgMu());
    cfg().techs[name] = t;
    std::string t0 = timefmt::formatRfc3339(now(), timefmt::Zone::utc());
    cfg().sessions[tokenKey(token)] = Device{.tech = name, .name = "iPhone", .created = t0, .lastSeen = t0};
    setUnlocked(tokenKey(token));
    return token;
  }
  // The inner handler answers 200 for whatever path it is given, so a 200 means requireAuth let
  // the request through and a 403 can only come from requireAuth. The paths need no registered
  // route.
  static web::Recorder run(const std::string& token, const std::string& method, const std::string& path) {
    auto h = requireAuth([](web::ResponseWriter& w, web::Request&) { web::error(w, "ran", 200); });
    return tessary::testing::callInProcess(h, method, path, {}, [&](web::Request& r) {
      r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    });
  }
};

TEST_F(RolesTest, PermissionTable) {
  struct Case {
    const char* name;
    TechAuth tech;
    const char* method;
    const char* path;
    const char* refusal;  // "" when it passes
  };
  // No table and an empty table are opposites here: std::nullopt leaves the person unlimited,
  // while Perms{} grants nothing in either section.
  auto shop = [](std::optional<Perms> perm, bool admin = false) {
    TechAuth t;
    t.bitwell = true;
    t.bwPerm = std::move(perm);
    t.bwAdmin = admin;
    return t;
  };
  // The bitwell flag stays unset, and that alone makes this a field technician. The same empty
  // table on a key shop person would refuse the POST to /api/quote that this row expects to pass.
  const TechAuth fieldWithShopPin = [] {
    TechAuth t;
    t.bwPerm = Perms{};  // never consulted for a field technician
    t.opId = "u1";
    return t;
  }();
  // Refusals are compared word for word, so a new wording in the role test has to be changed here
  // too.
  const char* kChangeQuotes =
      "You aren't allowed to change Quotes / Surveys. An admin can change that in Tessary Zuriredu > "
      "Settings > Operators > Key shop.";
  // The rows show which rights imply others. Holding "del" alone is enough to list quotes but not
  // to change one, and "edit" doesn't include deleting. Requests that belong to no section, such
  // as the time clock, pass even with an empty table, and the admin flag outweighs an empty table.
  const Case cases[] = {
      {"field tech with shop PIN", fieldWithShopPin, "POST", "/api/quote", ""},
      {"no table", shop(std::nullopt), "POST", "/api/quote/delete", ""},
      {"admin", shop(Perms{}, true), "POST", "/api/po", ""},
      {"see only: list", shop(Perms{{"quotes", {.see = true}}}), "GET", "/api/quotes", ""},
      {"see only: change", shop(Perms{{"quotes", {.see = true}}}), "POST", "/api/quote", kChangeQuotes},
      {"see only: photo del", shop(Perms{{"quotes", {.see = true}}}), "POST", "/api/survey/photo/del",
       "You aren't allowed to delete in Quotes / Surveys. An admin can change that in Tessary "
       "Zuriredu > Settings > Operators > Key shop."},
      {"del only: list", shop(Perms{{"quotes", {.del = true}}}), "GET", "/api/quotes", ""},
      {"del only: change", shop(Perms{{"quotes", {.del = true}}}), "POST", "/api/quote", kChangeQuotes},
      {"edit only: del path", shop(Perms{{"quotes", {.edit = true}}}), "POST", "/api/fphoto/del",
       "You aren't allowed to delete in Quotes / Surveys. An admin can change that in Tessary "
       "Zuriredu > Settings > Operators > Key shop."},
      {"empty table: wostatus", shop(Perms{}), "POST", "/api/po/wostatus", ""},
      {"empty table: vendors", shop(Perms{}), "GET", "/api/vendors",
       "You aren't allowed to see Purchase orders. An admin can change that in Tessary Zuriredu > "
       "Settings > Operators > Key shop."},
      {"empty table: time clock", shop(Perms{}), "POST", "/api/timeclock", ""},
  };
  for (const Case& c : cases) {
    std::string token = signedIn(c.name, c.tech);
    web::Recorder rec = run(token, c.method, c.path);
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(rec.status(), 200) << c.name << ": " << rec.body();
      continue;
    }
    EXPECT_EQ(rec.status(), 403) << c.name;
    auto doc = json::parse(rec.body());
    // This has to be an ASSERT, because the next lines dereference the parsed document.
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ((*doc)["error"].str(), c.refusal) << c.name;
    EXPECT_TRUE((*doc)["perm"].asBool()) << c.name;
  }
}

TEST_F(RolesTest, InfoSwitchesForKeyShopPeople) {
  // The request doesn't pass through requireAuth here; bwCanOut has to find the person from the
  // session cookie by itself.
  auto outFor = [&](const std::string& name, TechAuth t) {
    web::Request r = web::Request::make("GET", "/api/info");
    r.headers.set("Cookie", std::string(kSessionCookie) + "=" + signedIn(name, t));
    return json::encode(bwCanOut(r));
  };
  TechAuth open;
  open.bitwell = true;
  EXPECT_EQ(outFor("Open", open), R"({"pos":true,"quotes":true})");
  TechAuth limited = open;
  // With only the delete right on quotes, "quotes" is still true, since any right in a section
  // opens it. "pos" has no entry in the table and so comes out false.
  limited.bwPerm = Perms{{"quotes", {.del = true}}};
  EXPECT_EQ(outFor("Limited", limited), R"({"pos":false,"quotes":true})");
  EXPECT_EQ(outFor("Field", TechAuth{}), "null");
  // The name is matched without regard to case or outer spaces, so " limited " finds the record
  // stored as "Limited".
  EXPECT_TRUE(isBitwellTech(" limited "));
  EXPECT_FALSE(isBitwellTech("Field"));
  EXPECT_FALSE(isBitwellTech(""));
}

// Mailing needs both the person's sendPO switch and the edit right on purchase orders. Without a
// table the right is given, so the switch alone decides. Both poMailAllowed and the feature map
// are checked, so that the two can't drift apart.
TEST_F(RolesTest, MailingPurchaseOrdersNeedsTheSwitchAndTheRight) {
  struct Case {
    const char* name;
    bool sendPO;
    std::optional<Perms> perm;
    bool on;
  };
  const Case cases[] = {
      {"switch and edit right", true, Perms{{"pos", {.edit = true}}}, true},
      {"switch, see only", true, Perms{{"pos", {.see = true}}}, false},
      {"no switch", false, std::nullopt, false},
      {"switch, no table", true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    TechAuth t;
    t.bitwell = true;
    t.bwPerm = c.perm;
    t.feat["sendPO"] = c.sendPO;
    web::Request r = web::Request::make("GET", "/api/info");
    r.headers.set("Cookie", std::string(kSessionCookie) + "=" + signedIn(c.name, t));
    EXPECT_EQ(poMailAllowed(r), c.on) << c.name;
    EXPECT_EQ(featsForReq(r, c.name)["sendPO"], c.on) << c.name;
  }
}

TEST_F(RolesTest, FeatureDefaults) {
  {
    // The inner block releases the lock before the feature functions are called below.
    std::lock_guard held(cfgMu());
    cfg().noKeyOrders = false;
    cfg().accounting = false;
    cfg().claimWOs = false;
    // This setting is a negative: true turns newCustomers off for whoever has no value of their
    // own. Ann's table has no such key, so she gets false as well.
    cfg().noNewCustomers = true;
    TechAuth t;
    t.feat["keyOrders"] = false;
    t.feat["custom"] = true;
    cfg().techs["Ann"] = t;
  }
  struct Case {
    const char* tech;
    const char* key;
    bool on;
  };
  const Case cases[] = {
      {"ann", "keyOrders", false},     // her own value wins over the default
      {"Ann", "custom", true},         // a key outside the list only from her table
      {"Ann", "newCustomers", false},  // the program-wide default
      {"Nobody", "newWorkOrders", true}, {"Nobody", "accounting", false},
      {"Nobody", "sendPO", false},       {"Nobody", "keyOrdersToShop", true},
      {"Nobody", "custom", false},
  };
  for (const Case& c : cases) EXPECT_EQ(featFor(c.tech, c.key), c.on) << c.tech << " " << c.key;
  // Ann's table holds "custom", yet the size stays that of the feature list: keys outside the list
  // are not added to the map.
  EXPECT_EQ(featsFor("Ann").size(), 10u);
  // All of them at once are each one's own value, the technician's or the default.
  for (const char* tech : {"ann", "Nobody"}) {
    // The at() call throws on a missing key, so a listed feature that featsFor leaves out fails
    // the test instead of reading as false.
    const auto all = featsFor(tech);
    for (const auto& f : featList()) EXPECT_EQ(all.at(std::string(f.key)), featFor(tech, f.key)) << tech << " " << f.key;
  }
  // The size is asserted first because index 9 is read below. The first and last entries pin the
  // order of the list.
  ASSERT_EQ(featList().size(), 10u);
  EXPECT_EQ(featList()[0].label, "Order keys");
  EXPECT_EQ(featList()[9].key, "sendPO");
  {
    std::lock_guard held(cfgMu());
    // SetUp doesn't reset the program-wide switches, so the whole configuration goes back to its
    // defaults for the tests that follow.
    cfg() = Config{};
  }
}

}  // namespace
}  // namespace tessary::field
