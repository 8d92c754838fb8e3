/*
 * Checks formatting, parsing and day starts against fixed moments, chiefly around the two yearly
 * clock changes in Chicago. Most expectations are built by parsing RFC 3339 text with at(), so a
 * fault in the parser can show up in tests of other functions. Tests that depend on the machine's
 * zone or on the current time replace these through scoped objects, which put the old state back
 * at the end.
 */
#include "shared/core/timefmt.h"

#include <stdlib.h>
#include <time.h>

#include <array>

#include <gtest/gtest.h>

namespace tessary::timefmt {
namespace {

using namespace std::chrono_literals;

TimePoint at(const char* rfc3339) { return parseRfc3339(rfc3339).value(); }

// Sets TZ for one test, so the machine's local zone is known.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    // The old value is copied because the setenv call below may invalidate the pointer getenv
    // returned. The flag tells a TZ that was unset from one that was set but empty.
    if (const char* old = getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // TZ belongs to the whole process, and localtime_r isn't required to notice a change by
    // itself, so the C library is told to read it again.
    tzset();
  }
  ~LocalZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TimeFmt, ChicagoAcrossDaylightSavingChanges) {
  struct Case {
    const char* utc;
    const char* chicago;
  } cases[] = {
      {"2026-03-08T07:59:59Z", "2026-03-08T01:59:59-06:00"},  // last second of CST
      {"2026-03-08T08:00:00Z", "2026-03-08T03:00:00-05:00"},  // 02:00 is skipped
      {"2026-11-01T05:59:59Z", "2026-11-01T00:59:59-05:00"},
      {"2026-11-01T06:00:00Z", "2026-11-01T01:00:00-05:00"},  // first 01:00, CDT
      {"2026-11-01T06:59:59Z", "2026-11-01T01:59:59-05:00"},
      {"2026-11-01T07:00:00Z", "2026-11-01T01:00:00-06:00"},  // the repeated hour, CST
      {"2026-11-01T08:00:00Z", "2026-11-01T02:00:00-06:00"},
      {"2026-07-04T04:59:59Z", "2026-07-03T23:59:59-05:00"},  // the day differs from UTC's
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRfc3339(at(c.utc), Zone::chicago()), c.chicago) << c.utc;
    // Reading the local text back must give the same moment. In the repeated hour only the offset
    // tells 01:00:00-05:00 from 01:00:00-06:00.
    EXPECT_EQ(at(c.chicago), at(c.utc)) << c.chicago;
  }
  CivilTime t = chicagoTime(at("2026-11-01T07:30:15.25Z"));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanosecond, t.offset}),
            (std::array{2026, 11, 1, 1, 30, 15, 250000000, -21600}));
}

TEST(TimeFmt, ChicagoMidnightAndToday) {
  struct Case {
    const char* day;
    const char* utc;
  } cases[] = {
      {"2026-03-08", "2026-03-08T06:00:00Z"},
      {"2026-03-09", "2026-03-09T05:00:00Z"},
      {"2026-11-01", "2026-11-01T05:00:00Z"},
      {"2026-11-02", "2026-11-02T06:00:00Z"},
  };
  // Both change days begin under the old offset, as the clocks move only at 02:00: March 8 starts
  // at 06:00Z and March 9 at 05:00Z, and November goes the other way.
  for (const auto& c : cases) EXPECT_EQ(chicagoMidnight(c.day).value(), at(c.utc)) << c.day;
  // 2026 isn't a leap year; the next text fails for its one-digit month.
  EXPECT_FALSE(chicagoMidnight("2026-02-29").has_value());
  EXPECT_FALSE(chicagoMidnight("2026-3-08").has_value());

  // One second before midnight in Chicago, when UTC is already almost six hours into the new year.
  // The date must follow Chicago and turn over after a single second.
  FakeClock clock(at("2026-01-01T05:59:59Z"));
  ScopedClock scoped(clock);
  EXPECT_EQ(chicagoToday(), "2025-12-31");
  clock.advance(1s);
  EXPECT_EQ(chicagoToday(), "2026-01-01");
}

