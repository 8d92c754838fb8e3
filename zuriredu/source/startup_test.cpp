/*
 * Checks three parts of the start without running the program: reading the "background" word, the
 * places where the setup program is looked for, and what a save does with a settings file that
 * doesn't decode. The last two change process-wide state, an environment variable and the local
 * folder, and put it back at their end.
 */
#include "zuriredu/source/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "zuriredu/source/appstate.h"
#include "zuriredu/source/moved.h"
#include "zuriredu/source/settings.h"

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
  // The order counts: the folder of the running program comes before the install folder.
  std::vector<std::filesystem::path> want = {self / "TessarySetup", "/opt/tessary/TessarySetup"};
  EXPECT_EQ(setupCandidates(), want);
  ::unsetenv("TESSARY_INSTALL_DIR");
  EXPECT_EQ(setupCandidates().size(), 1u);
}

TEST(Startup, SettingsThatDontDecodeWholeAreKeptAsideBeforeASave) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("zuriredu-settings-" + std::to_string(::getpid()));
  setLocalDir(dir.string());
  // The flag says whether a copy must be set aside. The second text is a JSON object, but its
  // dataDir is a number, and that is enough for it to be kept.
  const std::pair<const char*, bool> cases[] = {
      {R"({"dataDir":"/old","remote":true})", false},
      {R"({"dataDir":5,"remote":true})", true},
      {"not json", true},
  };
  for (const auto& [text, kept] : cases) {
    // A fresh folder for each case, or a copy set aside by the one before would be counted again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "settings.json") << text;
    ASSERT_TRUE(saveSettings({.dataDir = "/new"})) << text;
    size_t bad = 0;
    for (const auto& e : fs::directory_iterator(dir))
      bad += e.path().filename().string().starts_with("settings.json.bad-");
    EXPECT_EQ(bad, kept ? 1u : 0u) << text;
    EXPECT_EQ(loadSettings().dataDir, "/new") << text;
  }
  fs::remove_all(dir);
  setLocalDir("");
}

}  // namespace
}  // namespace tessary::zuriredu
