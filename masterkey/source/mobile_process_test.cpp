// The key shop build that carries a stand-in companion, run as a process on offset ports: how it
// writes the companion out, starts and stops it, leaves a companion running as a service alone,
// and hands it the service commands. The stand-in writes its start and every call to a log.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/core/crypto.h"
#include "shared/json/json.h"
#include "shared/platform/process.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

constexpr int kBase = testing::kShopPort;
constexpr int kMobileBase = web::baseport::kKeyShopMobile;

// A root with the key shop's settings and the log the stand-in writes; the stand-in's port moves
// with the program's.
class Companion : public ::testing::Test {
 protected:
  Companion() {
    int port = zt::freePortAbove(kBase, kMobileBase - kBase + 1);
    offset_ = port - kBase;
    env_.set("TESSARY_PORT_OFFSET", std::to_string(offset_));
    env_.set("FAKE_MOBILE_LOG", log().string());
    env_.set("TESSARY_SERVICES", (root() / "services").string());
    env_.set("WDL_NO_MOBILE", std::nullopt);
    env_.set("FAKE_MOBILE_EXIT", std::nullopt);
    fs::create_directories(root() / "data");
    fs::create_directories(root() / "config");
  }
  ~Companion() override {
    // A stand-in left running is asked to go (it also ends by itself after two minutes).
    zt::http(mobilePort(), {.method = "POST", .target = "/admin/api/quit", .body = "{}"});
  }
  const fs::path& root() const { return tmp_.path(); }
  fs::path log() const { return root() / "companion.log"; }
  fs::path mobileDir() const { return root() / "appdata/TessaryBitwell/mobile"; }
  int port() const { return kBase + offset_; }
  int mobilePort() const { return kMobileBase + offset_; }
  void settings(const std::string& more) { testing::prepareShopRoot(root(), more); }
  std::unique_ptr<testing::Bitwell> start(const char* program = TESSARY_TEST_PROGRAM) {
    auto p = std::make_unique<testing::Bitwell>(root(), port(), std::vector<std::string>{}, program);
    p->waitReady();
    return p;
  }
  json::Value card(const std::string& body = "") {
    zt::Call c{.target = "/api/mobile"};
    if (!body.empty())
      c = {.method = "POST", .target = "/api/mobile", .headers = {{"X-WDL", "1"}}, .body = body};
    return json::parse(zt::http(port(), c).body).value_or(json::Value());
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string text = zt::readFile(log());
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  // Waits until a logged line begins with the text.
  bool logged(const std::string& begin, std::chrono::milliseconds limit = 15s) {
    auto until = std::chrono::steady_clock::now() + limit;
    do {
      for (const auto& l : lines())
        if (l.starts_with(begin)) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  int count(const std::string& begin) {
    int n = 0;
    for (const auto& l : lines()) n += l.starts_with(begin);
    return n;
  }
  std::string startLine() const { return "start " + mobileDir().string() + " --background --embedded"; }

  zt::TempDir tmp_;
  zt::ScopedEnv env_;
  int offset_ = 0;
};

std::string fakeBytes() { return zt::readFile(FAKE_MOBILE); }

TEST_F(Companion, TurnedOnFromTheCardItIsWrittenOutStartedAndSetToStartWithWindows) {
  // The program itself starts no companion while WDL_NO_MOBILE is set, even with the choice "on".
  env_.set("WDL_NO_MOBILE", "1");
  settings(R"(,"mobile":"on")");
  std::string exe = fakeBytes();
  ASSERT_GT(exe.size(), 1024u);
  fs::path extracted = mobileDir() / ("TessaryBitwellMobile_1.61_" + crypto::sha256Hex(exe).substr(0, 8));
  // A copy of the right size but other bytes, and copies of earlier builds.
  zt::writeFile(extracted, std::string(exe.size(), 'x'));
  zt::writeFile(mobileDir() / "TessaryBitwellMobile_1.60_0badc0de", "old");
  zt::writeFile(mobileDir() / "WendlesMasterkeyingMobile_1.2.exe", "older");
  zt::writeFile(mobileDir() / "readme.txt", "kept");

  auto bw = start();
  auto before = card();
  EXPECT_TRUE(before["available"].asBool());
  EXPECT_TRUE(before["on"].asBool());
  EXPECT_EQ(before["running"].str(), "");
  EXPECT_FALSE(fs::exists(log())) << "started although WDL_NO_MOBILE is set";

  auto on = card(R"({"on":true})");
  EXPECT_EQ(on["running"].str(), "1.61");
  EXPECT_TRUE(on["autostart"].asBool());
  EXPECT_TRUE(on["autostartSupported"].asBool());
  auto got = lines();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], startLine()) << "by its own folder, with the two arguments";
  auto autostart = std::find(got.begin(), got.end(), R"(POST /admin/api/autostart {"on":true})");
  EXPECT_NE(autostart, got.end()) << "autostart is switched on once it answers";

  EXPECT_EQ(zt::readFile(extracted), exe) << "a same-size copy with other bytes is written again";
  EXPECT_EQ(fs::status(extracted).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(mobileDir() / "TessaryBitwellMobile_1.60_0badc0de"));
  EXPECT_FALSE(fs::exists(mobileDir() / "WendlesMasterkeyingMobile_1.2.exe"));
  EXPECT_TRUE(fs::exists(mobileDir() / "readme.txt"));

  // Off: start with Windows off first, then asked to quit.
  auto off = card(R"({"on":false})");
  EXPECT_FALSE(off["on"].asBool());
  EXPECT_EQ(off["running"].str(), "");
  got = lines();
  auto stop = std::find(got.begin(), got.end(), R"(POST /admin/api/autostart {"on":false})");
  ASSERT_NE(stop, got.end());
  EXPECT_NE(std::find(stop, got.end(), "POST /admin/api/quit {}"), got.end());
  auto stored =
      json::parse(zt::readFile(root() / "appdata/TessaryBitwell/settings.json")).value_or(json::Value());
  EXPECT_EQ(stored["mobile"].str(), "off");
}

TEST_F(Companion, TheChoiceOnStartsItWithTheProgram) {
  settings(R"(,"mobile":"on")");
  auto bw = start();
  ASSERT_TRUE(logged(startLine()));
  // Once it answers, a card turned on again doesn't start a second one.
  for (int i = 0; i < 100 && card()["running"].str().empty(); ++i) std::this_thread::sleep_for(100ms);
  card(R"({"on":true})");
  EXPECT_EQ(count("start "), 1);
}

TEST_F(Companion, WithTheServiceInstalledNothingStartsOrStops) {
  zt::writeFile(root() / "services/TessaryBitwellMobile.conf", "");
  settings(R"(,"mobile":"on")");
  // The service's companion, running before the program starts.
  ASSERT_TRUE(platform::start({FAKE_MOBILE, "--background"}));
  ASSERT_TRUE(logged("start "));
  for (int i = 0; i < 100 && zt::http(mobilePort(), {.target = "/api/info"}).status != 200; ++i)
    std::this_thread::sleep_for(50ms);
  auto bw = start();
  EXPECT_EQ(card(R"({"on":true})")["running"].str(), "1.61") << "the service's companion shows as serving";
  auto off = card(R"({"on":false})");
  EXPECT_FALSE(off["on"].asBool()) << "the choice is still recorded";
  EXPECT_EQ(off["running"].str(), "1.61") << "and the service's companion keeps running";
  EXPECT_EQ(count("start "), 1);
  EXPECT_EQ(count("POST /admin/api/quit"), 0);
  EXPECT_EQ(count(R"(POST /admin/api/autostart {"on":false})"), 0);
}

// The service commands run before anything listens: the companion runs with one argument, its
// output is passed on and its success decides the exit code.
TEST_F(Companion, ServiceCommandsAreHandedToTheCompanion) {
  settings("");
  struct Case {
    std::vector<std::string> args;
    const char* companionExit;
    const char* ran;
    int exit;
  };
  const Case cases[] = {
      {{"//remove-mobile-service"}, "0", "-remove-service", 0},
      {{"-install-mobile-service"}, "0", "-install-service", 0},
      {{"/install-mobile-service", "--remove-mobile-service"}, "0", "-remove-service", 0},
      {{"--install-mobile-service"}, "1", "-install-service", 1},
      {{"remove-mobile-service"}, "3", "-remove-service", 1},
  };
  for (const auto& c : cases) {
    fs::remove(log());
    std::vector<std::string> argv = {TESSARY_TEST_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto res = platform::run(argv, {.timeout = 60s,
                                    .env = {"TESSARY_APPDATA=" + (root() / "appdata").string(),
                                            "TESSARY_PORT_OFFSET=" + std::to_string(offset_),
                                            std::string("FAKE_MOBILE_EXIT=") + c.companionExit}});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->exitCode, c.exit) << c.args[0];
    EXPECT_NE(res->out.find(std::string("fake companion ran ") + c.ran + "\n"), std::string::npos)
        << res->out;
    EXPECT_NE(res->out.find("fake companion note\n"), std::string::npos)
        << "its error output is passed on too";
    auto ran = lines();
    ASSERT_EQ(ran.size(), 1u) << c.args[0];
    EXPECT_TRUE(ran[0].starts_with("start ") && ran[0].ends_with(std::string(" ") + c.ran)) << ran[0];
    EXPECT_NE(zt::http(port(), {.target = "/api/info"}).status, 200) << "nothing listened";
  }
}

TEST_F(Companion, ABuildWithoutTheCompanionSaysSo) {
  settings("");
  auto res = platform::run({PLAIN_PROGRAM, "/remove-mobile-service"},
                           {.timeout = 60s,
                            .env = {"TESSARY_APPDATA=" + (root() / "appdata").string(),
                                    "TESSARY_PORT_OFFSET=" + std::to_string(offset_)}});
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->exitCode, 1);
  EXPECT_TRUE(res->out.starts_with("error: Bitwell Mobile isn't built into this copy:")) << res->out;
  EXPECT_FALSE(fs::exists(mobileDir())) << "nothing is written out";

  settings(R"(,"mobile":"on")");
  auto bw = start(PLAIN_PROGRAM);
  EXPECT_FALSE(card()["available"].asBool());
  EXPECT_FALSE(fs::exists(mobileDir())) << "the start at program start does nothing";
}

}  // namespace
}  // namespace tessary::masterkey
