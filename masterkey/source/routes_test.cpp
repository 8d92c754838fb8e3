#include "masterkey/source/routes.h"

#include <gtest/gtest.h>

#include "masterkey/source/quotemount.h"
#include "shared/bwperm/bwperm.h"

namespace tessary::masterkey {
namespace {

TEST(RouteTable, EveryApiRouteHasAPermissionRule) {
  auto router = buildRoutes();
  size_t api = 0;
  for (std::string_view path : routePaths()) {
    auto r = web::Request::make("GET", path);
    std::string pattern;
    router->find(r, &pattern);
    EXPECT_EQ(pattern, path) << "registered: " << path;
    if (!path.starts_with("/api/")) continue;
    ++api;
    EXPECT_NE(bwperm::ruleFor(path), nullptr) << path << " has no permission rule";
  }
  EXPECT_GE(api, 14u);
}

TEST(QuoteActor, KeyShopNames) {
  const std::pair<const char*, const char*> cases[] = {{"", "Key shop"},
                                                       {"  ", "Key shop"},
                                                       {"KEY SHOP", "Key shop"},
                                                       {" Ann ", "Ann (key shop)"},
                                                       {"Key shop 2", "Key shop 2 (key shop)"}};
  for (const auto& [name, want] : cases) EXPECT_EQ(actorName(name), want) << name;
  auto r = web::Request::make("POST", "/api/quote", R"({"by":"Mallory"})");
  EXPECT_EQ(quoteActor(r), "Key shop") << "a name in the body is never taken";
}

}  // namespace
}  // namespace tessary::masterkey
