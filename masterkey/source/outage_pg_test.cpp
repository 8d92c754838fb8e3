// The shop database going away while the key shop runs on it, and coming back.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "masterkey/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/store/mount.h"
#include "tests/support/outage.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace zt = tessary::testing;

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

std::string recordBody(const std::string& id, const std::string& note) {
  return R"({"rev":"","data":{"id":")" + id + R"(","note":")" + note + R"("}})";
}

// Reads answer 503 with the database's sentence while it is away, never an empty shop or a
// missing record; afterwards the same reads give the data again.
TEST(KeyShopOutage, DatabaseOutageIsAnsweredAsUnreachable) {
  zt::TempDir tmp;
  testing::prepareShopRoot(tmp.path());
  zt::RelayedDatabase relay;
  relay.pointFolder(tmp.path() / "data");
  testing::Bitwell bw(tmp.path(), zt::freePortAbove(testing::kShopPort));
  ASSERT_TRUE(bw.waitReady());

  ASSERT_EQ(bw.send("PUT", "/api/system?id=lobby", recordBody("lobby", "before")).status, 200);
  ASSERT_EQ(bw.send("PUT", "/api/order?id=o26-1", recordBody("o26-1", "before")).status, 200);
  ASSERT_EQ(parsed(bw.get("/api/data").body)["systems"].size(), 1u);

  relay.cut();
  for (const std::string target : {"/api/data", "/api/revs", "/api/system?id=lobby", "/api/system?id=none",
                                   "/api/order?id=o26-1", "/api/order?id=none"}) {
    auto a = bw.get(target);
    EXPECT_EQ(a.status, 503) << target << ": " << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), store::kDatabaseUnreachable) << target;
  }

  relay.restore();
  const std::map<std::string, std::string> back = {
      {"/api/system?id=lobby", "lobby"}, {"/api/order?id=o26-1", "o26-1"}};
  for (const auto& [target, id] : back) {
    auto a = bw.get(target);
    ASSERT_EQ(a.status, 200) << target << ": " << a.body;
    EXPECT_NE(a.body.find("\"" + id + "\""), std::string::npos) << a.body;
  }
  auto all = bw.get("/api/data");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(parsed(all.body)["systems"].size(), 1u);
  auto revs = bw.get("/api/revs");
  ASSERT_EQ(revs.status, 200) << revs.body;
  EXPECT_EQ(parsed(revs.body)["revs"].object().size(), 1u);
}

}  // namespace
}  // namespace tessary::masterkey
