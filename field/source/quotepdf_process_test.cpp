// The quote PDF route of the field and dispatch programs as processes on one office data folder:
// the answers of /api/quote.pdf, and the sender on the document taken from each program's session.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/quotedoc/testroute.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;
namespace qt = quotedoc::testing;

// Starts with the dispatch program, where an operator with a PIN and an e-mail address is made,
// then starts the field program on the same data folder and signs in as that operator. Both get
// the same shared route checks; only the expected sender differs.
TEST(QuotePDFProcess, FieldAndDispatchDrawTheQuoteForTheirSession) {
  tessary::testing::TempDir tmp;
  fs::path root = tmp.path();
  tessary::testing::prepareRoot(root);
  // The program takes an offset from its base port, not a port, so the free port found is turned
  // back into a distance.
  int dispatchOffset = tessary::testing::freePortAbove(web::baseport::kDispatch + 400) - web::baseport::kDispatch;
  tessary::testing::Program dispatch(root, dispatchOffset, {}, DISPATCH_PROGRAM);
  ASSERT_TRUE(dispatch.waitReady());
  ASSERT_TRUE(dispatch.signIn());
  Answer saved =
      dispatch.send("POST", "/api/operators/save", R"({"name":"Ann Lee","rv":{"on":true,"pin":"246810"}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The id given to the new operator is needed to attach the address in the next call.
  std::string id = json::parse(saved.body).value_or(json::Value())["id"].str();
  Answer mail = dispatch.send("POST", "/api/operators/email", R"({"id":")" + id + R"(","email":"ann@acme.test"})");
  ASSERT_EQ(mail.status, 200) << mail.body;
  qt::writeQuoteFixture((root / "data").string());

  // The shared check makes its own requests through this function, which only adds the session,
  // and returns text that is searched below for the sender line.
  std::string office = qt::checkQuotePDFRoute([&](const std::string& target, const auto& headers) {
    return http(dispatch.port(), dispatch.withSession({.target = target, .headers = headers}));
  });
  EXPECT_NE(office.find("Oak Clinic - North campus"), std::string::npos) << office;
  EXPECT_NE(office.find("555-0100 - office@acme.test"), std::string::npos) << "the admin has no address";

  // Has to be written before the field program starts, as it names the data folder both programs
  // share.
  fs::create_directories(root / "appdata" / "TessaryRovarin");
  std::ofstream(root / "appdata" / "TessaryRovarin" / "field.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
  testing::FieldProgram field(
      FIELD_PROGRAM, root,
      tessary::testing::freePortAbove(testing::FieldProgram::kBasePort + 400) - testing::FieldProgram::kBasePort,
      {"--background"});
  ASSERT_TRUE(field.waitReady());
  // The X-WDL header alone isn't enough; without the session cookie the route answers 401.
  EXPECT_EQ(http(field.port(), {.target = "/api/quote.pdf?id=Q-26-1042", .headers = {{"X-WDL", "1"}}}).status, 401)
      << "signed-in phones only";
  // Saved as "Ann Lee" and typed in lower case here, so the sign-in must not depend on case.
  std::string cookie = testing::phoneSignIn(field.port(), "ann lee", "246810");
  ASSERT_FALSE(cookie.empty());
  std::string phone = qt::checkQuotePDFRoute([&](const std::string& target, auto headers) {
    headers["Cookie"] = cookie;
    headers["X-WDL"] = "1";
    return http(field.port(), {.target = target, .headers = headers});
  });
  EXPECT_NE(phone.find("555-0100 - ann@acme.test"), std::string::npos) << phone;
  // The operator's own address replaces the office's; both together would be wrong.
  EXPECT_EQ(phone.find("office@acme.test"), std::string::npos);
}

}  // namespace
}  // namespace tessary::field
