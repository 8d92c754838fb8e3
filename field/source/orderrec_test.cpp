// The work-order record: labels, key-order types, history, who an order belongs to, notes left by
// other features, numbering and the first save.

#include "field/source/orderrec.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// The office app's test reads the same file: both programs show the same words.
TEST(OrderRecTest, StatusLabelsAndKeyTypes) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/orderstatus.cases.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  json::Value cases = parsed(s.str());
  ASSERT_GT(cases["labels"].size(), 10u);
  for (const auto& c : cases["labels"].array()) EXPECT_EQ(statusName(c["status"].str()), c["label"].str());
  // A status without words of its own is shown as it is.
  for (const auto& status : cases["unlisted"].array()) EXPECT_EQ(statusName(status.str()), status.str());

  EXPECT_TRUE(isKeyType("Key order - duplicate keys"));
  EXPECT_TRUE(isKeyType("Key order - new keys / additional keys"));
  for (const char* other :
       {"key order - duplicate keys", "Key order - duplicate keys ", "Lock repair / service call"})
    EXPECT_FALSE(isKeyType(other)) << other;
}

TEST(OrderRecTest, HistoryEntriesAndStatus) {
  FakeClock clock(std::chrono::sys_days(std::chrono::year_month_day(
                      std::chrono::year(2026), std::chrono::month(3), std::chrono::day(9))) +
                  std::chrono::hours(14) + std::chrono::milliseconds(5));
  ScopedClock fixed(clock);
  const std::pair<const char*, const char*> before[] = {
      {R"({"status":"dispatched"})", "no history yet"},
      {R"({"status":"dispatched","history":"lost"})", "a history that is not a list"},
      {R"({"status":"dispatched","history":[{"note":"made"}]})", "a history with one entry"},
  };
  for (auto [text, name] : before) {
    json::Value o = parsed(text);
    size_t had = o["history"].isArray() ? o["history"].size() : 0;
    histNote(o, "Ann (iPhone)", "called ahead");
    EXPECT_EQ(o["status"].str(), "dispatched") << name << ": a note keeps the status";
    histPush(o, "Ann (iPhone)", "enroute", "On the way");
    ASSERT_TRUE(o["history"].isArray()) << name;
    ASSERT_EQ(o["history"].size(), had + 2) << name;
    EXPECT_EQ(o["history"].array()[had], parsed(R"j({"at":"2026-03-09T14:00:00.005Z","by":"Ann (iPhone)",)j"
                                                R"j("status":"dispatched","note":"called ahead"})j"))
        << name;
    EXPECT_EQ(o["history"].array()[had + 1]["status"].str(), "enroute") << name;
    EXPECT_EQ(o["status"].str(), "enroute") << name;
  }
  json::Value none = parsed("{}");
  histNote(none, "Ann", "x");
  EXPECT_EQ(none["history"].array()[0]["status"].str(), "") << "a missing status is noted as empty";
}

TEST(OrderRecTest, WhoseOrderItIs) {
  struct Case {
    const char* order;
    const char* tech;
    bool team, byMe, onMore;
  };
  const Case cases[] = {
      {R"({"tech":"","moreTechs":["Ann"]})", "Ann", false, false, false},
      {R"({"tech":"Bob","moreTechs":["Ann"]})", "Ann", true, true, true},
      {R"({"tech":"  ","moreTechs":["Ann"]})", "Ann", false, false, false},
      {R"({"tech":" ann "})", "ANN", true, true, false},
      {R"({"tech":"Bob","moreTechs":[7,null," ANN  ",""]})", "ann", true, true, true},
      {R"({"tech":"Bob","moreTechs":"Ann"})", "Ann", false, false, false},
      {R"({"tech":"Bob","fromField":{"tech":"Ann"}})", "ann ", false, true, false},
      {R"({"tech":"","moreTechs":["Ann"],"fromField":{"tech":"Ann"}})", "Ann", false, true, false},
      {R"({"tech":"Bob"})", "Ann", false, false, false},
      {R"({"tech":"","moreTechs":[""]})", "", false, false, false},
  };
  for (const auto& c : cases) {
    json::Value o = parsed(c.order);
    std::vector<std::string> more;
    if (o["moreTechs"].isArray())
      for (const auto& m : o["moreTechs"].array())
        if (m.isString()) more.push_back(m.str());
    std::string lead = o["tech"].isString() ? o["tech"].str() : "";
    EXPECT_EQ(onTeam(lead, more, c.tech), c.team) << c.order << " / " << c.tech;
    EXPECT_EQ(ordersByMe(o, c.tech), c.byMe) << c.order << " / " << c.tech;
    EXPECT_EQ(onMoreTechs(o, c.tech), c.onMore) << c.order << " / " << c.tech;
  }
}

