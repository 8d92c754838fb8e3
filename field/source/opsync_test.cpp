// The operators sync on a real data folder: the one-time import, the rebuilt technician table,
// sessions ended by the office, and a file that can't be read.

#include "field/source/opsync.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/config.h"
#include "field/source/routes.h"
#include "field/source/signin.h"
#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/operators/opstore.h"
#include "shared/web/recorder.h"
#include "shared/webguard/webguard.h"
#include "tests/support/env.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace ops = operators;
using namespace std::chrono_literals;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using testing::person;
using testing::pinPart;

class OpsSyncTest : public testing::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    fs::create_directories(data());
    loadConfig();
    std::lock_guard held(cfgMu());
    cfg() = Config{.secret = cfg().secret};
    cfg().dataDir = data().string();
  }
  fs::path data() const { return tmp_ / "data"; }
  void write(const ops::OpFile& f) { ASSERT_TRUE(ops::opsWrite(data().string(), f)); }
  ops::OpFile stored() { return *ops::opsLoad(data().string()); }
  static ops::OpFile imported() {
    ops::OpFile f;
    f.rvImported = "2026-01-01T00:00:00Z";
    return f;
  }
  // One field person with a PIN, written and synced.
  ops::OpFile onePerson(const std::string& id, const std::string& name) {
    ops::OpFile f = imported();
    ops::Operator o = person(id, name);
    o.rv = pinPart("1234");
    f.users = {o};
    write(f);
    rvOpsSync();
    return f;
  }
};

TEST_F(OpsSyncTest, FirstSyncImportsOnce) {
  {
    std::lock_guard held(cfgMu());
    cfg().claimWOs = true;
    cfg().noKeyOrders = true;
    TechAuth t;
    t.salt = "x";
    t.hash = hashPin("2468", "x");
    t.feat["tradeWOs"] = true;
    cfg().techs["Old Tech"] = t;
    cfg().techs["Has Office PIN"] = t;
    cfg().techs["No PIN"] = TechAuth{};
  }
  ops::OpFile f;
  ops::Operator office = person("u1", "has office pin");
  office.rv = pinPart("1357");
  f.users = {office};
  write(f);

  rvOpsSync();
  EXPECT_EQ(opsSyncError(), "");
  ops::OpFile after = stored();
  EXPECT_FALSE(after.rvImported.empty());
  EXPECT_TRUE(after.rvDefaults.at("claimWOs"));
  EXPECT_FALSE(after.rvDefaults.at("keyOrders"));
  EXPECT_FALSE(after.rvDefaults.at("sendPO"));
  ASSERT_EQ(after.users.size(), 2u) << "no operator for a technician without a PIN";
  EXPECT_EQ(after.users[0].rv->hash, office.rv->hash) << "a PIN set at the office stays";
  const ops::Operator& added = after.users[1];
  EXPECT_EQ(added.name, "Old Tech");
  EXPECT_EQ(added.id.size(), 13u);
  EXPECT_EQ(added.by, "Rovarin 3.50.27 (copied from its setup page)");
  EXPECT_EQ(added.rv->hash, hashPin("2468", "x"));
  EXPECT_TRUE(added.rv->feat.at("tradeWOs"));
  EXPECT_TRUE(added.rv->feat.at("claimWOs")) << "the program-wide default of the time";
  {
    std::lock_guard held(cfgMu());
    EXPECT_EQ(cfg().techs.count("Old Tech"), 1u);
    EXPECT_EQ(cfg().techs.count("No PIN"), 0u) << "the file wins from now on";
  }

  // Later syncs never write the file again.
  std::string bytes = readFile(ops::opsPath(data().string()));
  {
    std::lock_guard held(cfgMu());
    cfg().techs["Another"] = cfg().techs["Old Tech"];
  }
  rvOpsSync();
  EXPECT_EQ(readFile(ops::opsPath(data().string())), bytes);
}

