#pragma once
// Moments as text (RFC 3339 and the suite's fixed forms) and calendar work in time zones.
// "Today" and printed dates are taken in America/Chicago; when that zone can't be loaded
// the machine's local zone stands in.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/core/clock.h"
#include "shared/core/error.h"

namespace date {
class time_zone;
}

namespace tessary::timefmt {

// A time zone: UTC, the machine's local zone (TZ or /etc/localtime, as the C library sees it),
// or one from the system's zone database. Cheap to copy.
class Zone {
 public:
  static Zone utc();
  static Zone local();
  static Zone chicago();  // America/Chicago, or local() when it can't be loaded
  // A zone by IANA name, or local() when it can't be loaded.
  static Zone named(std::string_view name);
  bool isUtc() const { return kind_ == Kind::Utc; }
  bool isLocal() const { return kind_ == Kind::Local; }

 private:
  enum class Kind { Utc, Local, Db };
  Zone(Kind k, const date::time_zone* tz) : kind_(k), tz_(tz) {}
  Kind kind_;
  const date::time_zone* tz_;
  friend int offsetSeconds(TimePoint t, Zone zone);
  friend Result<TimePoint> midnight(int year, int month, int day, Zone zone);
};

// The clock reading of a moment in a zone.
struct CivilTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int offset = 0;  // seconds east of UTC (-21600 for CST, -18000 for CDT)
};

// Seconds east of UTC that zone is at moment t.
int offsetSeconds(TimePoint t, Zone zone);
CivilTime civil(TimePoint t, Zone zone);
CivilTime chicagoTime(TimePoint t);

// The moment the day begins in zone. Fails on a date that doesn't exist.
Result<TimePoint> midnight(int year, int month, int day, Zone zone);
// The same for a day written "YYYY-MM-DD" (see parseDay).
Result<TimePoint> midnight(std::string_view day, Zone zone);
Result<TimePoint> chicagoMidnight(std::string_view day);

// Today's date in America/Chicago (by tessary::now()), "YYYY-MM-DD".
std::string chicagoToday();

// RFC 3339: "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z" or "+hh:mm"/"-hh:mm".
// 't' and 'z' are accepted too; fraction digits past the ninth are dropped.
Result<TimePoint> parseRfc3339(std::string_view text);
// A moment read from RFC 3339 text together with the offset it was written with.
struct ParsedTime {
  TimePoint time;
  int offsetSeconds = 0;  // east of UTC; 0 for "Z"
};
// As parseRfc3339, keeping the offset.
Result<ParsedTime> parseRfc3339Offset(std::string_view text);
// A day "YYYY-MM-DD" that exists in the calendar.
struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
};
Result<Day> parseDay(std::string_view text);

// "2006-01-02T15:04:05Z": UTC, whole seconds (truncated).
std::string formatUtc(TimePoint t);
// "2006-01-02T15:04:05.000Z": UTC, milliseconds (truncated).
std::string formatUtcMillis(TimePoint t);
// "2006-01-02T15:04:05-06:00": whole seconds in zone, "Z" when the offset is zero.
std::string formatRfc3339(TimePoint t, Zone zone);
// As formatRfc3339 with the fraction of the second (up to 9 digits, trailing zeros dropped,
// none at all when it is zero).
std::string formatRfc3339Nano(TimePoint t, Zone zone);
// The same at a fixed offset in seconds east of UTC (whole minutes are written; "Z" for zero).
std::string formatRfc3339Nano(TimePoint t, int offset);
// "2006-01-02": the date in zone.
std::string formatDay(TimePoint t, Zone zone);
std::string formatDay(const Day& d);
// "2006-01-02 15:04:05": date and time to the second in zone.
std::string formatDateTime(TimePoint t, Zone zone);

}  // namespace tessary::timefmt
