/*
 * Each test gets a temporary folder and a router with the dispatch program's routes, built by
 * SetUp through mount. Helpers put records and portal files straight into that folder, requests go
 * through the router's handler, and what the routes left behind is read back from disk, so both
 * sides meet only in the files.
 */
#pragma once
// A data folder with the portal folder, and the office routes as a program mounts them, called
// in-process with the page's X-WDL header.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/json/json.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/portaloffice/office.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/recorder.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::portaloffice {

class OfficeRoutes : public ::testing::Test {
 protected:
  void SetUp() override { mount(web::Program::Dispatch); }
  // May be called again with another program: the router and host are replaced while the temporary
  // folder stays, so files written before are still there for the new routes.
  void mount(web::Program p) {
    dir_ = tmp_.path().string();
    router_ = std::make_unique<web::Router>();
    host_ = web::Host{.program = p,
                      .dataDir = [this](const web::Request&) { return dir_; },
                      .person = [](const web::Request&) { return std::string("Ann Office"); },
                      .form = {.escapeHtml = true}};
    auto by = [](const web::Request&) { return std::string("Ann Office"); };
    portalRoutes(*router_, host_, by);
    portalInboxRoutes(*router_, host_, by);
  }
  web::Recorder call(std::string method, std::string target, std::string body = "", bool wdl = true) {
    return tessary::testing::callInProcess(router_->handler(), std::move(method), target, std::move(body),
                                           [wdl](web::Request& r) {
                                             if (wdl) r.headers.set("X-WDL", "1");
                                           });
  }
  static json::Value parsed(const web::Recorder& a) { return json::parse(a.body()).value_or(json::Value()); }
  // The JSON is pasted together, so id and customer must hold no quotes or backslashes. A failing
  // ASSERT leaves only this helper, and the test itself runs on.
  void system(const std::string& id, const std::string& customer) {
    ASSERT_TRUE(store::Put(dir_, store::Systems, id, R"({"id":")" + id + R"(","Customer":")" + customer + R"("})",
                           store::AnyRev));
  }
  void write(const std::string& rel, const std::string& bytes) {
    std::string path = portalfolder::dir(dir_) + "/" + rel;
    ASSERT_TRUE(store::MkdirAll(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(store::WriteFile(path, bytes));
  }
  // A missing file and an empty one both read as "".
  std::string read(const std::string& rel) { return store::Read(portalfolder::dir(dir_) + "/" + rel).value_or(""); }
  // Sets up the customer of that record and answers the account's id.
  std::string setUp(const std::string& systemId) {
    auto a = call("POST", "/api/portal/account", R"({"systemId":")" + systemId + R"("})");
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
    EXPECT_EQ(a.status(), 200) << a.body();
    return parsed(a)["id"].str();
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  web::Host host_;
  std::unique_ptr<web::Router> router_;
};

}  // namespace tessary::portaloffice