TEST_F(OpsSyncTest, TableFromFieldAndKeyShopParts) {
  ops::OpFile f = imported();
  f.rvDefaults["tradeWOs"] = true;
  ops::Operator field = person("u1", "Field Only");
  field.rv = pinPart("1111");
  field.rv->feat["keyOrders"] = false;
  ops::Operator both = person("u2", "Both Ways");
  both.rv = pinPart("2222");
  both.bw = pinPart("3333");
  ops::Operator shop = person("u3", "Shop Only");
  shop.bw = pinPart("4444");
  shop.bw->feat["accounting"] = true;
  shop.bw->perm = ops::PermMap{{"keys", ops::Perm{true, true, false}}};
  shop.admin = true;
  ops::Operator offField = person("u4", "Not On");
  offField.rv = pinPart("5555");
  offField.rv->on = false;
  f.users = {field, both, shop, offField};
  write(f);

  rvOpsSync();
  std::lock_guard held(cfgMu());
  const auto& techs = cfg().techs;
  ASSERT_EQ(techs.size(), 3u);
  const TechAuth& a = techs.at("Field Only");
  EXPECT_FALSE(a.feat.at("keyOrders")) << "the person's own value";
  EXPECT_TRUE(a.feat.at("tradeWOs")) << "the file's default";
  EXPECT_FALSE(a.feat.at("claimWOs")) << "the table default";
  EXPECT_EQ(a.feat.size(), 10u);
  EXPECT_TRUE(a.opId.empty());

  const TechAuth& b = techs.at("Both Ways");
  EXPECT_EQ(b.hash, both.rv->hash) << "signs in with the field PIN";
  EXPECT_EQ(b.opId, "u2");
  EXPECT_EQ(b.bwHash, both.bw->hash);
  EXPECT_FALSE(b.bitwell);
  EXPECT_FALSE(b.bwPerm);
  EXPECT_FALSE(b.bwAdmin);

  const TechAuth& c = techs.at("Shop Only");
  EXPECT_TRUE(c.bitwell);
  EXPECT_EQ(c.hash, shop.bw->hash);
  EXPECT_EQ(c.opId, "u3");
  EXPECT_TRUE(c.bwAdmin) << "the operator's admin counts";
  EXPECT_TRUE(c.bwPerm->at("keys").edit);
  for (const auto& [key, on] : c.feat) EXPECT_EQ(on, key == "accounting") << key;
}

TEST_F(OpsSyncTest, OfficeChangesEndExactlyThoseSessions) {
  ops::OpFile f = imported();
  for (const char* name : {"Ann", "Bob", "Cat", "Dan"}) {
    ops::Operator o = person(std::string("id-") + name, name);
    o.rv = pinPart("1234");
    f.users.push_back(o);
  }
  write(f);
  rvOpsSync();
  auto session = [](const std::string& key, const std::string& tech, const std::string& created) {
    std::lock_guard held(cfgMu());
    cfg().sessions[key] = Device{.tech = tech, .name = "iPhone", .created = created, .lastSeen = created};
  };
  session("k-ann", "ann", "2026-03-01T10:00:00Z");
  session("k-bob", "Bob", "2026-03-01T10:00:00Z");
  session("k-cat-old", "Cat", "2026-03-01T10:00:00Z");
  session("k-cat-new", "Cat", "2026-03-01T12:00:00Z");
  session("k-dan", "Dan", "2026-03-01T10:00:00Z");
  {
    std::lock_guard held(cfgMu());
    ASSERT_TRUE(saveConfigLocked());
  }
  std::string before = readFile(fieldJson());
  rvOpsSync();
  EXPECT_EQ(readFile(fieldJson()), before) << "an unchanged operators file writes nothing";

  f.users[1].rv->off = true;                        // Bob turned off
  f.users[2].rv->signOut = "2026-03-01T11:00:00Z";  // Cat signed out at the office
  f.users.erase(f.users.begin() + 3);               // Dan removed
  f.users[0].rv = pinPart("9999");                  // Ann's PIN reset
  write(f);
  rvOpsSync();
  std::lock_guard held(cfgMu());
  std::vector<std::string> left;
  for (const auto& [key, d] : cfg().sessions) left.push_back(key);
  EXPECT_EQ(left, (std::vector<std::string>{"k-ann", "k-cat-new"}));
  EXPECT_EQ(cfg().techs.at("Ann").hash, f.users[0].rv->hash);
  EXPECT_TRUE(cfg().techs.at("Bob").off);
  EXPECT_EQ(cfg().techs.count("Dan"), 0u);
  std::string file = readFile(fieldJson());
  EXPECT_EQ(file.find("k-bob"), std::string::npos);
  EXPECT_NE(file.find("k-cat-new"), std::string::npos);
}

