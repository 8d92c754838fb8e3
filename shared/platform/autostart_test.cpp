#include "shared/platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(Autostart, ExecLineQuoting) {
  struct Case {
    std::vector<std::string> argv;
    std::string want;
  };
  const Case cases[] = {
      {{"/opt/tessary/field", "--tray"}, "/opt/tessary/field --tray"},
      {{"/opt/My Apps/field"}, R"("/opt/My Apps/field")"},
      {{"/bin/x", ""}, R"(/bin/x "")"},
      {{"/bin/x", "100%"}, "/bin/x 100%%"},
      // Inside quotes '"', '`', '$' and '\' are escaped, and the file's own escaping doubles the backslashes.
      {{"/bin/x", R"(say "hi")"}, R"(/bin/x "say \\"hi\\"")"},
      {{"/bin/x", "$HOME"}, R"(/bin/x "\\$HOME")"},
      {{"/bin/x", R"(C:\dir)"}, R"(/bin/x "C:\\\\dir")"},
      {{"/bin/x", "a;b", "it's"}, R"(/bin/x "a;b" "it's")"},
  };
  for (const auto& c : cases) {
    auto got = desktopExec(c.argv);
    ASSERT_TRUE(got) << c.want;
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_FALSE(desktopExec({"/bin/x", "two\nlines"}));
  EXPECT_FALSE(desktopExec({}));
}

TEST(Autostart, FolderFollowsTheEnvironment) {
  ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", "/x/config");
  env.set("TESSARY_APPDATA", "/t/appdata");
  EXPECT_EQ(*autostartDir(), "/x/config/autostart");
  env.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(*autostartDir(), "/t/autostart");
  env.set("TESSARY_APPDATA", std::nullopt);
  EXPECT_EQ(*autostartDir(), "/home/u/.config/autostart");
}

TEST(Autostart, OnAndOff) {
  TempDir tmp;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", tmp.path().string());
  auto entry = tmp / "autostart" / "tessary-field.desktop";

  EXPECT_FALSE(*autostartEnabled("tessary-field"));
  ASSERT_TRUE(setAutostart("tessary-field", {"/opt/tessary/field", "--tray"}, true));
  EXPECT_TRUE(*autostartEnabled("tessary-field"));
  std::ifstream f(entry);
  std::string text(std::istreambuf_iterator<char>(f), {});
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=/opt/tessary/field --tray\n"), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(::stat(entry.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // An entry the desktop's own settings switched off counts as off.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(*autostartEnabled("tessary-field"));

  ASSERT_TRUE(setAutostart("tessary-field", {}, false));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(setAutostart("tessary-field", {}, false)) << "turning off twice is fine";

  for (const char* bad : {"", "../x", "a/b", ".hidden", "a b"}) {
    EXPECT_FALSE(setAutostart(bad, {"/bin/true"}, true)) << bad;
  }
}

}  // namespace
}  // namespace tessary::platform
