/*
 * Appends two lines under a fixed clock, then checks the file's exact bytes, its mode and the
 * failure for a missing directory.
 */
#include "shared/core/logline.h"

#include <sys/stat.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/core/timefmt.h"
#include "tests/support/tempdir.h"

namespace tessary::logline {
namespace {

TEST(LogLine, AppendsLocalTimeLinesToAnOwnerOnlyFile) {
  FakeClock clock(timefmt::parseRfc3339("2026-05-01T02:00:00Z").value());
  // With the time held still, both lines carry the same stamp.
  ScopedClock scoped(clock);

  tessary::testing::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string path = (tmp / "sync.log").string();
  ASSERT_TRUE(append(path, "started").has_value());
  ASSERT_TRUE(append(path, "bad\r\ninput").has_value());

  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // Formatted in the local zone as append does, so the test holds in any time zone.
  const std::string stamp = timefmt::formatDateTime(clock.now(), timefmt::Zone::local());
  // CR and LF each become a blank, hence two between "bad" and "input".
  EXPECT_EQ(got.str(), stamp + "  started\r\n" + stamp + "  bad  input\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(append((tmp / "missing/dir.log").string(), "x").has_value());
}

}  // namespace
}  // namespace tessary::logline
