#pragma once
// The office program and the field program run as processes on one data folder, for tests of the
// phones' requests beside the office.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::field::testing {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;

// The office program and the field program on one data folder, with Ann Lee signed in on a phone.
struct Office {
  std::unique_ptr<tessary::testing::Program> dispatch;
  std::unique_ptr<FieldProgram> field;
  std::string cookie;

  // The office program first: on an empty folder it makes the operators file.
  void startDispatch(const fs::path& root) {
    int offset = tessary::testing::freePortAbove(web::baseport::kDispatch + 300) - web::baseport::kDispatch;
    dispatch = std::make_unique<tessary::testing::Program>(root, offset, std::vector<std::string>{}, DISPATCH_PROGRAM);
    ASSERT_TRUE(dispatch->waitReady());
    ASSERT_TRUE(dispatch->signIn());
    ASSERT_EQ(
        dispatch->send("POST", "/api/operators/save", R"({"name":"Ann Lee","rv":{"on":true,"pin":"246810"}})")
            .status,
        200);
  }
  // settings: members of field.json beside its data folder; set: the program's extra variables.
  void startField(const fs::path& root, json::Value settings = json::Value::newObject(),
                  std::vector<std::string> set = {}) {
    fs::create_directories(root / "appdata" / "TessaryRovarin");
    settings.set("dataDir", (root / "data").string());
    std::ofstream(root / "appdata" / "TessaryRovarin" / "field.json") << json::encode(settings);
    field = std::make_unique<FieldProgram>(
        FIELD_PROGRAM, root,
        tessary::testing::freePortAbove(FieldProgram::kBasePort) - FieldProgram::kBasePort,
        std::vector<std::string>{"--background"}, std::move(set));
    ASSERT_TRUE(field->waitReady());
    cookie = signIn("ann lee", "246810");
    ASSERT_FALSE(cookie.empty());
  }
  // A technician signed in on a phone of his own: the session cookie ("" when refused).
  std::string signIn(const std::string& tech, const std::string& pin) const {
    json::Value body = json::Value::newObject();
    body.set("tech", tech);
    body.set("pin", pin);
    Answer in = http(field->port(),
                     {.method = "POST", .target = "/api/login", .headers = {{"X-WDL", "1"}}, .body = json::encode(body)});
    EXPECT_EQ(in.status, 200) << in.body;
    std::string set = in.header("set-cookie");
    return in.status == 200 ? set.substr(0, set.find(';')) : "";
  }
  Answer phoneAs(const std::string& session, const std::string& target, const std::string& method = "GET",
                 const std::string& body = "") const {
    return http(field->port(),
                {.method = method, .target = target, .headers = {{"Cookie", session}, {"X-WDL", "1"}}, .body = body});
  }
  Answer phone(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return phoneAs(cookie, target, method, body);
  }
};

// Points the data folder under root at the shop's database, as on a computer set up with it.
inline void pointAtDatabase(const fs::path& root, const std::string& dsn) {
  json::Value pointer = json::Value::newObject();
  pointer.set("database", dsn);
  pointer.set("office", "main");
  { std::ofstream(root / "data" / "tessary-database.json") << json::encode(pointer); }
  fs::permissions(root / "data" / "tessary-database.json", fs::perms::owner_read | fs::perms::owner_write);
}

// A root folder of its own per test (the store keeps what it learnt of a folder's database), with
// the data folder under it.
class TwoProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("field-two-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    tessary::testing::prepareRoot(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string dir() const { return (root_ / "data").string(); }
  void save(const std::string& rel, const std::string& bytes) const {
    ASSERT_TRUE(store::Save(dir() + "/" + rel, bytes, "test")) << rel;
  }

  fs::path root_;
};

}  // namespace tessary::field::testing
