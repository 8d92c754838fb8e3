// The shop database going away while the program runs, and coming back.

#include <map>
#include <string>
#include <vector>

#include "shared/store/mount.h"
#include "tests/support/outage.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using tessary::testing::RelayedDatabase;

std::string orderBody(const std::string& id, const std::string& rev, const std::string& note) {
  return R"({"rev":")" + rev + R"(","data":{"id":")" + id + R"(","note":")" + note + R"("}})";
}

// Reads answer 503 with the database's sentence while it is away, never an empty shop or a
// damaged record; afterwards the same reads give the data, and every save acknowledged before,
// during or after the outage is there.
TEST_F(RecordsTest, DatabaseOutageIsAnsweredAsUnreachable) {
  RelayedDatabase relay;
  relay.pointFolder(data());
  Program& p = start();

  std::map<std::string, std::string> acknowledged;  // order id -> note
  for (const std::string id : {"o26-1", "o26-2", "o26-3"}) {
    ASSERT_EQ(p.send("PUT", "/api/order?id=" + id, orderBody(id, "", "before")).status, 200);
    acknowledged[id] = "before";
  }
  ASSERT_EQ(parsed(p.get("/api/data").body)["orders"].size(), 3u);

  relay.cut();
  const std::vector<std::string> reads = {"/api/data", "/api/revs", "/api/order?id=o26-1",
                                          "/api/order?id=o26-9", "/api/system?id=pgsys1"};
  for (const auto& target : reads) {
    Answer a = p.get(target);
    EXPECT_EQ(a.status, 503) << target << ": " << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), store::kDatabaseUnreachable) << target;
  }
  EXPECT_EQ(parsed(p.get("/api/data").body)["dataDir"].str(), data().string())
      << "the whole-data answer still names where the data lives";
  Answer during = p.send("PUT", "/api/order?id=o26-4", orderBody("o26-4", "", "during"));
  EXPECT_GE(during.status, 500) << during.body;
  if (during.status == 200) acknowledged["o26-4"] = "during";

  relay.restore();
  Answer all = p.get("/api/data");
  ASSERT_EQ(all.status, 200) << all.body;
  Answer revs = p.get("/api/revs");
  ASSERT_EQ(revs.status, 200) << revs.body;
  EXPECT_EQ(parsed(revs.body)["orderRevs"].size(), acknowledged.size());
  Answer one = p.get("/api/order?id=o26-1");
  ASSERT_EQ(one.status, 200) << one.body;
  ASSERT_EQ(p.send("PUT", "/api/order?id=o26-5", orderBody("o26-5", "", "after")).status, 200);
  acknowledged["o26-5"] = "after";

  std::map<std::string, std::string> stored;
  json::Value after = parsed(p.get("/api/data").body);
  for (const auto& order : after["orders"].array())
    stored[order["id"].str()] = order["note"].str();
  EXPECT_EQ(stored, acknowledged);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
