#include "shared/platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using std::nullopt;
using testing::ScopedEnv;
using testing::TempDir;

struct AppDataCase {
  std::optional<std::string> appdata, xdg;
  std::string want;
};

TEST(Folders, AppDataFollowsTheEnvironment) {
  const AppDataCase cases[] = {
      {"/srv/app", "/x/config", "/srv/app"},
      {"", "/x/config", "/x/config"},
      {nullopt, "/x/config", "/x/config"},
      {nullopt, "relative/config", "/home/u/.config"},  // relative XDG values are ignored
      {nullopt, nullopt, "/home/u/.config"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("HOME", "/home/u");
    env.set("TESSARY_APPDATA", c.appdata);
    env.set("XDG_CONFIG_HOME", c.xdg);
    auto dir = appDataDir();
    ASSERT_TRUE(dir) << dir.error().message();
    EXPECT_EQ(*dir, c.want) << c.appdata.value_or("-") << " " << c.xdg.value_or("-");
  }
}

TEST(Folders, ProgramDataFollowsTheEnvironment) {
  ScopedEnv env;
  env.set("TESSARY_PROGRAMDATA", nullopt);
  EXPECT_EQ(programDataDir(), "/var/lib/tessary");
  env.set("TESSARY_PROGRAMDATA", "/tmp/pd");
  EXPECT_EQ(programDataDir(), "/tmp/pd");
}

TEST(Folders, ProgramDirIsCreatedOwnerOnly) {
  TempDir tmp;
  ScopedEnv env;
  env.set("TESSARY_APPDATA", (tmp / "missing" / "appdata").string());
  auto dir = programDir("Field");
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, tmp / "missing" / "appdata" / "Field");
  for (const auto& p : {*dir, tmp / "missing"}) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  // A second call finds the folder as it is.
  EXPECT_TRUE(programDir("Field"));

  for (const char* bad : {"", ".", "..", "a/b", "/abs"}) {
    EXPECT_FALSE(programDir(bad)) << bad;
  }
}

}  // namespace
}  // namespace tessary::platform
