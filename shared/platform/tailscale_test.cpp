#include "shared/platform/tailscale.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(Tailscale, FoundOnThePathRunWithItsArgumentsAndALimit) {
  TempDir tmp;
  ScopedEnv env;
  env.set("PATH", (tmp / "none").string());
  env.set("ProgramFiles", (tmp / "pf").string());
  EXPECT_EQ(tailscaleExe(), "");
  auto missing = runTailscale({"status"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrNotFound));

  // The program-files folder is the second place to look.
  std::filesystem::create_directories(tmp / "pf/Tailscale");
  auto exe = tmp / "pf/Tailscale/tailscale";
  std::ofstream(exe) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\necho\necho oops >&2\n"
                        "[ \"$1\" = hang ] && /bin/sleep 30\nexit 0\n";
  ::chmod(exe.c_str(), 0755);
  EXPECT_EQ(tailscaleExe(), exe.string());
  // Arguments go over as they are: no shell sees them.
  auto r = runTailscale({"cert", "a b;c", "$(x)"});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->out, "[cert][a b;c][$(x)]\n");
  EXPECT_EQ(r->both, "[cert][a b;c][$(x)]\noops\n");

  auto hung = runTailscale({"hang"}, std::chrono::milliseconds(300));
  ASSERT_FALSE(hung);
  EXPECT_TRUE(hung.error().is(ErrTimedOut));
}

}  // namespace
}  // namespace tessary::platform
