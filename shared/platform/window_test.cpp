/*
 * Checks which program is started for a page and with which arguments. Scripts named like the real
 * browsers append their call to a log, and the test compares that line with the expected one. Each
 * case has its own folder, log and PATH, so calls from one case can't show up in another.
 */
#include "shared/platform/window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Stand-in browsers on an otherwise empty PATH that write down how they were called.
void fakeProgram(const std::filesystem::path& bin, const std::string& name,
                 const std::filesystem::path& log) {
  auto path = bin / name;
  // $* joins the arguments with blanks into one log line, and ">>" keeps earlier calls, so a
  // second start would add a line.
  std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log.string() << "'\n";
  ::chmod(path.c_str(), 0700);
}

struct WindowCase {
  const char* what;
  bool chromium;
  Status (*open)(const std::string&);
  std::string want;
};

TEST(Window, OpensTheRightProgram) {
  const std::string url = "http://127.0.0.1:8080/?a=1&b=2";
  const WindowCase cases[] = {
      {"app window with chromium", true, openAppWindow, "chromium --app=" + url + "\n"},
      {"app window without chromium", false, openAppWindow, "xdg-open " + url + "\n"},
      {"browser", true, openBrowser, "xdg-open " + url + "\n"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto log = tmp / "log";
    std::filesystem::create_directory(tmp / "bin");
    fakeProgram(tmp / "bin", "xdg-open", log);
    if (c.chromium) fakeProgram(tmp / "bin", "chromium", log);
    ScopedEnv env;
    env.set("PATH", (tmp / "bin").string());

    // Tests and headless runs set WD_NO_WINDOW: nothing is opened.
    env.set("WD_NO_WINDOW", "1");
    ASSERT_TRUE(c.open(url)) << c.what;

    env.set("WD_NO_WINDOW", std::nullopt);
    auto st = c.open(url);
    ASSERT_TRUE(st) << c.what << ": " << st.error().message();
    // The program is started without waiting for it to end, so its log line can appear after open
    // has returned.
    EXPECT_EQ(testing::awaitLine(log), c.want) << c.what;
  }
}

TEST(Window, OnlyWebAddressesAreOpened) {
  for (const char* bad : {"file:///etc/passwd", "--help", "/tmp/x.html", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(openAppWindow(bad)) << bad;
    EXPECT_FALSE(openBrowser(bad)) << bad;
  }
}

}  // namespace
}  // namespace tessary::platform
