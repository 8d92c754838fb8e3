#include "shared/cmd/tessarydb/text.h"

#include <gtest/gtest.h>

namespace tessary::tessarydb {
namespace {

using namespace std::chrono_literals;

TEST(Text, DurationRoundedToTheMillisecondWithUnits) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {
      {0ns, "0s"},      {400us, "0s"},          {850ms, "850ms"},  {849'600us, "850ms"},   {1s, "1s"},
      {1500ms, "1.5s"}, {62'345ms, "1m2.345s"}, {3603s, "1h0m3s"}, {59'999'600us, "1m0s"},
  };
  for (const Case& c : cases) EXPECT_EQ(duration(c.d), c.text) << c.d.count();
}

TEST(Text, Megabytes) {
  EXPECT_EQ(megabytes(0), "0.0 MB");
  EXPECT_EQ(megabytes(12'345'678), "12.3 MB");
}

}  // namespace
}  // namespace tessary::tessarydb
