/*
 * Tests the program files, the install record and the running of programs against real files and
 * processes in a temporary folder. The fixture points the install folder there and can make chosen
 * renames fail, which stands for a file in use. Its counter of renames runs on through a test, so
 * a test that sets up failures twice has to reset it in between. Tests that replace files must
 * first put the working rename function back, since the fixture begins with an empty one.
 */
#include "shared/cmd/tessarysetup/programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <signal.h>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/platform/process.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

// The default mode lets the owner run the file, which the scripts need. The stream is a temporary
// and closes at the end of its statement, so the text is complete before the mode changes.
void writeText(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_all) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified. Once sorted, a program comes right before its own .old- copy,
  // and names with a capital come before lower-case ones.
  std::sort(out.begin(), out.end());
  return out;
}

bool isOldName(const std::string& name, const std::string& base) {
  std::string prefix = base + ".old-";
  // Exactly 14 characters must follow the prefix, and all of them must be digits.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 14) return false;
  return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), ::isdigit);
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override { env.set("TESSARY_INSTALL_DIR", (tmp / "install").string()); }
  void TearDown() override { setRenameForTest(prev); }
  // The first n renames fail as when the file is in use.
  void failRenames(std::set<int> which) {
    // The set holds call numbers counted from 1, not a number of failures. With {1, 3} the rename
    // over the file fails, moving it aside works, the second try fails and the fourth call, which
    // restores the old file, works.
    prev = setRenameForTest([this, which](const std::string& from, const std::string& to) {
      if (which.count(++calls) != 0) {
        errno = EBUSY;
        return -1;
      }
      return ::rename(from.c_str(), to.c_str());
    });
  }
  TempDir tmp;
  ScopedEnv env;
  // Saves the working function and leaves an empty one in its place. The install record doesn't go
  // through this seam, so its test runs without putting the function back.
  RenameFn prev = setRenameForTest(nullptr);
  int calls = 0;
};

TEST_F(Programs, ReplaceFileMovesABusyFileAsideUntilItsProgramEnds) {
  setRenameForTest(prev);
  fs::path dest = tmp / "TessaryRovarin";
  // A real program is copied in, because the test needs a process whose executable is this very
  // file.
  ASSERT_TRUE(replaceFile(dest.string(), readFile("/bin/sleep")));
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, fs::perms(0755));
  auto pid = platform::start({dest.string(), "30"});
  ASSERT_TRUE(pid);
  // Until the child has become the new program its exe link shows another file, and cleanOld would
  // take the moved file for unused. The wait is 200 times 10 ms, or 2 seconds.
  for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe") != dest; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  failRenames({1});  // the rename over the running program fails, as it does on Windows
  ASSERT_TRUE(replaceFile(dest.string(), "v2"));
  EXPECT_EQ(readFile(dest), "v2");
  auto left = names(tmp.path());
  ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
  EXPECT_TRUE(isOldName(left[1], "TessaryRovarin")) << left[1];
  // Replacing a different file cleans the same folder. The old copy is still running and stays,
  // which makes three: the new program, its old copy and tessarydb.
  ASSERT_TRUE(replaceFile((tmp / "tessarydb").string(), "db"));
  EXPECT_EQ(names(tmp.path()).size(), 3u) << "still running: kept";

  ::kill(*pid, SIGKILL);
  // Signal 0 sends nothing and only asks whether the process still exists.
  for (int i = 0; i < 200 && ::kill(*pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // With the process gone the same kind of call now removes the old copy, leaving two files.
  ASSERT_TRUE(replaceFile((tmp / "tessarydb").string(), "db2"));
  EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"TessaryRovarin", "tessarydb"}));
}

TEST_F(Programs, ReplaceFileThatCantTakeThePlacePutsTheOldFileBack) {
  setRenameForTest(prev);
  fs::path dest = tmp / "TessaryBitwell";
  ASSERT_TRUE(replaceFile(dest.string(), "old"));
  // The fourth rename isn't in the set, so the old file can go back to its name.
  failRenames({1, 3});  // over it, then again after moving it aside
  auto st = replaceFile(dest.string(), "new");
  ASSERT_FALSE(st);
  EXPECT_EQ(readFile(dest), "old");
  // One name in the folder means that neither the .new file nor an .old- copy was left behind.
  EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"TessaryBitwell"}));

  // The counter stands at 4 after the first part; without the reset, calls 1 and 2 would never
  // come up again and the replacement would succeed.
  calls = 0;
  failRenames({1, 2});  // not even moving aside works: the .new file goes, the first error is given
  st = replaceFile(dest.string(), "new");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("TessaryBitwell"), std::string::npos) << st.error().message();
  EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"TessaryBitwell"}));
}

