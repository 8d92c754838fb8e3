#pragma once
// Tests of the phone's requests through the program's routes: a temporary data folder set as the
// field program's, a frozen clock, and Ana Ruiz signed in on a phone (her switches as the test
// sets them).

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "field/source/config.h"
#include "field/source/routes.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/web/recorder.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::field::testing {

class PhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TZ", "America/Chicago");
    tzset();
    env_.set("TESSARY_APPDATA", (tmp_ / "appdata").string());
    env_.set("TESSARY_PROGRAMDATA", (tmp_ / "programdata").string());
    data_ = tmp_ / "data";
    std::filesystem::create_directories(data_);
    clock_.set(timefmt::parseRfc3339("2026-03-02T10:00:00Z").value());
    loadConfig();
    {
      std::lock_guard held(cfgMu());
      cfg().techs.clear();
      cfg().sessions.clear();
      cfg().lockSecs = 0;
      cfg().dataDir = data_.string();
    }
    addTech("Ana Ruiz", "4321");
    resetFails();
    setRefusalPause([] {});
    router_ = buildRoutes();
    signIn("Ana Ruiz", "4321");
  }
  void TearDown() override { setRefusalPause(nullptr); }

  // A technician with a field PIN (none: can't sign in) and switches.
  void addTech(const std::string& name, const std::string& pin, std::map<std::string, bool> feat = {},
               bool off = false) {
    std::lock_guard held(cfgMu());
    TechAuth t;
    if (!pin.empty()) {
      t.salt = randHex(16);
      t.hash = hashPin(pin, t.salt);
    }
    t.off = off;
    t.feat = std::move(feat);
    cfg().techs[name] = t;
  }
  void setFeat(const std::string& name, const std::string& key, bool on) {
    std::lock_guard held(cfgMu());
    cfg().techs[name].feat[key] = on;
  }
  void signIn(const std::string& tech, const std::string& pin) {
    json::Value login = json::Value::newObject();
    login.set("tech", tech);
    login.set("pin", pin);
    web::Request r = web::Request::make("POST", "/api/login", json::encode(login));
    r.peer = web::IPAddr::parse("192.168.1.20");
    r.headers.set("User-Agent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)");
    web::Recorder rec = web::serveInProcess(router_->handler(), r);
    ASSERT_EQ(rec.status(), 200) << rec.body();
    std::string cookie = rec.headers().get("Set-Cookie");
    token_ = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
    web::Request who = web::Request::make("GET", "/");
    who.headers.set("Cookie", std::string(kSessionCookie) + "=" + token_);
    who_ = whoLabel(who);
  }

  struct Answer {
    int status;
    std::string body;
    json::Value doc;
    std::string error() const { return doc["error"].str(); }
  };
  // A request of the signed-in phone (or of the session token given).
  Answer call(const std::string& target, const std::string& body, const std::string& method = "POST",
              const std::string& token = "") {
    web::Request r = web::Request::make(method, target, body);
    r.contentLength = static_cast<int64_t>(body.size());
    r.peer = web::IPAddr::parse("192.168.1.20");
    r.headers.set("X-WDL", "1");
    r.headers.set("Cookie", std::string(kSessionCookie) + "=" + (token.empty() ? token_ : token));
    web::Recorder rec = web::serveInProcess(router_->handler(), r);
    Answer a{rec.status(), rec.body(), {}};
    if (auto v = json::parse(a.body)) a.doc = *v;
    return a;
  }
  void put(const std::string& rel, const std::string& text) const { tessary::testing::writeFile(data_ / rel, text); }
  std::string read(const std::string& rel) const { return tessary::testing::readFile(data_ / rel); }
  json::Value parsedFile(const std::string& rel) const { return json::parse(read(rel)).value(); }
  std::string dir() const { return data_.string(); }

  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
  std::filesystem::path data_;
  FakeClock clock_;
  ScopedClock scoped_{clock_};
  std::shared_ptr<web::Router> router_;
  std::string token_, who_;
};

}  // namespace tessary::field::testing
