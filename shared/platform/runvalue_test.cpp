#include "shared/platform/runvalue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shared/platform/autostart.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

const std::string kZipDispatch =
    "Zuriredu is running from inside the .zip file. Unzip the folder first (right-click > Extract All), then "
    "run "
    "TessaryZuriredu.exe from there.";

// The three programs' values: the dispatch and field programs quote the path and match the path
// exactly; the portal's value counts when it contains this program's path.
const RunSpec kDispatch{.name = "TessaryZuriredu",
                        .oldName = "VezodevUzizavud",
                        .arg = "--background",
                        .zipRefusal = kZipDispatch};
const RunSpec kField{.name = "TessaryRovarin", .arg = "--background", .zipRefusal = "field zip"};
const RunSpec kPortal{
    .name = "TessaryCustomerPortal", .arg = "-quiet", .enabledByContains = true, .zipRefusal = "portal zip"};

TEST(RunValue, ProgramInsideTheValue) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("/opt/My Tools/TessaryZuriredu" --background)", "/opt/My Tools/TessaryZuriredu"},
      {R"(  "/opt/x"  )", "/opt/x"},
      {R"(C:\Tools\TessaryZuriredu.exe --background)", R"(C:\Tools\TessaryZuriredu.exe)"},
      {R"(C:\Tools\TessaryZuriredu.EXE -quiet)", R"(C:\Tools\TessaryZuriredu.EXE)"},
      {"/opt/My Tools/TessaryZuriredu --background", "/opt/My Tools/TessaryZuriredu"},
      {"/opt/tools/TessaryZuriredu", "/opt/tools/TessaryZuriredu"},
      {R"("/opt/unclosed --background)", R"("/opt/unclosed)"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(valueExe(text), want) << text;
}

TEST(RunValue, ZipFolders) {
  const std::pair<std::string, bool> cases[] = {
      {R"(C:\Users\a\AppData\Local\Temp\Temp1_zuriredu.zip\TessaryZuriredu.exe)", true},
      {"/tmp/Temp12_zuriredu.zip/TessaryZuriredu", true},
      {"/home/a/Downloads/zuriredu.ZIP/TessaryZuriredu", true},
      {R"(C:\Users\a\AppData\Local\Temp\7zO1234\TessaryZuriredu.exe)", true},
      {"/tmp/temp3_x/TessaryZuriredu", true},
      {"/tmp/temp_x/TessaryZuriredu", false},  // no digits
      {"/tmp/temp3x/TessaryZuriredu", false},  // no "_"
      {"/opt/tessary/Temp1_notes", false},     // the last part, not a folder
      {"/opt/tessary/zuriredu.zipper/TessaryZuriredu", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(runningFromZip(path), want) << path;
}

struct Fixture {
  TempDir tmp;
  ScopedEnv env;
  Fixture() { env.set("XDG_CONFIG_HOME", tmp.path().string()); }
  void runningAs(const std::string& exe) { env.set("TESSARY_EXE_PATH", exe); }
};

TEST(RunValue, WhenAValueCountsAsOn) {
  struct Case {
    const RunSpec* spec;
    std::string value;
    std::string exe;
    bool on;
  };
  const Case cases[] = {
      {&kDispatch, R"("/opt/tessary/TessaryZuriredu" --background)", "/opt/tessary/TessaryZuriredu", true},
      // Written by hand, without quotes and in other letter case.
      {&kDispatch, "/OPT/Tessary/TessaryZuriredu --background", "/opt/tessary/TessaryZuriredu", true},
      {&kDispatch, R"(C:\Tools\TessaryZuriredu.exe --background)", R"(c:\tools\tessaryzuriredu.exe)", true},
      {&kDispatch, R"("/opt/tessary/./bin//TessaryZuriredu" --background)",
       "/opt/tessary/bin/TessaryZuriredu", true},
      {&kDispatch, R"("/opt/other/TessaryZuriredu" --background)", "/opt/tessary/TessaryZuriredu", false},
      {&kField, R"("/opt/f/TessaryRovarin" --background)", "/opt/f/TessaryRovarin", true},
      {&kField, R"("/opt/g/TessaryRovarin" --background)", "/opt/f/TessaryRovarin", false},
      {&kPortal, R"("/opt/p/TessaryCustomerPortal" -quiet)", "/opt/p/TessaryCustomerPortal", true},
      {&kPortal, R"(/opt/P/TessaryCustomerPortal -quiet)", "/opt/p/TessaryCustomerPortal", true},
      {&kPortal, R"("/opt/q/TessaryCustomerPortal" -quiet)", "/opt/p/TessaryCustomerPortal", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.runningAs(c.exe);
    ASSERT_TRUE(writeRunValue(c.spec->name, c.value));
    EXPECT_EQ(autostartEnabled(*c.spec), c.on) << c.value;
  }
}

TEST(RunValue, OnWritesTheQuotedValueAndTheStartLine) {
  for (const RunSpec* spec : {&kDispatch, &kField, &kPortal}) {
    Fixture f;
    f.runningAs("/opt/My Apps/" + spec->name);
    ASSERT_TRUE(setAutostart(*spec, true)) << spec->name;
    EXPECT_EQ(readRunValue(spec->name), "\"/opt/My Apps/" + spec->name + "\" " + spec->arg);
    std::ifstream entry(f.tmp / "autostart" / (spec->name + ".desktop"));
    std::string text(std::istreambuf_iterator<char>(entry), {});
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/" + spec->name + "\" " + spec->arg + "\n"), std::string::npos)
        << text;
    EXPECT_TRUE(autostartEnabled(*spec));
    ASSERT_TRUE(setAutostart(*spec, false));
    EXPECT_FALSE(readRunValue(spec->name));
    EXPECT_TRUE(setAutostart(*spec, false)) << "off when already off";
  }
}

TEST(RunValue, ACopyFromAZipFolderIsRefusedAndWritesNothing) {
  for (const RunSpec* spec : {&kDispatch, &kField, &kPortal}) {
    Fixture f;
    f.runningAs("/tmp/Temp1_zuriredu.zip/" + spec->name);
    auto st = setAutostart(*spec, true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), spec->zipRefusal);
    EXPECT_FALSE(std::filesystem::exists(f.tmp / "autostart"));
  }
}

