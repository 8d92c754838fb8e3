/*
 * Runs the service table with real processes: small shell scripts act as the services, and a
 * temporary folder holds the table. The tests drive the manager through create, start and stop,
 * then compare the scripts' own logs, the exit statuses and the journal. As the programs run
 * beside the test, states they reach by themselves are polled for, while stop() waits by itself.
 * The last two tests cover the installer's file copying and its matching of command words.
 */
#include "shared/platform/services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "shared/platform/svcinstall.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

using tessary::testing::readFile;

// Counts line ends, so a line still being written doesn't count yet.
int lineCount(const std::filesystem::path& p) {
  std::string t = readFile(p);
  return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
}

// Polls up to 1500 times with 20 ms between, about 30 seconds, and returns as soon as the
// condition holds.
template <class F>
bool waitUntil(F f) {
  for (int i = 0; i < 1500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The script must be executable, since start() checks that before it forks.
std::string script(const TempDir& tmp, const std::string& name, const std::string& body) {
  auto path = tmp / name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// Points the table at a folder of its own. It has to exist before connect(), which reads the
// variable once and keeps the folder.
struct Table {
  TempDir tmp;
  ScopedEnv env;
  Table() { env.set("TESSARY_SERVICES", (tmp / "services").string()); }
};

TEST(ServiceTable, SupervisorStartsStopsAndRestarts) {
  Table t;
  auto scm = ServiceManager::connect();
  ASSERT_TRUE(scm) << scm.error().message();
  std::string log = (t.tmp / "runs.log").string();

  // A program that keeps running until SIGTERM, then ends cleanly.
  std::string steady = script(t.tmp, "steady.sh",
                              "echo \"$TESSARY_SERVICE $1\" >> \"$2\"\n"
                              "trap 'echo term >> \"$2\"; exit 0' TERM\n"
                              "while :; do sleep 0.1; done\n");
  // The script sees "-service" as $1 and the log's path as $2.
  ASSERT_TRUE(scm->create({.name = "Steady", .display = "Steady", .command = {steady, "-service", log}}));
  ASSERT_TRUE(scm->start("Steady"));
  EXPECT_FALSE(scm->start("Steady")) << "a running service doesn't start twice";
  // The program's id is awaited as well, because the supervisor writes it only after the fork and
  // the script may log its line sooner.
  ASSERT_TRUE(waitUntil([&] { return lineCount(log) == 1 && scm->programPid("Steady"); }));
  EXPECT_EQ(readFile(log), "Steady -service\n") << "the program learns that the table started it";
  // stop() returns after the supervisor has ended, so the state, the log and the exit status can
  // be checked without polling.
  scm->stop("Steady");
  EXPECT_EQ(scm->state("Steady"), ServiceState::Stopped);
  EXPECT_EQ(readFile(log), "Steady -service\nterm\n");
  EXPECT_EQ(scm->lastExit("Steady"), 0);

  // A program that dies is started again by the recovery actions; a clean end is final.
  std::string dies = script(t.tmp, "dies.sh", "echo run >> \"$1\"\nexit 3\n");
  std::string dlog = (t.tmp / "dies.log").string();
  ASSERT_TRUE(scm->create({.name = "Dies", .display = "Dies", .command = {dies, dlog}}));
  // Three runs need two restarts, one at once and one after a second, so the wait below goes
  // through both delays.
  ASSERT_TRUE(scm->setRecovery("Dies", {.restartAfter = {std::chrono::seconds(0), std::chrono::seconds(1)}}));
  ASSERT_TRUE(scm->start("Dies"));
  EXPECT_TRUE(waitUntil([&] { return lineCount(dlog) >= 3; })) << "restarted after each failure";
  scm->stop("Dies");
  EXPECT_EQ(scm->state("Dies"), ServiceState::Stopped);
  EXPECT_EQ(scm->lastExit("Dies"), 3);

  // Recovery actions are set here too, but exit status 0 ends the supervisor before they are
  // looked at.
  std::string once = script(t.tmp, "once.sh", "echo run >> \"$1\"\nexit 0\n");
  std::string olog = (t.tmp / "once.log").string();
  ASSERT_TRUE(scm->create({.name = "Once", .display = "Once", .command = {once, olog}}));
  ASSERT_TRUE(scm->setRecovery("Once", {.restartAfter = {std::chrono::seconds(0)}}));
  ASSERT_TRUE(scm->start("Once"));
  // The exit status is written shortly before the supervisor ends, so both are waited for.
  // lastExit() is tested for having a value, as the value itself is 0.
  ASSERT_TRUE(
      waitUntil([&] { return scm->lastExit("Once") && scm->state("Once") == ServiceState::Stopped; }));
  EXPECT_EQ(lineCount(olog), 1);

  // The refused second start left no line, so "stop" directly follows the one "start".
  auto steps = readJournal();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps[0], (std::vector<std::string>{"create", "Steady", steady + " -service " + log}));
  EXPECT_EQ(steps[1], (std::vector<std::string>{"start", "Steady"}));
  EXPECT_EQ(steps[2], (std::vector<std::string>{"stop", "Steady"}));
}

// A stop that comes while the supervisor is starting the program still ends it: a program that
// only sleeps must never outlive its stop, whenever the stop lands.
TEST(ServiceTable, AStopRightAfterTheStartEndsTheProgram) {
  Table t;
  auto scm = ServiceManager::connect();
  ASSERT_TRUE(scm);
  // exec puts sleep in the shell's place, so SIGTERM reaches the sleeping process itself and
  // leaves no child behind.
  std::string sleeper = script(t.tmp, "sleeper.sh", "exec sleep 60\n");
  ASSERT_TRUE(scm->create({.name = "Sleeper", .display = "Sleeper", .command = {sleeper}}));
  // Repeated because the stop lands at a different moment of the supervisor's start each time.
  for (int round = 0; round < 60; ++round) {
    ASSERT_TRUE(scm->start("Sleeper")) << "round " << round;
    scm->stop("Sleeper");
    ASSERT_EQ(scm->state("Sleeper"), ServiceState::Stopped) << "round " << round;
  }
}

// The table's parent is a regular file, so the folder can't be made, whatever rights the user has.
TEST(ServiceTable, ATableThatCantBeChangedIsRefused) {
  Table t;
  std::ofstream(t.tmp / "file") << "x";
  t.env.set("TESSARY_SERVICES", (t.tmp / "file" / "services").string());
  EXPECT_FALSE(ServiceManager::connect());
}

TEST(ServiceCopies, OwnerOnlyWhateverWasThere) {
  TempDir tmp;
  std::ofstream(tmp / "src") << "program";
  // A left-over ".new" with loose rights must not pass them on.
  std::ofstream(tmp / "dst.new") << "old";
  ::chmod((tmp / "dst.new").c_str(), 0666);
  ASSERT_TRUE(svcCopyFile((tmp / "src").string(), (tmp / "dst").string()));
  struct stat st;
  ASSERT_EQ(::stat((tmp / "dst").c_str(), &st), 0);
  // The left-over file had 0666 and opening it again doesn't change that; the explicit chmod in
  // the copy does.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(tmp / "dst"), "program");
  EXPECT_FALSE(std::filesystem::exists(tmp / "dst.new"));

  // A tree: folders 0700, files 0600; with onlyMissing the files already there stay.
  std::filesystem::create_directories(tmp / "from/sub");
  std::ofstream(tmp / "from/settings.json") << "user";
  std::ofstream(tmp / "from/sub/a.txt") << "a";
  // The link's target is never opened, so the test doesn't depend on being allowed to read it.
  std::filesystem::create_symlink("/etc/shadow", tmp / "from/link");
  svcCopyDirMissing((tmp / "from").string(), (tmp / "to").string(), false);
  EXPECT_EQ(readFile(tmp / "to/sub/a.txt"), "a");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "to/link")))
      << "links are not followed";
  for (const char* p : {"to", "to/sub"}) {
    ASSERT_EQ(::stat((tmp / p).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  ASSERT_EQ(::stat((tmp / "to/settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Both sides now differ: settings.json must keep the text "service" although the source says
  // "user", while new.txt, which the target lacks, must arrive.
  std::ofstream(tmp / "to/settings.json") << "service";
  std::ofstream(tmp / "from/new.txt") << "n";
  svcCopyDirMissing((tmp / "from").string(), (tmp / "to").string(), true);
  EXPECT_EQ(readFile(tmp / "to/settings.json"), "service");
  EXPECT_EQ(readFile(tmp / "to/new.txt"), "n");
}

// The word must match whole once its leading dashes and slashes are gone. The first argument is
// the program and doesn't count, so {"install-service"} alone is false, while a later position
// such as after "x" is found.
TEST(ServiceWords, LeadingDashesAndSlashes) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"prog", "install-service"}, true},    {{"prog", "-install-service"}, true},
      {{"prog", "--install-service"}, true},  {{"prog", "/install-service"}, true},
      {{"prog", "-/-install-service"}, true}, {{"install-service"}, false},
      {{"prog", "install-services"}, false},  {{"prog", "x", "--install-service"}, true},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(svcHasFlag(args, "install-service"), want) << args.back();
}

}  // namespace
}  // namespace tessary::platform
