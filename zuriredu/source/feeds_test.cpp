// The two feeds of a running program against the store's own view of the same folder.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// File-name order and id order differ ("a-b.json" sorts before "a.json", "a" before "a-b"):
// both feeds give revisions by id, exactly as the store reports them.
TEST(Feeds, RevisionsAreTheStoresByID) {
  fs::path root = fs::temp_directory_path() / ("zuriredu-feeds-" + std::to_string(::getpid()));
  fs::remove_all(root);
  prepareRoot(root);
  Program p(root, freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch);
  ASSERT_TRUE(p.waitReady());
  ASSERT_TRUE(p.signIn());
  const fs::path orders = root / "data/zuriredu/orders";
  fs::create_directories(orders);
  // Long ids alike in their first 16 bytes, one a prefix of another, are in byte order too.
  for (const char* id : {"a-b", "a", "b_1", "a0", "o25-100000000000-2", "o25-100000000000-10",
                         "o25-100000000000", "o25-100000000000\xc3\xa9"})
    std::ofstream(orders / (std::string(id) + ".json")) << "{}";
  fs::create_directories(root / "data/systems");
  std::ofstream(root / "data/systems/s-1.json") << "[1]";
  std::ofstream(root / "data/specs.json") << R"({"k":[1,2]})";

  json::Writer want;
  want.beginObject();
  for (const auto& [id, rev] : store::Revs((root / "data").string(), store::Orders)) want.member(id, rev);
  want.endObject();
  const std::string expected = "\"orderRevs\":" + want.str();

  Answer all = p.get("/api/data");
  ASSERT_EQ(all.status, 200);
  EXPECT_NE(all.body.find(expected), std::string::npos) << all.body;
  EXPECT_NE(all.body.find("\"orders\":[{},{},{},{},{},{},{},{}]"), std::string::npos) << all.body;
  EXPECT_EQ(all.body.back(), '\n');
  auto whole = json::parse(all.body);
  ASSERT_TRUE(whole) << all.body;
  EXPECT_EQ(json::encode(whole->get("specs")), R"({"k":[1,2]})");
  EXPECT_EQ(whole->get("systems").size(), 1u);
  Answer revs = p.get("/api/revs");
  ASSERT_EQ(revs.status, 200);
  EXPECT_NE(revs.body.find(expected), std::string::npos) << revs.body;
  auto sys = store::Revs((root / "data").string(), store::Systems);
  EXPECT_NE(revs.body.find("\"revs\":{\"s-1\":\"" + sys["s-1"] + "\"}"), std::string::npos) << revs.body;
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
