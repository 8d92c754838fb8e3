#include "zuriredu/source/startup.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "zuriredu/source/moved.h"

namespace tessary::zuriredu {
namespace {

TEST(Startup, BackgroundWord) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"prog", "background"}, true},   {{"prog", "-background"}, true},
      {{"prog", "--background"}, true}, {{"prog", "x", "---background"}, true},
      {{"prog", "/background"}, false}, {{"prog", "backgrounds"}, false},
      {{"background"}, false},  // the program's own name doesn't count
      {{"prog", "-quiet"}, false},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(backgroundWord(args), want) << args.back();
}

TEST(Startup, SetupProgramOnlyBesideUsOrInTheInstallFolder) {
  ::setenv("TESSARY_INSTALL_DIR", "/opt/tessary", 1);
  auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::vector<std::filesystem::path> want = {self / "TessarySetup", "/opt/tessary/TessarySetup"};
  EXPECT_EQ(setupCandidates(), want);
  ::unsetenv("TESSARY_INSTALL_DIR");
  EXPECT_EQ(setupCandidates().size(), 1u);
}

}  // namespace
}  // namespace tessary::zuriredu
