#pragma once
// Test fixture: a temporary data folder with a few operators, the access steps and routes around a
// route table, and requests run in-process through them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/json/json.h"
#include "shared/operators/opstore.h"
#include "shared/operators/testsupport.h"
#include "shared/web/recorder.h"
#include "tests/support/tempdir.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access::testing {

namespace fs = std::filesystem;

inline constexpr const char* kFirstPw = "first-start-pw";

struct Call {
  std::string method = "GET";
  std::string target;
  std::string body;
  std::string cookie;  // the wd_session value
  bool tls = false;
  std::string peer = "127.0.0.1";
  std::string host;       // the Host header, when one is wanted
  std::string userAgent;  // the User-Agent header, when one is wanted
};

class AccessEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "data");
    ::setenv("TESSARY_ADMIN_PASSWORD", kFirstPw, 1);
    operators::setLoadRetryStep(std::chrono::milliseconds(0));
    std::string data = dataDir();
    Config cfg;
    cfg.dataDir = [data] { return data; };
    cfg.localDir = (root_ / "local").string();
    cfg.wrongPasswordDelay = std::chrono::milliseconds(0);
    acc_ = makeAccess(cfg);
    addAccessRoutes(router_, acc_);
    // Stand-ins for the program's own routes: they answer with the body they were given.
    for (const char* path : {"/api/data", "/api/order", "/api/order/delete", "/api/staff"}) {
      router_.handle(path, [](web::ResponseWriter& w, web::Request& r) {
        auto body = r.readAll();
        w.writeHeader(200);
        (void)w.write(body ? *body : "");
      });
    }
  }
  void TearDown() override { ::unsetenv("TESSARY_ADMIN_PASSWORD"); }

  std::string dataDir() const { return (root_ / "data").string(); }

  // Writes the operators file: the entries as given (hash the passwords with pwOf first).
  void writeOps(const operators::OpFile& f) { ASSERT_TRUE(operators::opsWrite(dataDir(), f)); }
  static operators::Operator person(std::string id, std::string name, std::string user, std::string_view pw,
                                    bool admin = false) {
    return operators::testing::person(std::move(id), std::move(name), std::move(user), pw, admin);
  }

  // The request through permission step, change-log step and route table.
  web::Recorder call(const Call& c) {
    web::Request r = web::Request::make(c.method, c.target, c.body);
    r.tls = c.tls;
    r.peer = web::IPAddr::parse(c.peer);
    r.remoteAddr = c.peer + ":50000";
    if (!c.cookie.empty()) r.headers.add("Cookie", "wd_session=" + c.cookie);
    if (!c.host.empty()) r.host = c.host;
    if (!c.userAgent.empty()) r.headers.add("User-Agent", c.userAgent);
    auto perm = permissionStep(acc_);
    auto audit = changeLogStep(acc_);
    web::Handler routes = router_.handler();
    return web::serveInProcess(
        [&](web::ResponseWriter& w, web::Request& req) {
          if (perm(w, req)) audit(routes, w, req);
        },
        r);
  }

  // Signs in and answers the session cookie's value ("" when refused).
  std::string login(std::string_view user, std::string_view pw, bool tls = false) {
    json::Writer b;
    b.beginObject().member("user", user).member("pw", pw).endObject();
    auto rec = call({.method = "POST", .target = "/api/login", .body = b.str(), .tls = tls});
    if (rec.status() != 200) return "";
    std::string set = rec.headers().get("Set-Cookie");
    auto start = set.find('=') + 1;
    return set.substr(start, set.find(';') - start);
  }

  static json::Value parsed(const web::Recorder& rec) {
    auto v = json::parse(rec.body());
    return v ? *v : json::Value();
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::shared_ptr<Access> acc_;
  web::Router router_;
};

}  // namespace tessary::zuriredu::access::testing
