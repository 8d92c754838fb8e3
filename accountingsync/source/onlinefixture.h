#pragma once
// The online tests' fixture: a home, settings and a user key in a temporary folder, the fake
// provider over HTTPS (one CA per process) standing in for every provider address, and the API
// caller's waits recorded instead of slept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accountingsync/source/fakeqbo.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/httpx.h"
#include "accountingsync/source/keys.h"
#include "accountingsync/source/oauth.h"
#include "shared/core/clock.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::writeFile;
using testing::FakeQbo;
using testing::QboReply;

inline constexpr const char* kQboKeys = R"({"qbo":{"clientId":"qbo-client","clientSecret":"qbo-secret-XYZ"}})";

// A page route run in-process, and the message of the local page it redirects to.
inline web::Recorder get(const web::Handler& h, const std::string& target) {
  web::Request r = web::Request::make("GET", target);
  return web::serveInProcess(h, r);
}
inline std::string msgOf(const web::Recorder& a) {
  std::string loc = a.headers().get("Location");
  if (!loc.starts_with("/?msg=")) return "<" + std::to_string(a.status()) + " " + loc + ">";
  return web::unescape(loc.substr(6), true).value_or("<bad escape>");
}

// One CA for the whole process: the client reads TESSARY_TEST_CA once.
inline const fs::path& caDir() {
  static TempDir dir;
  return dir.path();
}

// A home, settings and a user key of their own; the program's folder is tmp_/"home".
class OnlineHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSARY_CONFIG_DIR", (tmp_ / "config").c_str(), 1);
    ::setenv("TESSARY_APPDATA", (tmp_ / "appdata").c_str(), 1);
    fs::create_directories(tmp_ / "home");
    ::setenv("TESSARY_EXE_PATH", (tmp_ / "home" / kName).c_str(), 1);
    resetHomeForTest();
  }
  void keys(std::string_view text) { writeFile(keysFile(), std::string(text)); }

  TempDir tmp_;
};

class Online : public OnlineHome {
 protected:
  void SetUp() override {
    OnlineHome::SetUp();
    fake_ = std::make_unique<FakeQbo>(caDir());
    ::setenv("TESSARY_TEST_CA", fake_->caFile().c_str(), 1);
    ::setenv("TESSARY_LEDGER_TEST", fake_->base().c_str(), 1);
    setSleeperForTest([this](std::chrono::seconds s) { waits_.push_back(static_cast<int>(s.count())); });
  }
  void TearDown() override {
    setSleeperForTest(nullptr);
    ::unsetenv("TESSARY_LEDGER_TEST");
  }
  // A connected QuickBooks Online whose access token has `left` to run.
  void connected(std::chrono::seconds left = std::chrono::hours(1)) {
    keys(kQboKeys);
    TokenSet t;
    t.Access = "acc-0";
    t.Refresh = "ref-0";
    t.Expiry = now() + left;
    t.Realm = fake_->realm();
    ASSERT_TRUE(saveTokens("qbo", t));
  }
  std::string url(const std::string& rest) {
    return fake_->base() + "/v3/company/" + fake_->realm() + "/" + rest + "?minorversion=75";
  }
  size_t tokenHits() { return fake_->hits("/oauth2/v1/tokens/bearer").size(); }

  std::unique_ptr<FakeQbo> fake_;
  std::vector<int> waits_;
};

}  // namespace tessary::acctsync