TEST(TimeFmt, UnknownZoneFallsBackToLocal) {
  // In a POSIX TZ text the number counts hours west of UTC, so this zone is three hours behind and
  // needs no database entry. That makes 02:00Z read 23:00 on the day before.
  LocalZone tz("<-03>3");
  Zone z = Zone::named("No/Such_Zone");
  EXPECT_TRUE(z.isLocal());
  EXPECT_EQ(formatRfc3339(at("2026-05-01T02:00:00Z"), z), "2026-04-30T23:00:00-03:00");
  EXPECT_EQ(formatDateTime(at("2026-05-01T02:00:00Z"), Zone::local()), "2026-04-30 23:00:00");
  EXPECT_EQ(midnight("2026-05-01", Zone::local()).value(), at("2026-05-01T03:00:00Z"));
}

TEST(TimeFmt, Formats) {
  const TimePoint t = at("2006-01-02T21:04:05.12Z");
  EXPECT_EQ(formatUtc(t), "2006-01-02T21:04:05Z");
  EXPECT_EQ(formatUtcMillis(t), "2006-01-02T21:04:05.120Z");
  EXPECT_EQ(formatRfc3339Nano(t, Zone::utc()), "2006-01-02T21:04:05.12Z");
  EXPECT_EQ(formatRfc3339Nano(t, Zone::chicago()), "2006-01-02T15:04:05.12-06:00");
  EXPECT_EQ(formatRfc3339Nano(at("2006-01-02T21:04:05Z"), Zone::utc()), "2006-01-02T21:04:05Z");
  // One nanosecond more fills all nine digits, so the zeros in the middle must stay; only trailing
  // ones are dropped.
  EXPECT_EQ(formatRfc3339Nano(t + 1ns, Zone::utc()), "2006-01-02T21:04:05.120000001Z");
  EXPECT_EQ(formatRfc3339(t, Zone::utc()), "2006-01-02T21:04:05Z");
  EXPECT_EQ(formatDay(t, Zone::chicago()), "2006-01-02");
  EXPECT_EQ(formatDateTime(t, Zone::chicago()), "2006-01-02 15:04:05");
  // Before 1970 the second is still truncated toward the past.
  const TimePoint old = at("1969-12-31T23:59:59.5Z");
  EXPECT_EQ(formatUtc(old), "1969-12-31T23:59:59Z");
  // The fraction counts forward from the truncated second, even before the epoch.
  EXPECT_EQ(formatUtcMillis(old), "1969-12-31T23:59:59.500Z");
}

TEST(TimeFmt, ParseRfc3339) {
  const TimePoint base = at("2006-01-02T15:04:05Z");
  struct Case {
    const char* text;
    std::chrono::nanoseconds fromBase;
  } good[] = {
      {"2006-01-02T15:04:05.123456789Z", 123456789ns},
      {"2006-01-02T15:04:05.1234567899Z", 123456789ns},  // digits past the ninth dropped
      {"2006-01-02T16:34:05.5+01:30", 500ms},
      {"2006-01-02t09:04:05-06:00", 0ns},
      {"2006-01-02T15:04:05z", 0ns},
  };
  // Comparing distances from base checks fraction and offset together: 16:34:05.5 less 01:30 lies
  // 500 ms after it.
  for (const auto& c : good) EXPECT_EQ(at(c.text) - base, c.fromBase) << c.text;
  // Each text breaks the form or a range in its own way, such as a point without digits, an offset
  // without a colon, or text left over after a complete time.
  for (const char* bad :
       {"2006-01-02 15:04:05Z", "2006-02-30T00:00:00Z", "2006-01-02T24:00:00Z", "2006-01-02T15:04:60Z",
        "2006-01-02T15:04:05", "2006-01-02T15:04:05.Z", "2006-01-02T15:04:05+0100",
        "2006-01-02T15:04:05+01:00x", "2006-01-02T15:04:05+24:00", "06-01-02T15:04:05Z", "",
        // outside what a nanosecond clock holds: refused, not wrapped around
        "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    EXPECT_FALSE(parseRfc3339(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tessary::timefmt
