// The companion's card route against a fake companion on loopback (47330 + the port offset).

#include "masterkey/source/mobile.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <mutex>

#include "masterkey/source/settings.h"
#include "masterkey/source/testsupport.h"
#include "shared/web/server.h"

namespace tessary::masterkey {
namespace {

bool portFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The companion's port moved to a free one by the port offset, as every program's test does.
class Mobile : public ::testing::Test {
 protected:
  Mobile() {
    std::mt19937 rng(std::random_device{}());
    for (int i = 0; i < 200; ++i) {
      int offset = 3000 + int(rng() % 9000);
      if (portFree(kMobileBasePort + offset)) {
        setenv("TESSARY_PORT_OFFSET", std::to_string(offset).c_str(), 1);
        break;
      }
    }
  }
  ~Mobile() override { unsetenv("TESSARY_PORT_OFFSET"); }
  testing::TempFolders t_;
};

// Answers /api/info with the given body (none: no answer at all) and records every call.
class FakeCompanion {
 public:
  explicit FakeCompanion(std::string info)
      : info_(std::move(info)), server_([this](auto& w, auto& r) { serve(w, r); }) {
    auto id = server_.listen("127.0.0.1:" + std::to_string(mobilePort()));
    EXPECT_TRUE(id) << "the companion's port is taken";
    if (id) (void)server_.serve(*id);
  }
  ~FakeCompanion() { server_.close(); }
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void serve(web::ResponseWriter& w, web::Request& r) {
    std::string body = r.readAll().value_or("");
    {
      std::lock_guard lock(mu_);
      if (r.path != "/api/info") calls_.push_back(r.method + " " + r.path + " " + body);
    }
    if (r.path == "/admin/api/status")
      return (void)w.write(R"({"autostart":true,"autostartSupported":true})");
    (void)w.write(r.path == "/api/info" ? info_ : "{}");
  }
  std::string info_;
  std::mutex mu_;
  std::vector<std::string> calls_;
  web::Server server_;
};

json::Value mobile(const std::string& method, const std::string& body = "") {
  return testing::call(handleMobile, method, "/api/mobile", body).json();
}

TEST_F(Mobile, NothingAnswersAndNothingIsIncluded) {
  auto st = mobile("GET");
  EXPECT_FALSE(st["available"].asBool());
  EXPECT_EQ(st["running"].str(), "");
  EXPECT_FALSE(st["on"].asBool());
  EXPECT_EQ(st["embedded"].str(), "1.61");
  EXPECT_EQ(st["url"].str(), "http://127.0.0.1:" + std::to_string(mobilePort()) + "/admin/");
  EXPECT_EQ(loadSettings().mobile, "off") << "an undecided choice is settled by silence";
}

TEST_F(Mobile, AnUndecidedChoiceIsOnWhenACompanionAnswers) {
  FakeCompanion fake(R"({"version":"1.50"})");
  EXPECT_EQ(mobileChoice(), "");
  EXPECT_FALSE(mobileOff());
  EXPECT_EQ(loadSettings().mobile, "on") << "settled once and stored";
}

TEST_F(Mobile, WhatTheCompanionAnswers) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version":"1.61"})", "1.61"}, {R"({"name":"x"})", "?"}, {"not json", "?"}};
  for (auto [info, want] : cases) {
    FakeCompanion fake(info);
    EXPECT_EQ(mobileRunning(), want) << info;
  }
}

TEST_F(Mobile, TheCardTurnsItOffAndSetsAutostart) {
  LocalSettings s;
  s.mobileOff = true;
  ASSERT_TRUE(saveSettings(s));
  EXPECT_EQ(mobileChoice(), "off") << "the older member decides while the new one is absent";
  FakeCompanion fake(R"({"version":"1.61"})");
  auto st = mobile("POST", R"({"autostart":false})");
  EXPECT_TRUE(st["autostart"].asBool());
  EXPECT_TRUE(st["autostartSupported"].asBool());
  mobile("POST", R"({"on":false})");
  EXPECT_EQ(loadSettings().mobile, "off");
  EXPECT_FALSE(loadSettings().mobileOff);
  auto calls = fake.calls();
  const std::vector<std::string> want = {"POST /admin/api/autostart {\"on\":false}", "GET /admin/api/status ",
                                         "POST /admin/api/autostart {\"on\":false}",
                                         "POST /admin/api/quit {}", "GET /admin/api/status "};
  EXPECT_EQ(calls, want);
}

TEST_F(Mobile, ExtractedOnceWithTheSameBytes) {
  namespace fs = std::filesystem;
  std::string dir = (t_.local() / "mobile").string();
  EXPECT_FALSE(mobileExtractTo(std::string(1023, 'x'), dir)) << "too small to be the companion";
  testing::writeFile(t_.local() / "mobile/TessaryBitwellMobile_1.60_aaaaaaaa", "old");
  testing::writeFile(t_.local() / "mobile/WendlesMasterkeyingMobile_1.2", "older");
  testing::writeFile(t_.local() / "mobile/notes.txt", "kept");
  std::string exe(4096, 'a');
  auto path = mobileExtractTo(exe, dir);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(testing::readFile(*path), exe);
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(t_.local() / "mobile/TessaryBitwellMobile_1.60_aaaaaaaa"));
  EXPECT_FALSE(fs::exists(t_.local() / "mobile/WendlesMasterkeyingMobile_1.2"));
  EXPECT_TRUE(fs::exists(t_.local() / "mobile/notes.txt"));
  // Same size, other bytes: written again.
  testing::writeFile(*path, std::string(4096, 'b'));
  ASSERT_TRUE(mobileExtractTo(exe, dir));
  EXPECT_EQ(testing::readFile(*path), exe);
}

}  // namespace
}  // namespace tessary::masterkey