TEST(OrderRecTest, NumberReadAsText) {
  EXPECT_EQ(orderNo(parsed(R"({"no":1042})")), "1042");
  EXPECT_EQ(orderNo(parsed(R"({"no":"26-1042"})")), "26-1042");
  EXPECT_EQ(orderNo(parsed(R"({})")), "");
}

class OrderStoreTest : public DataFolderTest {};

TEST_F(OrderStoreTest, NextNumberSkipsAnOrderThatExists) {
  FakeClock clock(std::chrono::sys_days(std::chrono::year_month_day(
                      std::chrono::year(2026), std::chrono::month(6), std::chrono::day(1))) +
                  std::chrono::hours(12));
  ScopedClock fixed(clock);
  put("zuriredu/orders/o26-1000.json", R"({"id":"o26-1000"})");
  auto next = nextOrderID(dir());
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->no, "26-1001");
  EXPECT_EQ(next->id, "o26-1001");
}

TEST_F(OrderStoreTest, NewOrderNeverReplacesOne) {
  json::Value order = parsed(R"({"id":"o26-1001","no":"26-1001","price":1.50,"note":"<b>&"})");
  auto first = writeNewOrder(dir(), "o26-1001", order);
  ASSERT_EQ(first.status, 200) << first.error;
  EXPECT_EQ(first.data, R"({"id":"o26-1001","no":"26-1001","note":"<b>&","price":1.50})");
  EXPECT_EQ(read("zuriredu/orders/o26-1001.json"), first.data);

  auto again = writeNewOrder(dir(), "o26-1001", parsed(R"({"id":"o26-1001","other":true})"));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error, "Another computer is saving an order right now. Tap Send again.");
  EXPECT_EQ(read("zuriredu/orders/o26-1001.json"), first.data) << "nothing changed";

  auto bad = writeNewOrder(dir(), "../o1", order);
  EXPECT_EQ(bad.status, 500);
  EXPECT_TRUE(bad.error.starts_with("Could not save the order: ")) << bad.error;
}

TEST_F(OrderStoreTest, NotesGoOnlyOnTheTechniciansOwnOrders) {
  const std::string mine = R"({"id":"o26-1","status":"onsite","tech":"Bob","moreTechs":["Ann"],"qty":2.0})";
  const std::string theirs = R"({"id":"o26-2","status":"onsite","tech":"Bob"})";
  put("zuriredu/orders/o26-1.json", mine);
  put("zuriredu/orders/o26-2.json", theirs);

  noteOnOrder(dir(), "o26-2", "Ann", "Ann (iPhone)", "Key order placed");
  EXPECT_EQ(read("zuriredu/orders/o26-2.json"), theirs) << "not mine: nothing written";
  noteOnOrder(dir(), "o26-9", "Ann", "Ann (iPhone)", "Key order placed");
  noteOnOrder(dir(), "o/1", "Ann", "Ann (iPhone)", "Key order placed");
  EXPECT_FALSE(std::filesystem::exists(data() / "zuriredu/orders/o26-9.json"))
      << "a missing order stays missing";

  noteOnOrder(dir(), "o26-1", " ann ", "Ann (iPhone)", "Key order placed");
  json::Value after = parsed(read("zuriredu/orders/o26-1.json"));
  ASSERT_EQ(after["history"].size(), 1u);
  EXPECT_EQ(after["history"].array()[0]["note"].str(), "Key order placed");
  EXPECT_EQ(after["history"].array()[0]["by"].str(), "Ann (iPhone)");
  EXPECT_EQ(after["history"].array()[0]["status"].str(), "onsite");
  EXPECT_FALSE(after["updated"].str().empty());
  EXPECT_NE(read("zuriredu/orders/o26-1.json").find("\"qty\":2.0"), std::string::npos)
      << "numbers kept as written";
}

}  // namespace
}  // namespace tessary::field
