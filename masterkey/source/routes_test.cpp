/*
 * Checks the built route table: that each registered path resolves to its own pattern, that the
 * API paths have permission rules, and that requests run through the router's handler give the
 * expected answers and leave the expected files in temporary folders. The last test covers how a
 * desk name becomes the label put on a change.
 */
#include "masterkey/source/routes.h"

#include <gtest/gtest.h>

#include "masterkey/source/actor.h"
#include "masterkey/source/testsupport.h"
#include "shared/bwperm/bwperm.h"
#include "shared/store/files.h"

namespace tessary::masterkey {
namespace {

// routePaths builds a second table of its own, so this also relies on buildRoutes registering the
// same paths each time.
TEST(RouteTable, EveryApiRouteHasAPermissionRule) {
  auto router = buildRoutes();
  size_t api = 0;
  for (const std::string& path : routePaths()) {
    auto r = web::Request::make("GET", path);
    std::string pattern;
    // If a broader pattern such as "/" caught the request, the pattern given back would differ
    // from the path.
    router->find(r, &pattern);
    EXPECT_EQ(pattern, path) << "registered: " << path;
    if (!path.starts_with("/api/")) continue;
    ++api;
    EXPECT_NE(bwperm::ruleFor(path), nullptr) << path << " has no permission rule";
  }
  // A floor and not the exact count: without it an empty list would pass with nothing checked. The
  // program's own table alone brings 22 such paths.
  EXPECT_GE(api, 14u);
}

// The price list and the vendors are the dispatch program's: read here, changed there.
TEST(RouteTable, PriceListAndVendorsReadOnly) {
  testing::TempFolders dirs;
  auto router = buildRoutes();
  web::Handler h = router->handler();
  const std::string vendors = R"({"vendors":[{"id":"v1","name":"Acme"}],"part":{}})";
  testing::writeFile(dirs.data() / "zuriredu/vendors.json", vendors);
  // Cut off in the middle, so it doesn't parse and the handler sends its fallback instead.
  testing::writeFile(dirs.data() / "zuriredu/parts.json", "{\"parts\":[");

  auto v = testing::call(h, "GET", "/api/vendors");
  EXPECT_EQ(v.status, 200) << v.body;
  EXPECT_EQ(v.body, R"({"data":)" + vendors + R"(,"rev":")" +
                        store::Rev((dirs.data() / "zuriredu/vendors.json").string()) + "\"}\n");
  auto p = testing::call(h, "GET", "/api/parts");
  EXPECT_EQ(p.status, 200) << p.body;
  // The encoded form has hidden before parts, although the handler's fallback text names parts
  // first.
  EXPECT_EQ(json::encode(p.json()["data"]), R"({"hidden":[],"parts":[]})") << "a damaged list reads as the empty one";

  struct Refused {
    const char* method;
    const char* path;
    const char* text;
  };
  for (auto [method, path, text] : {
           Refused{"PUT", "/api/parts", "Prices are changed in Tessary Zuriredu (Settings > Pricing).\n"},
           Refused{"POST", "/api/vendors", "Vendors are set up in Tessary Zuriredu (Settings > Purchase orders).\n"},
           Refused{"PUT", "/api/vendors", "Vendors are set up in Tessary Zuriredu (Settings > Purchase orders).\n"},
       }) {
    auto a = testing::call(h, method, path, "{}");
    EXPECT_EQ(a.status, 405) << method << " " << path;
    EXPECT_EQ(a.body, text) << method << " " << path;
  }
  EXPECT_EQ(testing::readFile(dirs.data() / "zuriredu/vendors.json"), vendors);

  // The folder is changed after the router was built, and the same handler must notice: a missing
  // folder gives 503, not the fallback document.
  setDataDir((dirs.root() / "gone").string());
  EXPECT_EQ(testing::call(h, "GET", "/api/vendors").status, 503);
}

// The typed-in names: the key shop adds to the same file; its lists carry no quote names or prices.
TEST(RouteTable, TypedNamesOfTheKeyShop) {
  testing::TempFolders dirs;
  auto router = buildRoutes();
  web::Handler h = router->handler();
  // Here custom is a plain list; after the add it is an object by kind, with the old "Rekey" under
  // labor.
  testing::writeFile(dirs.data() / "rovarin/tasks.json", R"({"custom":["Rekey"]})");
  // This quoted part must not show up: the answer below expects parts to be empty.
  testing::writeFile(dirs.data() / "zuriredu/quotes/Q-26-1001.json",
                     R"({"id":"Q-26-1001","lines":[{"cat":"part","text":"Quoted","price":100}]})");
  auto add = testing::call(h, "POST", "/api/customtasks", R"({"key":["SC1"]})");
  EXPECT_EQ(add.status, 200) << add.body;
  EXPECT_EQ(testing::call(h, "GET", "/api/fieldparts").body,
            R"({"parts":[],"labor":["Rekey"],"service":[],"key":["SC1"]})" "\n");
  EXPECT_EQ(json::encode(json::parse(testing::readFile(dirs.data() / "rovarin/tasks.json"))->get("custom")),
            R"({"key":["SC1"],"labor":["Rekey"]})");
}

TEST(QuoteActor, KeyShopNames) {
  // The program's own name in any letter case gets no suffix, but the match is on the whole name,
  // so "Key shop 2" does.
  const std::pair<const char*, const char*> cases[] = {{"", "Key shop"},
                                                       {"  ", "Key shop"},
                                                       {"KEY SHOP", "Key shop"},
                                                       {" Ann ", "Ann (key shop)"},
                                                       {"Key shop 2", "Key shop 2 (key shop)"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(actorName(name), want) << name;
  auto r = web::Request::make("POST", "/api/quote", R"({"by":"Mallory"})");
  EXPECT_EQ(actingLabel(r), "Key shop") << "a name in the body is never taken";
}

}  // namespace
}  // namespace tessary::masterkey
