// The time clock with both programs on one data folder: a punch from the phone shows on the
// dispatch program's time card, and the office's punch moves the phone's tcRev.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;

// Text that isn't JSON becomes an empty Value, so a bad answer fails the checks on its members
// instead of stopping the test at a missing result.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

TEST(StaffProcessTest, PhonePunchShowsAtTheOffice) {
  // The process id keeps test runs going on at the same time out of each other's folders; the
  // removal clears what an earlier run with the same id left.
  const fs::path root = fs::temp_directory_path() / ("field-staff-" + std::to_string(::getpid()));
  fs::remove_all(root);
  tessary::testing::prepareRoot(root);
  // The program takes an offset from its base port, not a port, so the base is subtracted from the
  // free port found.
  int dOffset = tessary::testing::freePortAbove(web::baseport::kDispatch + 400) - web::baseport::kDispatch;
  tessary::testing::Program office(root, dOffset, {}, DISPATCH_PROGRAM);
  ASSERT_TRUE(office.waitReady());
  ASSERT_TRUE(office.signIn());
  // The PIN is set at the office alone. That the phone can sign in with it below shows the field
  // program picks up operators from the shared folder.
  ASSERT_EQ(office.send("POST", "/api/operators/save", R"({"name":"Ann Lee","rv":{"on":true,"pin":"246810"}})").status,
            200);

  fs::create_directories(root / "appdata" / "TessaryRovarin");
  // Written before the field program starts, so that it opens the office's data folder. The
  // temporary stream closes at the end of the statement, which puts the text on disk in time.
  std::ofstream(root / "appdata" / "TessaryRovarin" / "field.json")
      << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
  testing::FieldProgram field(FIELD_PROGRAM, root,
                              tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 2) -
                                  testing::FieldProgram::kBasePort,
                              {"--background"});
  ASSERT_TRUE(field.waitReady());
  Answer in = http(field.port(), {.method = "POST",
                                  .target = "/api/login",
                                  .headers = {{"X-WDL", "1"}},
                                  .body = R"({"tech":"ann lee","pin":"246810"})"});
  ASSERT_EQ(in.status, 200) << in.body;
  // Keeps "name=value" and drops the attributes after the first ';', as a browser does when it
  // sends a cookie back.
  const std::string cookie = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  // An empty body makes it a GET, anything else a POST.
  auto phone = [&](const std::string& target, const std::string& body = "") {
    return http(field.port(), {.method = body.empty() ? "GET" : "POST",
                               .target = target,
                               .headers = {{"Cookie", cookie}, {"X-WDL", "1"}},
                               .body = body});
  };

  Answer punch = phone("/api/tc/punch", R"({"kind":"in","rid":"r1"})");
  ASSERT_EQ(punch.status, 200) << punch.body;
  json::Value tc = parsed(punch.body)["tc"];
  EXPECT_EQ(tc["state"].str(), "in");
  // Equal revisions tell the phone that the summary it holds is current.
  EXPECT_EQ(parsed(phone("/api/revs").body)["tcRev"].str(), tc["rev"].str());

  json::Value card = parsed(office.get("/api/timecard?name=Ann%20Lee").body);
  EXPECT_EQ(card["state"].str(), "in");
  EXPECT_EQ(card["since"].str(), tc["since"].str());

  // The office adds a punch: the phone's revision moves, and its summary shows it.
  ASSERT_EQ(office.send("POST", "/api/timecard/punch", R"({"name":"Ann Lee","kind":"lunch","at":"2020-01-01T08:00"})")
                .status,
            200);
  // The added punch is from 2020, far outside today, and still moves the revision: it covers the
  // whole card, not just what today's list shows.
  EXPECT_NE(parsed(phone("/api/revs").body)["tcRev"].str(), tc["rev"].str());
  EXPECT_EQ(parsed(phone("/api/tc").body)["rev"].str(), parsed(phone("/api/revs").body)["tcRev"].str());
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::field