// Sign-out and sign-in times are kept to the second: a phone that signed in within the second of
// the office's "Sign out their phones" is signed out too; one a second later stays.
TEST_F(OpsSyncTest, SignOutEndsASessionOfTheSameSecond) {
  FakeClock clock(*timefmt::parseRfc3339("2026-03-01T11:00:00.200Z"));
  ScopedClock frozen(clock);
  ops::OpFile f = onePerson("id-cat", "Cat");
  // Stamped as the sign-in and the office stamp them.
  auto signIn = [](const std::string& key) {
    std::lock_guard held(cfgMu());
    std::string at = timefmt::formatRfc3339(tessary::now(), timefmt::Zone::local());
    cfg().sessions[key] = Device{.tech = "Cat", .name = "iPhone", .created = at, .lastSeen = at};
  };
  signIn("k-same-second");
  clock.advance(400ms);
  f.users[0].rv->signOut = ops::opNow();  // 11:00:00.600, written to the second
  write(f);
  clock.advance(1s);
  signIn("k-next-second");
  rvOpsSync();
  std::lock_guard held(cfgMu());
  std::vector<std::string> left;
  for (const auto& [key, d] : cfg().sessions) left.push_back(key);
  EXPECT_EQ(left, (std::vector<std::string>{"k-next-second"}));
}

TEST_F(OpsSyncTest, UnreadableFileChangesNothing) {
  onePerson("u1", "Ann");
  std::string before = readFile(fieldJson());
  std::ofstream(ops::opsPath(data().string()), std::ios::trunc) << "{\"users\": [ broken";
  std::ofstream(ops::opsCopyPath(data().string()), std::ios::trunc) << "{\"users\": [ broken";
  ops::setLoadRetryStep(1ms);
  rvOpsSync();
  ops::setLoadRetryStep(150ms);
  EXPECT_NE(opsSyncError(), "");
  std::lock_guard held(cfgMu());
  EXPECT_EQ(cfg().techs.count("Ann"), 1u);
  EXPECT_EQ(readFile(fieldJson()), before);
}

// Sign-ins racing the sync (which runs before each of them too): no session is lost, in memory
// or in the file.
TEST_F(OpsSyncTest, SignInsRacingTheSyncKeepEverySession) {
  ops::OpFile f = imported();
  ops::Operator o = person("u1", "Ann");
  o.rv = pinPart("1234");
  f.users = {o};
  write(f);
  setBeforeSignIn(rvOpsSync);
  setRefusalPause([] {});
  auto router = buildRoutes();
  std::atomic<bool> done = false;
  std::thread syncer([&] {
    while (!done) rvOpsSync();
  });
  std::vector<std::thread> phones;
  std::mutex tokensMu;
  std::vector<std::string> tokens;
  for (int p = 0; p < 6; p++) {
    phones.emplace_back([&, p] {
      for (int round = 0; round < 3; round++) {
        web::Recorder rec = tessary::testing::callInProcess(router->handler(), "POST", "/api/login", R"({"tech":"ann","pin":"1234"})", [&](web::Request& r) {
          r.contentLength = 29;
          r.peer = web::IPAddr::parse("10.0.0." + std::to_string(p + 1));
        });
        ASSERT_EQ(rec.status(), 200) << rec.body();
        std::string c = rec.headers().get("Set-Cookie");
        std::lock_guard held(tokensMu);
        tokens.push_back(c.substr(c.find('=') + 1, 64));
      }
    });
  }
  for (auto& t : phones) t.join();
  done = true;
  syncer.join();
  setBeforeSignIn(nullptr);
  setRefusalPause(nullptr);
  ASSERT_EQ(tokens.size(), 18u);
  loadConfig();  // what the file holds
  std::lock_guard held(cfgMu());
  EXPECT_EQ(cfg().sessions.size(), 18u);
  for (const auto& t : tokens) EXPECT_EQ(cfg().sessions.count(tokenKey(t)), 1u);
}

}  // namespace
}  // namespace tessary::field
