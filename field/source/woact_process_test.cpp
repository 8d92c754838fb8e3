// A phone's work-order actions beside the office program on one data folder: on a shared folder,
// and (built with WOACT_ON_PG) in the shop's database. Neither side overwrites the other's change.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#ifdef WOACT_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// The office program on the folder (in the shop's database when built so), before the test adds
// records and starts the field program.
class WoActProcess : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef WOACT_ON_PG
    db_.emplace();
    testing::pointAtDatabase(root_, db_->dsn());
#endif
    ASSERT_NO_FATAL_FAILURE(both_.startDispatch(root_));
  }
  void TearDown() override {
    both_ = {};  // the programs end before the database goes
    TwoProgramsTest::TearDown();
  }

#ifdef WOACT_ON_PG
  std::optional<tessary::testing::TempDatabase> db_;
#endif
  testing::Office both_;
};

TEST_F(WoActProcess, PhoneAndOfficeChangesMeetAtTheRevision) {
  testing::Office& both = both_;
  tessary::testing::Program& office = *both.dispatch;
  save("systems/acme.json", R"({"id":"acme","customer":"Acme","poRequired":true})");
  save("zuriredu/orders/o26-1100.json",
       R"({"id":"o26-1100","no":"26-1100","tech":"Ann Lee","status":"dispatched","systemId":"acme"})");
  ASSERT_NO_FATAL_FAILURE(both.startField(root_));

  std::string officeRev = parsed(office.get("/api/order?id=o26-1100").body)["rev"].str();
  ASSERT_FALSE(officeRev.empty());
  Answer a = both.phone("/api/wo/act?id=o26-1100", "POST",
                        R"({"action":"enroute","status":"dispatched","rid":"phone-0001","fromAddr":"Shop"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(parsed(a.body)["orderRev"].str(), store::RevOf(dir(), store::Orders, "o26-1100"));

  // The office saves over the copy it read before the phone acted: refused, nothing lost.
  Answer stale = office.send("PUT", "/api/order?id=o26-1100",
                             R"({"rev":")" + officeRev +
                                 R"(","data":{"id":"o26-1100","no":"26-1100","tech":"Ann Lee","status":"scheduled"}})");
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(parsed(office.get("/api/order?id=o26-1100").body)["data"]["status"].str(), "enroute");

  // Saved again over the current copy, the office's change stands and the phone is told.
  json::Value current = parsed(office.get("/api/order?id=o26-1100").body);
  json::Value data = current["data"];
  data.set("status", "scheduled");
  json::Value put = json::Value::newObject();
  put.set("rev", current["rev"]);
  put.set("data", data);
  Answer saved = office.send("PUT", "/api/order?id=o26-1100", json::encode(put));
  ASSERT_EQ(saved.status, 200) << saved.body;
  a = both.phone("/api/wo/act?id=o26-1100", "POST", R"({"action":"onsite","status":"enroute","rid":"phone-0002"})");
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(parsed(a.body)["error"].str(), "Zuriredu just changed this work order (now: Scheduled). Check it and try again.");
  // The phone's first request sent again from its queue is still a repeat.
  a = both.phone("/api/wo/act?id=o26-1100", "POST", R"({"action":"enroute","status":"dispatched","rid":"phone-0001"})");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(parsed(a.body)["again"].asBool());

  const std::string invoice =
      R"("invoice":{"lines":[{"text":"Rekey cylinder","qty":2,"price":45,"cat":"labor"},{"text":"Gate latch","qty":1,"price":19.99,"cat":"part"}],"tax":true})";
  a = both.phone("/api/wo/act?id=o26-1100", "POST", R"({"action":"done","status":"scheduled",)" + invoice + "}");
  EXPECT_EQ(a.status, 400) << a.body;
  EXPECT_EQ(parsed(a.body)["error"].str(), "This customer requires a PO #. Enter it in PO / job # first.");
  a = both.phone("/api/wo/act?id=o26-1100", "POST", R"({"action":"done","status":"scheduled","po":"J-77",)" + invoice + "}");
  ASSERT_EQ(a.status, 200) << a.body;

  json::Value stored = parsed(office.get("/api/order?id=o26-1100").body)["data"];
  EXPECT_EQ(stored["status"].str(), "done");
  EXPECT_EQ(stored["po"].str(), "J-77");
  EXPECT_EQ(stored["invoice"]["no"].str(), "26-1100");
  EXPECT_EQ(stored["invoice"]["total"].numberText(), "11906");
  EXPECT_EQ(stored["history"].at(stored["history"].size() - 1)["note"].str(),
            "Completed: Labor: Rekey cylinder x 2; Parts: Gate latch - invoice 26-1100 $119.06 (incl. tax $9.07)");
  // The typed part is remembered for every phone.
  json::Value feed = parsed(both.phone("/api/data").body);
  EXPECT_EQ(json::encode(feed["tasks"]["custom"]["part"]), R"(["Gate latch"])");
  Answer list = both.phone("/api/invoices?id=acme");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(parsed(list.body)["invoices"].at(0)["orderId"].str(), "o26-1100");