TEST_F(Programs, InstalledRecordRoundTripsAndKeepsAnUnreadableFileAside) {
  fs::create_directories(tmp / "install");
  EXPECT_TRUE(loadInstalled().programs.empty());
  writeText(tmp / "install" / "installed.json", "{not json", fs::perms(0644));
  // A damaged record loads as an empty one, just as a missing one did above, and loading leaves
  // the file where it is.
  EXPECT_TRUE(loadInstalled().programs.empty());

  Installed in;
  in.suite = "2026.3";
  // Given out of order on purpose: the map sorts by key, so the file lists rovarin first. Its
  // empty version must survive as "" and not drop the program.
  in.programs = {{"zuriredu", "1.16"}, {"rovarin", ""}};
  in.office = {"zuriredu"};
  in.at = "2026-12-18T10:00:00Z";
  ASSERT_TRUE(saveInstalled(in));
  fs::path file = tmp / "install" / "installed.json";
  EXPECT_EQ(readFile(file),
            "{\n  \"suite\": \"2026.3\",\n  \"programs\": {\n    \"rovarin\": \"\",\n    \"zuriredu\": \"1.16\"\n  },\n"
            "  \"office\": {\n    \"zuriredu\": true\n  },\n  \"at\": \"2026-12-18T10:00:00Z\"\n}\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
  auto back = loadInstalled();
  EXPECT_EQ(back.suite, "2026.3");
  EXPECT_EQ(back.programs, in.programs);
  EXPECT_EQ(back.office, in.office);
  // The damaged text must still exist, once and unchanged, under the stamped name, because saving
  // moves it aside before it writes.
  int bad = 0;
  for (const auto& n : names(tmp / "install")) {
    if (n.starts_with("installed.json.bad-")) {
      ++bad;
      EXPECT_EQ(readFile(tmp / "install" / n), "{not json");
    }
  }
  EXPECT_EQ(bad, 1);
}

TEST_F(Programs, FindProgramLooksOnlyInTheInstallFolderAndBesideSetup) {
  fs::path self = selfPath();
  // The test puts files beside its own executable, outside the temporary folder, so the name
  // borrows that folder's name to avoid meeting a real file.
  std::string exe = "tessary-find-" + tmp.path().filename().string();
  EXPECT_EQ(findProgram(exe), "");
  // A program in a folder beside the setup program's folder is not taken.
  fs::path sibling = self.parent_path().parent_path() / ("sib-" + exe);
  fs::create_directories(sibling);
  writeText(sibling / exe, "x");
  EXPECT_EQ(findProgram(exe), "");
  fs::remove_all(sibling);

  fs::path beside = self.parent_path() / exe;
  writeText(beside, "x");
  EXPECT_EQ(findProgram(exe), beside.string());
  fs::create_directories(tmp / "install" / exe);  // a folder of that name doesn't count
  EXPECT_EQ(findProgram(exe), beside.string());
  fs::remove(tmp / "install" / exe);
  // The copy beside Setup is still there, so this shows that the install folder comes first.
  writeText(tmp / "install" / exe, "x");
  EXPECT_EQ(findProgram(exe), (tmp / "install" / exe).string());
  fs::remove(beside);
}

TEST_F(Programs, RunProgramGivesTheMessageWithoutItsErrorWord) {
  struct Case {
    std::string script;
    std::string message;
    bool ok;
  };
  // The third case joins both outputs and keeps the inner line break while the outer blanks go.
  // The fourth prints nothing, so the failure's own text becomes the message.
  std::vector<Case> cases = {
      {"echo 'installed and started: Tessary Rovarin'", "installed and started: Tessary Rovarin", true},
      {"echo 'error: the service table is locked'; exit 1", "the service table is locked", false},
      {"echo '  out'; echo 'err' >&2; exit 0", "out\nerr", true},
      {"exit 3", "exit status 3", false},
      {"echo 'error: '; exit 1", "error:", false},  // trimmed first: too short to lose the word
  };
  fs::path prog = tmp / "prog";
  for (const auto& c : cases) {
    writeText(prog, "#!/bin/sh\n" + c.script + "\n");
    auto [message, failure] = runProgram(prog.string(), "-install-service");
    EXPECT_EQ(message, c.message) << c.script;
    EXPECT_EQ(static_cast<bool>(failure), c.ok) << c.script;
  }
  // A flag that hangs is killed at the limit and becomes a failure with its reason.
  auto prevLimit = setProgramTimeLimit(std::chrono::milliseconds(300));
  // exec makes sleep the very process that is killed at 300 ms; otherwise it could live on as a
  // child of the killed shell.
  writeText(prog, "#!/bin/sh\nexec sleep 30\n");
  auto [message, failure] = runProgram(prog.string(), "-install-service");
  // The limit is shared by the whole process, so it goes back before the checks and later tests
  // get the usual one.
  setProgramTimeLimit(prevLimit);
  EXPECT_FALSE(failure);
  EXPECT_NE(message.find("was stopped"), std::string::npos) << message;
}

}  // namespace
}  // namespace tessary::setup
