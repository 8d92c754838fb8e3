#pragma once
// The dispatch and field programs as processes on one office data folder, for tests built with
// FIELD_PROGRAM and DISPATCH_PROGRAM: the office makes the technician, a phone signs in.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {

// The office program and the field program on one data folder, with Ann Lee signed in on a phone.
struct Office {
  std::unique_ptr<tessary::testing::Program> dispatch;
  std::unique_ptr<testing::FieldProgram> field;
  std::string cookie;

  // The office program first: on an empty folder it makes the operators file.
  void startDispatch(const std::filesystem::path& root) {
    int offset = tessary::testing::freePortAbove(web::baseport::kDispatch + 300) - web::baseport::kDispatch;
    dispatch = std::make_unique<tessary::testing::Program>(root, offset, std::vector<std::string>{},
                                                           DISPATCH_PROGRAM);
    ASSERT_TRUE(dispatch->waitReady());
    ASSERT_TRUE(dispatch->signIn());
    ASSERT_EQ(
        dispatch->send("POST", "/api/operators/save", R"({"name":"Ann Lee","rv":{"on":true,"pin":"246810"}})")
            .status,
        200);
  }
  void startField(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "appdata" / "TessaryRovarin");
    std::ofstream(root / "appdata" / "TessaryRovarin" / "field.json")
        << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
    field = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root,
        tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field->waitReady());
    tessary::testing::Answer in =
        tessary::testing::http(field->port(), {.method = "POST",
                                               .target = "/api/login",
                                               .headers = {{"X-WDL", "1"}},
                                               .body = R"({"tech":"ann lee","pin":"246810"})"});
    ASSERT_EQ(in.status, 200) << in.body;
    std::string set = in.header("set-cookie");
    cookie = set.substr(0, set.find(';'));
  }
  tessary::testing::Answer phone(const std::string& target, const std::string& method = "GET",
                                 const std::string& body = "") const {
    return tessary::testing::http(
        field->port(),
        {.method = method, .target = target, .headers = {{"Cookie", cookie}, {"X-WDL", "1"}}, .body = body});
  }
};

}  // namespace tessary::field
