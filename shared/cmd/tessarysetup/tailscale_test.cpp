/*
 * Tests the Tailscale functions against shell scripts that take the place of tailscale and winget.
 * The fixture puts its own folder first on PATH; each script notes its arguments in a file, and
 * the tailscale one answers from files a test writes with put. The tests cover reading the status,
 * the sign-in link and how long it is remembered, the answers when no link comes, and installing
 * through winget.
 */
#include "shared/cmd/tessarysetup/tailscale.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shared/core/clock.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;

// Fake tailscale and winget on PATH: they record their arguments and answer from files.
class FakeCLI : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/setuptsXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    // The old PATH is kept for TearDown. The new one holds just the fixture's folder and the two
    // system folders, so programs installed elsewhere on the computer's PATH aren't picked up.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("ProgramFiles");
    ::setenv("WD_NO_WINDOW", "1", 1);
    // The remembered link is global to the process, so one left by an earlier test would show up
    // in this one's state.
    forgetLoginForTests();
    // An empty pause lets the twenty checks after winget pass at once instead of taking a second
    // each.
    setPauseForTests([](std::chrono::milliseconds) {});
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Arguments are appended, one line for each call, so a test can check every call made so far.
  // Writing a script again replaces its body but keeps the argument file.
  void script(const std::string& name, const std::string& body) {
    auto p = bin_ / name;
    std::ofstream(p) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / (name + ".args")).string() << "'\n" << body;
    fs::permissions(p, fs::perms::owner_all);
  }
  void tailscale() {
    std::string d = dir_.string();
    // Missing files are harmless: status then prints nothing and exits with 0, and up prints
    // nothing, which is the case of no link.
    script("tailscale",
           "case \"$1\" in\n"
           "status) cat '" +
               d + "/status.json' 2>/dev/null; exit $(cat '" + d +
               "/status.rc' 2>/dev/null || echo 0);;\n"
               "up) cat '" +
               d + "/up.out' 2>/dev/null; cat '" + d +
               "/up.err' >&2 2>/dev/null;;\n"
               "esac\n");
  }
  void put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string args(const std::string& name) {
    std::ifstream in(dir_ / (name + ".args"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_, bin_;
  std::string oldPath_;
};

TEST_F(FakeCLI, StateFromStatusJSON) {
  // No script exists yet, so this checks the answer for a computer without Tailscale.
  EXPECT_FALSE(tailscaleState().here);
  tailscale();
  struct Case {
    const char* what;
    std::string status;
    int rc;
    bool running;
    std::string state, name, ip, link, error;
  } cases[] = {
      {"dns name",
       R"({"BackendState":"Running","AuthURL":"https://x","Self":{"HostName":"srv","DNSName":"srv.tail.ts.net.","TailscaleIPs":["fd7a::1","100.64.0.7"]}})",
       0, true, "Running", "srv.tail.ts.net", "100.64.0.7", "", ""},
      {"host name",
       R"({"BackendState":"NeedsLogin","AuthURL":"https://login/a","Self":{"HostName":"srv","DNSName":"","TailscaleIPs":["fd7a::1"]}})",
       0, false, "NeedsLogin", "srv", "", "https://login/a", ""},
      {"no output", "", 1, false, "NotRunning", "", "", "", ""},
      {"junk", "oops", 1, false, "", "", "", "", "Tailscale's answer couldn't be read"},
  };
  // The cases share one script and differ only in its files. The last two both exit with 1: empty
  // output means not running, while unreadable output is an error.
  for (const auto& c : cases) {
    put("status.json", c.status);
    put("status.rc", std::to_string(c.rc));
    TsState s = tailscaleState();
    EXPECT_TRUE(s.here) << c.what;
    EXPECT_EQ(s.running, c.running) << c.what;
    EXPECT_EQ(s.state, c.state) << c.what;
    EXPECT_EQ(s.name, c.name) << c.what;
    EXPECT_EQ(s.ip, c.ip) << c.what;
    EXPECT_EQ(s.loginUrl, c.link) << c.what;
    EXPECT_EQ(s.error, c.error) << c.what;
  }
  // "status --json" and its newline are 14 characters, so this compares just the first of the
  // recorded calls.
  EXPECT_EQ(args("tailscale").substr(0, 14), "status --json\n");
}

TEST_F(FakeCLI, LoginFindsTheFirstLinkOnEitherStreamAndRemembersIt) {
  tailscale();
  // The status has no AuthURL, so the link seen further down can only be the remembered one.
  put("status.json", R"({"BackendState":"NeedsLogin"})");
  put("up.out", "starting\n");
  put("up.err",
      "To authenticate, visit:\n\n\thttps://login.tailscale.com/a/first "
      "now\nhttps://login.tailscale.com/a/second\n");
  // The link's age is measured with this clock, so the test can move through the ten minutes
  // without waiting.
  FakeClock clock(TimePoint(std::chrono::hours(1000)));
  ScopedClock scoped(clock);
  auto link = startTailscaleLogin();
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(*link, "https://login.tailscale.com/a/first");
  EXPECT_NE(args("tailscale").find("up --timeout=0s --unattended\n"), std::string::npos);
  // Nine minutes is within the limit; the two more below make eleven, which is past it.
  clock.advance(std::chrono::minutes(9));
  EXPECT_EQ(tailscaleState().loginUrl, "https://login.tailscale.com/a/first");
  clock.advance(std::chrono::minutes(2));
  EXPECT_EQ(tailscaleState().loginUrl, "");
}

TEST_F(FakeCLI, LoginWhenConnectedOrMissing) {
  auto missing = startTailscaleLogin();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Tailscale isn't installed on this computer");
  tailscale();
  // There is no up.out or up.err here, so the child ends without a link and the status alone
  // decides: Running gives an empty link, Stopped the error.
  put("status.json", R"({"BackendState":"Running"})");
  auto link = startTailscaleLogin();
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(*link, "");
  put("status.json", R"({"BackendState":"Stopped"})");
  auto none = startTailscaleLogin();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "Tailscale didn't give a sign-in address - open Tailscale from the Start menu and sign in there");
}

TEST_F(FakeCLI, InstallThroughWinget) {
  auto noWinget = installTailscale();
  ASSERT_FALSE(noWinget);
  EXPECT_NE(noWinget.error().message().find("(winget) isn't on this computer"), std::string::npos);

  // This winget reports success but installs nothing, so all the checks fail and the message
  // carries the reason and winget's output.
  script("winget", "echo Successfully installed\n");
  auto absent = installTailscale();
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(),
            "Tailscale couldn't be installed (it isn't there afterwards) Successfully installed");
  EXPECT_EQ(args("winget"),
            "install -e --id Tailscale.Tailscale --silent --scope machine --accept-package-agreements "
            "--accept-source-agreements --disable-interactivity\n");

  // Now the fake winget writes a tailscale script into the folder on PATH, which is what the check
  // after the run looks for.
  std::string ts = (bin_ / "tailscale").string();
  script("winget", "printf '#!/bin/sh\\n' > '" + ts + "'; chmod +x '" + ts + "'\n");
  EXPECT_TRUE(installTailscale());
  EXPECT_TRUE(tailscaleHere());
}

}  // namespace
}  // namespace tessary::setup
