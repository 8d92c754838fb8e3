#include "shared/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct RunCase {
  const char* what;
  std::vector<std::string> argv;
  std::optional<std::string> input;
  int exitCode;
  int signal;
  std::string out;
  std::string err;
};

TEST(Run, ExitStatusOutputAndInput) {
  const RunCase cases[] = {
      {"exit code and both streams",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       {},
       3,
       0,
       "out\n",
       "err\n"},
      // Arguments reach the program as they are: no shell in between.
      {"literal arguments", {"printf", "%s|", "a b", "$HOME", "'q'", "*"}, {}, 0, 0, "a b|$HOME|'q'|*|", ""},
      {"stdin bytes", {"cat"}, std::string("line\0two", 8), 0, 0, std::string("line\0two", 8), ""},
      {"no stdin is empty", {"cat"}, {}, 0, 0, "", ""},
      {"ended by a signal", {"sh", "-c", "kill -TERM $$"}, {}, -1, SIGTERM, "", ""},
      // A child that ignores a large input must not take this process down with SIGPIPE.
      {"unread input", {"true"}, std::string(8 << 20, 'x'), 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    RunOptions opt;
    opt.input = c.input;
    auto r = run(c.argv, opt);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message();
    EXPECT_EQ(r->exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r->signal, c.signal) << c.what;
    EXPECT_EQ(r->out, c.out) << c.what;
    EXPECT_EQ(r->err, c.err) << c.what;
  }
}

TEST(Run, OutputIsCappedButTheChildFinishes) {
  RunOptions opt;
  opt.maxOutput = 1000;
  auto r = run({"sh", "-c", "head -c 300000 /dev/zero; echo done >&2"}, opt);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->exitCode, 0);
  EXPECT_EQ(r->out.size(), 1000u);
  EXPECT_TRUE(r->outCut);
  EXPECT_EQ(r->err, "done\n");
  EXPECT_FALSE(r->errCut);
}

TEST(Run, TimeLimitKillsTheWholeGroup) {
  TempDir tmp;
  auto pidFile = tmp / "bg.pid";
  RunOptions opt;
  opt.timeout = 300ms;
  auto began = std::chrono::steady_clock::now();
  auto r = run({"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile.string()}, opt);
  auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrTimedOut));
  EXPECT_NE(r.error().message().find("sh"), std::string::npos) << r.error().message();
  EXPECT_LT(took, 5s);

  int bg = 0;
  std::ifstream(pidFile) >> bg;
  ASSERT_GT(bg, 0);
  // The helper the child started is gone too (at most a zombie waiting for its new parent).
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(bg) + "/stat");
    std::string pid, comm, state;
    gone = !(stat >> pid >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
}

TEST(Run, EnvironmentAndFolder) {
  TempDir tmp;
  RunOptions opt;
  opt.dir = tmp.path();
  opt.env = {"TESSARY_X=one two", "HOME=/nowhere"};
  auto r = run({"sh", "-c", "echo \"$TESSARY_X\"; echo \"$HOME\"; pwd"}, opt);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->out, "one two\n/nowhere\n" + std::filesystem::canonical(tmp.path()).string() + "\n");
}

TEST(Run, StartFailures) {
  auto r = run({"tessary-no-such-program"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrNotFound)) << r.error().message();
  EXPECT_FALSE(run({}));
  EXPECT_FALSE(run({"echo", std::string("a\0b", 3)}));
  EXPECT_FALSE(start({"tessary-no-such-program"}));
}

TEST(Start, LaunchedProgramRunsOnItsOwn) {
  TempDir tmp;
  auto marker = tmp / "started";
  auto pid = start({"sh", "-c", "echo \"$$\" > \"$0\"", marker.string()});
  ASSERT_TRUE(pid) << pid.error().message();
  EXPECT_EQ(testing::awaitLine(marker), std::to_string(*pid) + "\n");
}

TEST(FindOnPath, LooksThroughPath) {
  EXPECT_FALSE(findOnPath("sh").empty());
  EXPECT_TRUE(findOnPath("tessary-no-such-program").empty());
  EXPECT_EQ(findOnPath("/bin/sh"), "/bin/sh");
}

}  // namespace
}  // namespace tessary::platform