TEST(RunValue, AValueForAnotherFolderFollowsThisCopy) {
  Fixture f;
  ASSERT_TRUE(writeRunValue("TessaryZuriredu", R"("/opt/old/TessaryZuriredu" --background)"));
  // From inside a zip folder nothing is rewritten.
  f.runningAs("/tmp/Temp2_z.zip/TessaryZuriredu");
  refreshAutostart(kDispatch);
  EXPECT_EQ(readRunValue("TessaryZuriredu"), R"("/opt/old/TessaryZuriredu" --background)");
  f.runningAs("/opt/new/TessaryZuriredu");
  refreshAutostart(kDispatch);
  EXPECT_EQ(readRunValue("TessaryZuriredu"), R"("/opt/new/TessaryZuriredu" --background)");
  // Without a value there is nothing to follow.
  ASSERT_TRUE(setAutostart(kDispatch, false));
  refreshAutostart(kDispatch);
  EXPECT_FALSE(readRunValue("TessaryZuriredu"));
}

TEST(RunValue, TheEarlierProgramsValueIsTakenOver) {
  Fixture f;
  f.runningAs("/opt/new/TessaryZuriredu");
  ASSERT_TRUE(setAutostart("VezodevUzizavud", {"/opt/old/VezodevUzizavud", "--background"}, true));
  ASSERT_TRUE(writeRunValue("TessaryZuriredu", R"("/opt/old/TessaryZuriredu" --background)"));
  takeOverOldAutostart(kDispatch);
  EXPECT_FALSE(std::filesystem::exists(f.tmp / "autostart" / "VezodevUzizavud.desktop"));
  EXPECT_EQ(readRunValue("TessaryZuriredu"), R"("/opt/new/TessaryZuriredu" --background)");
  // Once: without the old value nothing changes any more.
  ASSERT_TRUE(writeRunValue("TessaryZuriredu", R"("/opt/other/TessaryZuriredu" --background)"));
  takeOverOldAutostart(kDispatch);
  EXPECT_EQ(readRunValue("TessaryZuriredu"), R"("/opt/other/TessaryZuriredu" --background)");
}

}  // namespace
}  // namespace tessary::platform
