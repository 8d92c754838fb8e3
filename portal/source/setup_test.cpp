/*
 * Checks how the public address is found, chosen and written to public.json, and what the setup
 * routes answer when a setting can't be saved. The fixture gives each test a folder of its own and
 * points the portal there through environment variables and a settings file, with a shell script
 * in the place of tailscale. The tests call the portal's functions and then look at what is left
 * on disk: public.json, the settings and the script's record of its calls.
 */
#include "portal/source/setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "portal/source/appstate.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/disk.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/inprocess.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

// A folder with a data folder, the portal's settings pointing at it, and a stand-in tailscale on
// PATH that prints a funnel status and records its arguments.
class Funnel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs going on at once out of each other's folders.
    root_ = fs::temp_directory_path() / ("portal-funnel-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/zuriredu/portal");
    fs::create_directories(root_ / "appdata/TessaryCustomerPortal");
    fs::create_directories(root_ / "bin");
    ::setenv("TESSARY_APPDATA", (root_ / "appdata").c_str(), 1);
    ::setenv("TESSARY_CONFIG_DIR", (root_ / "config").c_str(), 1);
    ::unsetenv("TESSARY_PORT_OFFSET");
    // getenv gives null for an unset variable, which a std::string can't be made from. The old
    // value is needed again in TearDown.
    oldPath_ = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    settings("");
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(root_);
  }
  void settings(const std::string& publicUrl) {
    // The whole file is written anew, so a call without an address also takes away the one set
    // before.
    std::ofstream(root_ / "appdata/TessaryCustomerPortal/settings.json")
        << R"({"dataDir":")" << (root_ / "data").string() << R"(")"
        << (publicUrl.empty() ? "" : R"(,"publicUrl":")" + publicUrl + "\"") << "}";
  }
  void tailscale(const std::string& statusJSON) {
    std::ofstream(root_ / "status.json") << statusJSON;
    // The script notes its arguments on each run and prints the status when the second one is
    // "status". A call such as "funnel --https=8443 off" is thus noted and prints nothing.
    std::ofstream(root_ / "bin/tailscale")
        << "#!/bin/sh\necho \"$*\" >> '" << (root_ / "calls").string()
        << "'\nif [ \"$2\" = status ]; then cat '" << (root_ / "status.json").string() << "'; fi\n";
    ::chmod((root_ / "bin/tailscale").c_str(), 0755);
  }
  std::string publicFile() { return readFile(root_ / "data/zuriredu/portal/public.json"); }

  fs::path root_;
  std::string oldPath_;
};

// Port 8443 leads to the portal, once withPort has put its port in; 443 leads to another program
// on 3000, and 10000 is switched off.
const char* kTwoFunnels = R"({
  "AllowFunnel": {"shop-pc.tail1234.ts.net:8443": true, "shop-pc.tail1234.ts.net:443": true,
                  "shop-pc.tail1234.ts.net:10000": false},
  "Web": {
    "shop-pc.tail1234.ts.net:8443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:{port}/"}}},
    "shop-pc.tail1234.ts.net:443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:3000"}}}}})";

TEST_F(Funnel, OurFunnelIsPublishedOthersListed) {
  tailscale(tessary::testing::withPort(kTwoFunnels, kPublicPort));
  funnelCheck();
  auto pub = portalfolder::readPublic((root_ / "data").string());
  EXPECT_EQ(pub.url, "https://shop-pc.tail1234.ts.net:8443/");
  EXPECT_EQ(pub.version, "1.31");

  // With an address of the shop's own, that one is published and only our funnel is turned off.
  settings("https://portal.example.com/");
  funnelCheck();
  EXPECT_EQ(portalfolder::readPublic((root_ / "data").string()).url, "https://portal.example.com/");
  std::string calls = readFile(root_ / "calls");
  // Both directions count: 8443 must have been turned off, while 443, which serves port 3000, must
  // be left running.
  EXPECT_NE(calls.find("funnel --https=8443 off"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("funnel --https=443 off"), std::string::npos) << calls;
}

TEST_F(Funnel, NoTailscaleClearsTheAddress) {
  tailscale(tessary::testing::withPort(kTwoFunnels, kPublicPort));
  funnelCheck();
  // PATH is cut down to the bin folder as well, since a tailscale installed on the test machine
  // could otherwise be found and asked.
  fs::remove(root_ / "bin/tailscale");
  ::setenv("PATH", (root_ / "bin").c_str(), 1);
  funnelCheck();
  EXPECT_EQ(portalfolder::readPublic((root_ / "data").string()).url, "");
}

// public.json is rewritten when its stamp is over an hour old, not before.
TEST_F(Funnel, RepublishAfterAnHour) {
  FakeClock clock(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1));
  ScopedClock scoped(clock);
  std::string dir = (root_ / "data").string();
  publishAddress(dir, "https://a/");
  std::string first = publicFile();
  EXPECT_NE(first.find("2026-06-01T00:00:00.000Z"), std::string::npos);
  clock.advance(std::chrono::minutes(59));
  publishAddress(dir, "https://a/");
  EXPECT_EQ(publicFile(), first);
  // 59 and 2 minutes make 61, past the hour, so the stamp moves from 00:00 to 01:01 though the url
  // is the same.
  clock.advance(std::chrono::minutes(2));
  publishAddress(dir, "https://a/");
  EXPECT_NE(publicFile().find("2026-06-01T01:01:00.000Z"), std::string::npos);
  // A changed address is written at once.
  clock.advance(std::chrono::seconds(1));
  publishAddress(dir, "https://b/");
  EXPECT_NE(publicFile().find("https://b/"), std::string::npos);
}

// A setting this PC can't write (a full disk) is the computer's failure: 500 with the reason,
// never a success, and the settings file as it was.
TEST_F(Funnel, ASettingThatCantBeSavedIsTheComputersFailure) {
  tailscale(R"({"AllowFunnel": {}})");
  auto handler = setupHandler([] {});
  const std::string before = readFile(root_ / "appdata/TessaryCustomerPortal/settings.json");
  struct Case {
    const char *target, *body;
  } cases[] = {
      {"/setup/publicurl", R"({"url":"https://portal.example.com"})"},
      {"/setup/datadir", R"({"dir":""})"},
  };
  for (const auto& c : cases) {
    store::setDiskSpaceForTest(0);
    auto rec = tessary::testing::callInProcess(handler, "POST", c.target, c.body, [](web::Request& r) {
      // The call is made to look like the setup page's own on this PC, so that it gets past the
      // guard and the 500 can come from the save.
      r.peer = web::IPAddr::parse("127.0.0.1");
      r.host = "127.0.0.1:" + std::to_string(setupPort());
      r.headers.set("X-WCP", "1");
    });
    store::setDiskSpaceForTest(-1);
    EXPECT_EQ(rec.status(), 500) << c.target << ": " << rec.body();
    EXPECT_NE(rec.body().find("Could not save the setting"), std::string::npos) << rec.body();
    EXPECT_EQ(readFile(root_ / "appdata/TessaryCustomerPortal/settings.json"), before) << c.target;
  }
}

}  // namespace
}  // namespace tessary::portal
