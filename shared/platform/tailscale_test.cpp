/*
 * Checks the lookup, the running and the output parsing of the Tailscale wrapper without needing a
 * real Tailscale. A shell script in a temporary folder takes the program's part, and PATH and
 * ProgramFiles both point into that folder, so a copy installed on the machine isn't picked up.
 * The parsing tests work on fixed strings and start nothing.
 */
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
  // Each argument is printed in its own brackets, so one that was split or expanded would show.
  // The sleep is named by its full path because PATH leads to a folder that doesn't exist.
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

  // The script would sleep for 30 seconds, so only the 300 ms limit can end this run early.
  auto hung = runTailscale({"hang"}, std::chrono::milliseconds(300));
  ASSERT_FALSE(hung);
  EXPECT_TRUE(hung.error().is(ErrTimedOut));
}

TEST(Tailscale, LoginLinks) {
  // The refused addresses each miss by one thing: nothing after the slash, a host that only begins
  // like the right one, or http in place of https.
  struct Case {
    const char *out, *want;
  } cases[] = {
      {"To allow, visit:\n\n  https://login.tailscale.com/f/funnel?node=n1abc\n",
       "https://login.tailscale.com/f/funnel?node=n1abc"},
      {"see \"https://login.tailscale.com/admin\" now", "https://login.tailscale.com/admin"},
      {"<https://login.tailscale.com/x<script>", "https://login.tailscale.com/x"},
      {"https://login.tailscale.com/ alone", ""},
      {"https://login.tailscale.com.evil.example/x", ""},
      {"http://login.tailscale.com/x", ""},
      {"nothing here", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(loginLink(c.out), c.want) << c.out;
}

TEST(Tailscale, FunnelEntriesAreTheAllowedOnesWithWhereTheyForward) {
  // Entries come back sorted by name, not as written: "bare" is first, and "h.ts.net.:443"
  // precedes "h.ts.net:8443" because '.' sorts before ':'.
  auto got = funnelEntries(R"({"AllowFunnel": {"h.ts.net.:443": true, "h.ts.net:8443": true, "off:443": false, "bare": true},
    "Web": {"h.ts.net.:443": {"Handlers": {"/": {"Proxy": "http://127.0.0.1:5005//"}}},
            "h.ts.net:8443": {"Handlers": {"/x": {"Proxy": "http://127.0.0.1:5005"}}}}})");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].hostPort, "bare");
  EXPECT_EQ(got[0].host, "") << "no port: no host either";
  EXPECT_EQ(got[1].host, "h.ts.net.");
  EXPECT_EQ(got[1].port, "443");
  EXPECT_TRUE(funnelForwardsTo(got[1], 5005));
  EXPECT_FALSE(funnelForwardsTo(got[1], 505)) << "the whole port, after a colon";
  EXPECT_FALSE(funnelForwardsTo(got[2], 5005)) << "only the handler of /";
  EXPECT_TRUE(funnelEntries("not json").empty());
  EXPECT_TRUE(funnelEntries(R"({"AllowFunnel": [true]})").empty());
}

TEST(Tailscale, FirstLineIsShortAndOneLine) {
  EXPECT_EQ(firstLine("  one\ntwo ", "err"), "one");
  EXPECT_EQ(firstLine("", "the error"), "the error");
  EXPECT_EQ(firstLine("\nsecond", ""), "second") << "trimmed first";
  // 299 letters and the two-byte é make 301 bytes. A cut at 300 would split the é, so it is
  // dropped whole.
  std::string wide(299, 'a');
  wide += "é";
  EXPECT_EQ(firstLine(wide, ""), std::string(299, 'a')) << "cut on a character boundary";
}

}  // namespace
}  // namespace tessary::platform
