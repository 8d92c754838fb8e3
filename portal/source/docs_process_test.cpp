// The customer's quote and document routes through the running portal: the route table reaches
// them after the session check, an acceptance records the address the tunnel added, and the
// documents' paths answer by their exact names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/source/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/files.h"

namespace tessary::portal::testing {
namespace {

namespace fs = std::filesystem;

// Written into accounts.json and sent again at registration; the two must match for the sign-in to
// succeed.
const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";

TEST(PortalDocsProcess, QuotesAndDocumentsOverHttp) {
  // The process id keeps runs going on at the same time in separate folders, and the removal below
  // clears what an earlier run with the same id left behind.
  fs::path root = fs::temp_directory_path() / ("portal-docs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  prepareRoot(root);
  fs::create_directories(root / "data/systems");
  fs::create_directories(root / "data/zuriredu/quotes");
  // Each stream is a temporary, closed at the end of its statement, so the records are complete on
  // disk before the portal starts.
  std::ofstream(root / "data/systems/sysA.json") << R"({"id":"sysA","customer":"Ann's Deli","sigCard":{"contact":{"email":"ann@deli.test"}}})";
  std::ofstream(root / "data/zuriredu/quotes/Q-27-1001.json")
      << R"({"id":"Q-27-1001","no":"Q-27-1001","systemId":"sysA","status":"sent","total":500,"lines":[{"text":"Rekey","qty":1,"price":500}]})";
  std::ofstream(root / "data/zuriredu/portal/accounts.json")
      << R"({"accounts":[{"id":"acc1","name":"Ann's Deli","systemIds":["sysA"],"key":")" << kKey << R"(","pin":"123456"}]})";
  auto portal = std::make_unique<Portal>(root, freeOffset());
  ASSERT_TRUE(portal->waitReady());
  auto reg = portal->pub({.method = "POST", .target = "/api/register", .headers = {{"X-WCP", "1"}},
                          .body = R"({"key":")" + kKey + R"(","pin":"123456","name":"Ann"})"});
  ASSERT_EQ(reg.status, 200) << reg.body;
  std::string sc = reg.header("set-cookie");
  // Only the name=value part before the first semicolon goes back in a Cookie header; the rest of
  // Set-Cookie is attributes for the browser.
  std::string cookie = sc.substr(0, sc.find(';'));
  // Each call carries two forwarded addresses. The left one stands for what a client may send
  // itself, the right one for what the tunnel adds, so the acceptance below shows which of them is
  // recorded.
  auto call = [&](const std::string& method, const std::string& target, const std::string& body = "") {
    return portal->pub({.method = method, .target = target,
                        .headers = {{"Cookie", cookie}, {"X-WCP", "1"}, {"X-Forwarded-For", "6.6.6.6, 203.0.113.9"}},
                        .body = body});
  };

  auto list = call("GET", "/api/quotes");
  ASSERT_EQ(list.status, 200) << list.body;
  auto v = json::parse(list.body).value();
  EXPECT_EQ(v["email"].str(), "ann@deli.test");
  ASSERT_EQ(v["quotes"].size(), 1u);
  auto a = call("POST", "/api/quote/accept", R"({"id":"Q-27-1001","name":"Ann","agree":true})");
  ASSERT_EQ(a.status, 200) << a.body;
  // Read from the file rather than from the answer, to show that the acceptance reached the stored
  // quote.
  auto rec = json::parse(tessary::testing::readFile(root / "data/zuriredu/quotes/Q-27-1001.json")).value();
  EXPECT_EQ(rec["online"]["ip"].str(), "203.0.113.9") << "the right-most forwarded address";
  EXPECT_EQ(call("GET", "/api/quote.pdf?id=Q-27-1001").header("content-type"), "application/pdf");

  // A known path with the wrong method gives 405, while an unknown name or a bare trailing slash
  // gives 404. The product document is 404 because the quote lists none.
  struct Case {
    std::string method, target;
    int status;
  } cases[] = {
      {"GET", "/api/docs", 200},       {"GET", "/api/docs/up", 405},  {"GET", "/api/docs/x", 404},
      {"GET", "/api/docs/", 404},      {"GET", "/api/surveys", 200},  {"GET", "/api/proddoc?kind=quote&ref=Q-27-1001&id=pdx", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.method, c.target).status, c.status) << c.target;
  auto up = call("POST", "/api/docs/up?name=a.txt&note=hi", "plain words");
  EXPECT_EQ(up.status, 200) << up.body;
  auto nobody = portal->pub({.method = "GET", .target = "/api/quotes"});
  EXPECT_EQ(nobody.status, 401) << "behind the session check";
  // The portal is destroyed before its folder is removed. After a failure the folder stays, so its
  // files can be looked at.
  portal.reset();
  if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::portal::testing