#ifdef WOACT_ON_PG
  EXPECT_FALSE(fs::exists(root_ / "data" / "zuriredu" / "orders")) << "the order lives in the database";
#endif
}

// Two phones take one unassigned work order at the same moment: one gets it, the other is told who
// did, and the office reads the winner.
TEST_F(WoActProcess, TwoTakesAtOnceOneWins) {
  testing::Office& both = both_;
  tessary::testing::Program& office = *both.dispatch;
  for (const char* who : {R"({"name":"Bob Lane","rv":{"on":true,"pin":"135790","feat":{"claimWOs":true}}})",
                          R"({"name":"Cy Doe","rv":{"on":true,"pin":"975310","feat":{"claimWOs":true}}})"}) {
    Answer saved = office.send("POST", "/api/operators/save", who);
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  save("zuriredu/orders/o26-1200.json", R"({"id":"o26-1200","no":"26-1200","tech":"","status":"new"})");
  ASSERT_NO_FATAL_FAILURE(both.startField(root_));
  auto signIn = [&](const std::string& tech, const std::string& pin) {
    Answer in = tessary::testing::http(both.field->port(), {.method = "POST",
                                                            .target = "/api/login",
                                                            .headers = {{"X-WDL", "1"}},
                                                            .body = R"({"tech":")" + tech + R"(","pin":")" + pin + "\"}"});
    EXPECT_EQ(in.status, 200) << in.body;
    std::string set = in.header("set-cookie");
    return set.substr(0, set.find(';'));
  };
  const std::string bob = signIn("Bob Lane", "135790"), cy = signIn("Cy Doe", "975310");
  auto take = [&](const std::string& cookie) {
    return tessary::testing::http(both.field->port(), {.method = "POST",
                                                       .target = "/api/wo/share?id=o26-1200",
                                                       .headers = {{"Cookie", cookie}, {"X-WDL", "1"}},
                                                       .body = R"({"action":"take"})"});
  };
  Answer a, b;
  std::thread one([&] { a = take(bob); });
  std::thread two([&] { b = take(cy); });
  one.join();
  two.join();
  ASSERT_EQ(a.status + b.status, 200 + 409) << a.body << b.body;
  std::string winner = a.status == 200 ? "Bob Lane" : "Cy Doe";
  EXPECT_EQ(parsed(a.status == 200 ? b.body : a.body)["error"].str(),
            "Too late - " + winner + " already has this work order.");
  json::Value stored = parsed(office.get("/api/order?id=o26-1200").body)["data"];
  EXPECT_EQ(stored["tech"].str(), winner);
  EXPECT_EQ(stored["status"].str(), "dispatched");
}

}  // namespace
}  // namespace tessary::field
