#include "shared/deskframe/datafolder.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace tessary::deskframe {
namespace {

// The first place naming a folder wins, each with its words; the default is taken whatever it
// gives, and a place after the one chosen is never asked.
TEST(DataFolder, ChoiceTakesTheFirstPlaceNamingAFolder) {
  int asked = 0;
  auto place = [&asked](std::string dir) {
    return [&asked, dir] {
      ++asked;
      return dir;
    };
  };
  const struct {
    std::vector<std::string> dirs;
    std::string dir, why;
    int asked;
  } cases[] = {
      {{"/set", "/shop", "/own"}, "/set", "w0", 1},
      {{"", "/shop", "/own"}, "/shop", "w1", 2},
      {{"", "", "/own"}, "/own", "w2", 3},
      {{"", "", ""}, "", "w2", 3},
  };
  for (const auto& c : cases) {
    asked = 0;
    std::vector<FolderOption> options;
    for (std::size_t i = 0; i < c.dirs.size(); ++i) options.push_back({place(c.dirs[i]), "w" + std::to_string(i)});
    FolderChoice got = chooseDataFolder(options);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.why, c.why);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(DataFolder, SetFolderIsBlankOnlyForAsciiWhiteSpace) {
  EXPECT_EQ(setFolder(""), "");
  EXPECT_EQ(setFolder(" \t\r\n"), "");
  EXPECT_EQ(setFolder(" S:\\Keying "), " S:\\Keying ");  // kept as typed
  EXPECT_EQ(setFolder("\u00a0"), "\u00a0");
}

TEST(DataFolder, ReachableIsAnExistingFolder) {
  testing::TempDir tmp;
  EXPECT_TRUE(folderReachable(tmp.path().string()));
  EXPECT_FALSE(folderReachable((tmp.path() / "missing").string()));
  EXPECT_FALSE(folderReachable(""));
}

}  // namespace
}  // namespace tessary::deskframe
