// The dispatcher's stop orders and the phones' saved routes in the running dispatch program: the
// set route's rules, the feeds that carry them, a damaged file, and two programs saving at once.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

std::string setBody(const std::string& tech, const std::vector<std::string>& order,
                    const std::string& by = "Mallory") {
  json::Value b = json::Value::newObject();
  b.set("tech", tech);
  json::Value list = json::Value::newArray();
  for (const auto& id : order) list.push(id);
  b.set("order", std::move(list));
  b.set("by", by);
  return json::encode(b);
}

class DispatchRoutes : public SignedInTest {
 protected:
  void SetUp() override {
    setenv("TZ", "America/Chicago", 1);
    tzset();
    SignedInTest::SetUp();
  }
  fs::path file() const { return data() / "zuriredu/routes.json"; }
  Answer set(const std::string& body) const { return program_->send("POST", "/api/route/set", body); }
  json::Value stored() const { return parsed(readFile(file())); }
};

TEST_F(DispatchRoutes, SetKeepsTheFirst500DistinctValidIdsUnderTheTechniciansKey) {
  std::vector<std::string> order = {"a1a", "a1x", "a1a", "bad id", "ab", std::string(65, 'z'), "ok_-9"};
  for (int i = 0; i < 600; ++i) order.push_back("id" + std::to_string(1000 + i));
  Answer a = set(setBody("  Bob Smith  ", order));
  ASSERT_EQ(a.status, 200) << a.body;

  json::Value doc = stored();
  const json::Value& e = doc["techs"]["bob smith"];
  ASSERT_TRUE(e.isObject()) << readFile(file());
  EXPECT_EQ(e["tech"].str(), "Bob Smith");
  EXPECT_EQ(e["by"].str(), "Admin") << "the signed-in operator, not the body's by";
  ASSERT_EQ(e["order"].size(), 500u);
  EXPECT_EQ(e["order"].at(0).str(), "a1a");
  EXPECT_EQ(e["order"].at(1).str(), "a1x");
  EXPECT_EQ(e["order"].at(2).str(), "ok_-9");
  EXPECT_EQ(e["order"].at(3).str(), "id1000");
  EXPECT_EQ(e["order"].at(499).str(), "id1496");
  const std::string at = e["at"].str();
  EXPECT_EQ(at.size(), 25u) << at;
  EXPECT_TRUE(at.ends_with("-06:00") || at.ends_with("-05:00")) << at;
  // Indented by one blank per level.
  EXPECT_NE(readFile(file()).find("\n \"techs\": {\n  \"bob smith\": {"), std::string::npos)
      << readFile(file());

  // The answer and both feeds carry the table and its revision.
  json::Value ans = parsed(a.body);
  EXPECT_EQ(json::encode(ans["droutes"]["techs"]), json::encode(doc["techs"]));
  const std::string rev = ans["droutesRev"].str();
  EXPECT_FALSE(rev.empty());
  EXPECT_EQ(parsed(program_->get("/api/revs").body)["droutesRev"].str(), rev);
  json::Value all = parsed(program_->get("/api/data").body);
  EXPECT_EQ(all["droutesRev"].str(), rev);
  EXPECT_EQ(json::encode(all["droutes"]["techs"]), json::encode(doc["techs"]));
  json::Value routes = parsed(program_->get("/api/routes").body);
  EXPECT_EQ(routes["droutesRev"].str(), rev);
  EXPECT_EQ(routes["proutes"].size(), 0u);

  // The same technician in other spelling: one entry, the last name sent.
  ASSERT_EQ(set(setBody("bob smith", {"c3c"})).status, 200);
  doc = stored();
  EXPECT_EQ(doc["techs"].size(), 1u);
  EXPECT_EQ(doc["techs"]["bob smith"]["tech"].str(), "bob smith");
  EXPECT_EQ(doc["techs"]["bob smith"]["order"].size(), 1u);
  EXPECT_NE(parsed(program_->get("/api/revs").body)["droutesRev"].str(), rev);
  // The day's copy of the file as it was before.
  bool backedUp = false;
  for (const auto& day : fs::directory_iterator(data() / "backups"))
    backedUp = backedUp || fs::exists(day.path() / "zuriredu-routes.json");
  EXPECT_TRUE(backedUp);
}

