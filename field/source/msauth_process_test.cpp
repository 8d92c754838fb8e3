// The Microsoft sign-in route of the field program run as a process: who may call it, the client
// id check, and a start while Microsoft can't be reached (the identity platform's address set to
// a closed port on this computer).

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;

TEST(MsAuthProcess, RouteChecksCallerAndClientIdAndReportsAnUnreachableMicrosoft) {
  tessary::testing::TempDir root;
  ASSERT_FALSE(root.path().empty());
  const int base = testing::FieldProgram::kBasePort;
  testing::FieldProgram field(
      FIELD_PROGRAM, root.path(), tessary::testing::freePortAbove(base, 2) - base, {"-background"},
      {"TESSARY_MS_AUTHORITY=https://127.0.0.1:" + std::to_string(tessary::testing::closedPort())},
      {"TESSARY_TEST_PG", "TESSARY_TEST_PG_FILE"});
  ASSERT_TRUE(field.waitReady());
  const int port = field.port();

  const std::string local = "127.0.0.1:" + std::to_string(port);
  const std::string id29(29, 'a'), id36 = "11111111-2222-3333-4444-555555555555";
  struct Case {
    const char* what;
    std::string method, host;
    bool marker;
    std::string body;
    int status;
    std::string text;  // the answer's error, or its plain text
  };
  const Case cases[] = {
      {"another host name", "GET", "192.168.1.5:" + std::to_string(port), false, "", 403,
       "The setup page only opens on the PC running Tessary Rovarin."},
      {"no marker header", "POST", local, false, R"({"clientId":")" + id36 + R"("})", 403, "forbidden"},
      {"other method", "PUT", local, true, "{}", 405, "method not allowed"},
      {"status", "GET", local, false, "", 200, ""},
      {"short client id", "POST", local, true, R"({"clientId":" )" + id29 + R"( "})", 400,
       "Paste the Application (client) ID from the app registration first (looks like 1a2b3c4d-....)."},
      {"Microsoft unreachable", "POST", local, true,
       R"({"clientId":")" + id36 + R"(","user":"office@shop.test"})", 502,
       "This PC couldn't reach Microsoft's sign-in (127.0.0.1) - check that it's online. ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tessary::testing::Call call{
        .method = c.method, .target = "/admin/api/msauth", .host = c.host, .body = c.body};
    if (c.marker) call.headers["X-WDL"] = "1";
    Answer a = http(port, call);
    EXPECT_EQ(a.status, c.status) << a.body;
    auto doc = json::parse(a.body);
    std::string text = doc && doc->isObject() ? (*doc)["error"].str() : a.body;
    EXPECT_TRUE(text.starts_with(c.text)) << a.body;
  }

  // The unreachable start had already switched the settings to Microsoft sign-in.
  auto file = json::parse(tessary::testing::readFile(root / "appdata" / "TessaryRovarin" / "field.json"));
  ASSERT_TRUE(file);
  const json::Value& mail = (*file)["mail"];
  EXPECT_EQ(mail["auth"].str(), "ms");
  EXPECT_EQ(mail["msClient"].str(), id36);
  EXPECT_EQ(mail["user"].str(), "office@shop.test");
  EXPECT_EQ(mail["host"].str(), "smtp.office365.com");
  EXPECT_EQ(mail["port"].asInt().value_or(0), 587);
}

}  // namespace
}  // namespace tessary::field
