// The sweep of staged pictures, on a frozen clock: a day old stays, past a day goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/source/messages.h"
#include "shared/core/clock.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;

// Runs the sweep in this process with no portal started, so the faked clock is the one it reads.
TEST(SweepUploads, RemovesOnlyPicturesStagedMoreThanADayAgo) {
  fs::path data = fs::temp_directory_path() / ("portal-sweep-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::path staged = data / "zuriredu/portal/uploads/dev001";
  fs::create_directories(staged);
  for (const char* n : {"old001.jpg", "old001_t.jpg", "new001.jpg"}) std::ofstream(staged / n) << "x";
  // Every age is set from this one file time, so the result doesn't depend on how long the test
  // takes.
  auto t0 = fs::last_write_time(staged / "new001.jpg");
  fs::last_write_time(staged / "old001.jpg", t0 - std::chrono::hours(25));
  fs::last_write_time(staged / "old001_t.jpg", t0 - std::chrono::hours(25));
  fs::last_write_time(staged / "new001.jpg", t0 - std::chrono::hours(23));
  // The clock stands at t0, converted from file time to system time, which makes the files 25 and
  // 23 hours old.
  FakeClock clock(std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t0)));
  ScopedClock scoped(clock);

  sweepUploads(data.string());
  EXPECT_FALSE(fs::exists(staged / "old001.jpg"));
  EXPECT_FALSE(fs::exists(staged / "old001_t.jpg"));
  EXPECT_TRUE(fs::exists(staged / "new001.jpg"));

  // Two hours on, the remaining picture is 23 + 2 = 25 hours old and has to go.
  clock.advance(std::chrono::hours(2));
  sweepUploads(data.string());
  EXPECT_FALSE(fs::exists(staged / "new001.jpg"));
  sweepUploads((data / "missing").string());  // no staging folder: nothing to do
  fs::remove_all(data);
}

}  // namespace
}  // namespace tessary::portal