TEST_F(DispatchRoutes, RefusalsRemovalsAndCuts) {
  struct Case {
    const char* name;
    std::string method, body;
    int status;
  } cases[] = {
      {"get", "GET", "", 405},
      {"not json", "POST", "{", 400},
      {"blank tech", "POST", setBody("   ", {"a1b"}), 400},
      {"no tech", "POST", R"({"order":["a1b"]})", 400},
      {"order not a list", "POST", R"({"tech":"Bob","order":"a1b"})", 400},
  };
  for (const auto& c : cases) {
    Answer a = program_->send(c.method, "/api/route/set", c.body);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    if (c.status == 400) {
      EXPECT_EQ(parsed(a.body)["error"].str(), "bad request") << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(file()));

  // An empty order for a technician without an entry: written all the same, without the entry.
  ASSERT_EQ(set(setBody("Ann", {})).status, 200);
  ASSERT_TRUE(fs::exists(file()));
  EXPECT_EQ(json::encode(stored()), R"({"techs":{}})");
  // Only invalid ids count as none; an empty order removes the entry.
  ASSERT_EQ(set(setBody("Ann", {"a1b"})).status, 200);
  ASSERT_EQ(set(setBody("Cy", {"c1c"})).status, 200);
  ASSERT_EQ(set(setBody(" ANN ", {"x y", "!"})).status, 200);
  EXPECT_EQ(stored()["techs"].find("ann"), nullptr);
  EXPECT_NE(stored()["techs"].find("cy"), nullptr);

  // 100 bytes at most, cut at a character boundary.
  std::string longName = std::string(99, 'a') + "é" + std::string(48, 'b');
  ASSERT_EQ(set(setBody(longName, {"d1d"})).status, 200);
  std::string tech = stored()["techs"][std::string(99, 'a') + "é" + std::string(48, 'b')]["tech"].str();
  EXPECT_EQ(tech, std::string(99, 'a'));
  EXPECT_TRUE(text::validUtf8(tech));
}

TEST_F(DispatchRoutes, DamagedFileIsRefusedAndKept) {
  fs::create_directories(data() / "zuriredu");
  for (const std::string damaged : {"{\"techs\":{\"bob\":", "[1,2]", "{\"techs\":[]}"}) {
    writeFile(file(), damaged);
    Answer a = set(setBody("Bob", {"a1b"}));
    EXPECT_EQ(a.status, 409) << damaged << ": " << a.body;
    EXPECT_NE(parsed(a.body)["error"].str().find("nothing was changed"), std::string::npos) << a.body;
    EXPECT_EQ(readFile(file()), damaged);
    // Readers see no orders.
    Answer r = program_->get("/api/routes");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(json::encode(parsed(r.body)["droutes"]), R"({"techs":{}})") << damaged;
  }
}

TEST_F(DispatchRoutes, PhoneRoutesInTheFeeds) {
  fs::create_directories(data() / "rovarin/routes");
  writeFile(data() / "rovarin/routes/bob.json", R"({"tech":"Bob","order":[]})");
  writeFile(data() / "rovarin/routes/ann.json", R"({"tech":"Ann","order":[]})");
  writeFile(data() / "rovarin/routes/cy.json", "{broken");
  writeFile(data() / "rovarin/routes/notes.txt", "{}");
  json::Value routes = parsed(program_->get("/api/routes").body);
  ASSERT_EQ(routes["proutes"].size(), 2u);
  EXPECT_EQ(routes["proutes"].at(0)["tech"].str(), "Ann");
  EXPECT_EQ(routes["proutes"].at(1)["tech"].str(), "Bob");
  const std::string rev = routes["proutesRev"].str();
  EXPECT_TRUE(rev.starts_with("ann.json:")) << rev;
  EXPECT_NE(rev.find(";bob.json:"), std::string::npos) << rev;
  EXPECT_NE(rev.find(";cy.json:"), std::string::npos) << rev;
  EXPECT_EQ(std::count(rev.begin(), rev.end(), ';'), 3);
  EXPECT_EQ(parsed(program_->get("/api/revs").body)["proutesRev"].str(), rev);
  EXPECT_EQ(parsed(program_->get("/api/data").body)["proutesRev"].str(), rev);
  EXPECT_EQ(parsed(program_->get("/api/data").body)["proutes"].size(), 2u);
  writeFile(data() / "rovarin/routes/bob.json", R"({"tech":"Bob","order":[{"id":"x"}]})");
  EXPECT_NE(parsed(program_->get("/api/revs").body)["proutesRev"].str(), rev);
}

// Two dispatch programs on one data folder save orders for different technicians at once: the
// file's lock keeps every save.
TEST_F(DispatchRoutes, TwoProgramsSavingAtOnceLoseNothing) {
  auto second = startSecond();
  ASSERT_TRUE(second);

  constexpr int kEach = 30;
  auto saveMany = [](const Program* p, const std::string& prefix, int* failures) {
    for (int i = 0; i < kEach; ++i) {
      Answer a = p->send("POST", "/api/route/set", setBody(prefix + std::to_string(i), {"w" + prefix + "1"}));
      if (a.status != 200) ++*failures;
    }
  };
  int f1 = 0, f2 = 0;
  std::thread t1(saveMany, program_.get(), "a", &f1);
  std::thread t2(saveMany, second.get(), "b", &f2);
  t1.join();
  t2.join();
  EXPECT_EQ(f1 + f2, 0);
  EXPECT_EQ(stored()["techs"].size(), static_cast<std::size_t>(2 * kEach)) << readFile(file());
}

// Four dispatchers on two programs drag their own stops into one technician's section at once,
// each with the file's revision it read: a save over a newer file is answered 409 with the stored
// list, the dispatcher makes its move again on that list, and in the end no stop is lost.
TEST_F(DispatchRoutes, FourDispatchersPlacingStopsInOneSectionLoseNone) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  ASSERT_EQ(set(setBody("Bob", {"w0001"})).status, 200);

  // A stale revision: 409 with the stored list and its revision; nothing written.
  const std::string before = readFile(file());
  json::Value b = parsed(setBody("Bob", {"w0002"}));
  b.set("rev", "1-1");
  Answer stale = set(json::encode(b));
  ASSERT_EQ(stale.status, 409) << stale.body;
  json::Value s = parsed(stale.body);
  EXPECT_EQ(s["droutes"]["techs"]["bob"]["order"].at(0).str(), "w0001");
  EXPECT_EQ(s["droutesRev"].str(), parsed(program_->get("/api/routes").body)["droutesRev"].str());
  EXPECT_FALSE(s["error"].str().empty());
  EXPECT_EQ(readFile(file()), before);

  constexpr int kEach = 8;
  auto place = [](const Program* p, int who, int* lost, int* conflicts) {
    for (int i = 0; i < kEach; ++i) {
      const std::string mine = "w" + std::to_string(who) + "x" + std::to_string(i);
      json::Value got = parsed(p->send("GET", "/api/routes", "").body);
      std::string rev = got["droutesRev"].str();
      json::Value techs = got["droutes"]["techs"];
      bool placed = false;
      for (int tries = 0; tries < 50 && !placed; ++tries) {
        // The move: the dispatcher's stop goes first in the list it has.
        std::vector<std::string> order{mine};
        for (const auto& id : techs["bob"]["order"].array())
          if (id.str() != mine) order.push_back(id.str());
        json::Value body = parsed(setBody("Bob", order));
        body.set("rev", rev);
        Answer a = p->send("POST", "/api/route/set", json::encode(body));
        json::Value j = parsed(a.body);
        if (a.status == 200) {
          placed = true;
        } else if (a.status == 409 && j["droutes"].isObject()) {
          ++*conflicts;
          rev = j["droutesRev"].str();
          techs = j["droutes"]["techs"];
        } else {
          break;
        }
      }
      if (!placed) ++*lost;
    }
  };
  int lost[4] = {}, conflicts[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(place, i % 2 ? second.get() : program_.get(), i, &lost[i], &conflicts[i]);
  for (auto& t : threads) t.join();

  json::Value order = stored()["techs"]["bob"]["order"];
  std::set<std::string> ids;
  for (const auto& id : order.array()) ids.insert(id.str());
  EXPECT_EQ(lost[0] + lost[1] + lost[2] + lost[3], 0);
  EXPECT_EQ(ids.size(), order.size()) << "no stop twice";
  for (int who = 0; who < 4; ++who)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(ids.contains("w" + std::to_string(who) + "x" + std::to_string(i))) << who << " " << i;
  EXPECT_TRUE(ids.contains("w0001"));
}

}  // namespace
}  // namespace tessary::zuriredu::testing
