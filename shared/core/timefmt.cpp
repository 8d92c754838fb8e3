/*
 * Turns moments into calendar fields and text, and strict text back into moments. Formatting finds
 * the zone's offset at the moment, shifts the moment by it and splits the result into a CivilTime,
 * from which the text is printed. Parsing goes the other way: digits are read at fixed positions,
 * the date is checked against the calendar, and the written offset is subtracted to reach UTC.
 * Zone lookups that fail fall back to the machine's local zone, while unreadable text comes back
 * as a failed Result.
 */
#include "shared/core/timefmt.h"

#include <date/date.h>
#include <date/tz.h>

#include <cstdio>
#include <ctime>
#include <exception>

namespace tessary::timefmt {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// The zone belongs to the date library's database, so callers must not delete it. A null result
// stands for an unknown name as well as a database that can't be read, since locate_zone throws
// for both.
const date::time_zone* loadZone(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Splits a moment already shifted by the zone offset into calendar fields.
CivilTime split(nanoseconds sinceEpoch, int offset) {
  // Rounding down, not toward zero, keeps the time within the day non-negative before 1970: half a
  // second before the epoch is day -1 plus 86399.5 seconds, read as 23:59:59 and 500000000 ns.
  const auto d = date::floor<date::days>(sinceEpoch);
  const date::year_month_day ymd{date::sys_days{d}};
  const nanoseconds inDay = sinceEpoch - d;
  const auto secs = std::chrono::duration_cast<seconds>(inDay).count();
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  c.nanosecond = static_cast<int>((inDay - seconds(secs)).count());
  c.offset = offset;
  return c;
}

nanoseconds sinceEpoch(TimePoint t) { return std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()); }

// Seconds within an offset are dropped: -21600 gives "-06:00" and 5400 gives "+01:30".
std::string offsetText(int offset) {
  if (offset == 0) return "Z";
  const char sign = offset < 0 ? '-' : '+';
  const int abs = offset < 0 ? -offset : offset;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, abs / 3600, abs / 60 % 60);
  return buf;
}

std::string dateTime(const CivilTime& c, char sep) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", c.year, c.month, c.day, sep, c.hour,
                c.minute, c.second);
  return buf;
}

// Reads exactly n digits at s[pos...] into out.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool validDay(int y, int m, int d) {
  return date::year_month_day{date::year{y}, date::month{static_cast<unsigned>(m)},
                              date::day{static_cast<unsigned>(d)}}
      .ok();
}

}  // namespace

Zone Zone::utc() { return Zone(Kind::Utc, nullptr); }

Zone Zone::local() { return Zone(Kind::Local, nullptr); }

Zone Zone::chicago() {
  // Looked up once per process, on first use. A failed lookup is remembered as well, so the local
  // zone then stands in until the process ends.
  static const date::time_zone* tz = loadZone("America/Chicago");
  return tz != nullptr ? Zone(Kind::Db, tz) : local();
}

Zone Zone::named(std::string_view name) {
  const date::time_zone* tz = loadZone(name);
  return tz != nullptr ? Zone(Kind::Db, tz) : local();
}

int offsetSeconds(TimePoint t, Zone zone) {
  switch (zone.kind_) {
    case Zone::Kind::Utc:
      return 0;
    case Zone::Kind::Db:
      try {
        // Zone rules are kept to the second, so the fraction is floored away first; flooring also
        // picks the right second before 1970.
        return static_cast<int>(zone.tz_->get_info(date::floor<seconds>(t)).offset.count());
      } catch (const std::exception&) {
        return 0;
      }
    case Zone::Kind::Local:
      break;
  }
  // The C library is asked for the offset here, so this branch follows TZ and needs no zone
  // database.
  const std::time_t secs = static_cast<std::time_t>(date::floor<seconds>(t).time_since_epoch().count());
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

CivilTime civil(TimePoint t, Zone zone) {
  const int offset = offsetSeconds(t, zone);
  // The shifted value is no longer a true moment, only a way to read the zone's clock with UTC
  // arithmetic: 04:59:59Z on July 4 with -18000 reads 23:59:59 on July 3.
  return split(sinceEpoch(t) + seconds(offset), offset);
}

CivilTime chicagoTime(TimePoint t) { return civil(t, Zone::chicago()); }

Result<TimePoint> midnight(int year, int month, int day, Zone zone) {
  // This has to come first, because mktime below would quietly turn February 30 into a day in
  // March.
  if (!validDay(year, month, day)) return failMsg("no such day");
  const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  switch (zone.kind_) {
    case Zone::Kind::Utc:
      return TimePoint(date::sys_days{ymd});
    case Zone::Kind::Db:
      try {
        // A zone that skips midnight begins the day at the end of the gap.
        return TimePoint(zone.tz_->to_sys(date::local_days{ymd}, date::choose::earliest));
      } catch (const std::exception& e) {
        return failMsg(e.what());
      }
    case Zone::Kind::Local:
      break;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // A negative value lets mktime work out whether daylight saving time is in force on that day.
  tm.tm_isdst = -1;
  const std::time_t secs = std::mktime(&tm);
  if (secs == static_cast<std::time_t>(-1)) return failMsg("the local time zone can't place this day");
  return std::chrono::system_clock::from_time_t(secs);
}

Result<TimePoint> midnight(std::string_view day, Zone zone) {
  auto d = parseDay(day);
  if (!d) return fail(d.error());
  return midnight(d->year, d->month, d->day, zone);
}

Result<TimePoint> chicagoMidnight(std::string_view day) { return midnight(day, Zone::chicago()); }

std::string chicagoToday() { return formatDay(now(), Zone::chicago()); }

Result<Day> parseDay(std::string_view text) {
  Day d;
  // The length test guards the fixed indexes after it, and validDay runs last, once all three
  // numbers have been read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, d.year) ||
      !digits(text, 5, 2, d.month) || !digits(text, 8, 2, d.day) || !validDay(d.year, d.month, d.day)) {
    return failMsg("not a day in the form YYYY-MM-DD: " + std::string(text));
  }
  return d;
}

Result<TimePoint> parseRfc3339(std::string_view s) {
  auto p = parseRfc3339Offset(s);
  if (!p) return fail(p.error());
  return p->time;
}

Result<ParsedTime> parseRfc3339Offset(std::string_view s) {
  auto bad = [&] { return failMsg("not an RFC 3339 time: " + std::string(s)); };
  // Nineteen characters of date and time plus at least one for the zone make 20, so indexes up to
  // 19 exist below. The empty message is never shown, as bad() replaces it.
  auto d = s.size() >= 20 ? parseDay(s.substr(0, 10)) : failMsg("");
  int hh, mm, ss;
  // A leap second, written as 60, is refused.
  if (!d || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hh) || s[13] != ':' ||
      !digits(s, 14, 2, mm) || s[16] != ':' || !digits(s, 17, 2, ss) || hh > 23 || mm > 59 || ss > 59) {
    return bad();
  }
  std::size_t pos = 19;
  int64_t nanos = 0;
  if (s[pos] == '.') {
    ++pos;
    int n = 0;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++n) {
      // Digits past the ninth are still counted and stepped over, but no longer change the value.
      if (n < 9) nanos = nanos * 10 + (s[pos] - '0');
    }
    if (n == 0) return bad();
    // Scales a short fraction to nanoseconds: ".5" reads as 5 with n at 1, and eight more factors
    // of ten make 500000000.
    for (; n < 9; ++n) nanos *= 10;
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // Each bound is tested before its index is used, so a cut-off offset such as "+01" is refused
    // without reading past the end.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  const date::year_month_day ymd{date::year{d->year}, date::month{static_cast<unsigned>(d->month)},
                                 date::day{static_cast<unsigned>(d->day)}};
  // Still counted in whole seconds here, so even year 9999 fits while its range is checked. The
  // offset is subtracted because it lies east of UTC: 16:34:05+01:30 is 15:04:05Z.
  const auto secs = date::sys_days{ymd} + std::chrono::hours(hh) + std::chrono::minutes(mm) + seconds(ss) -
                    seconds(offset);
  // The clock counts nanoseconds, so it holds about 1678 to 2261; a time outside (such as the
  // "0001-01-01" some writers store for "never") is refused instead of wrapping around.
  constexpr auto kFirst = std::chrono::floor<seconds>(TimePoint::min().time_since_epoch()) + seconds(1);
  // The spare second at this end leaves room for the fraction added after the check.
  constexpr auto kLast = std::chrono::floor<seconds>(TimePoint::max().time_since_epoch()) - seconds(1);
  if (secs.time_since_epoch() < kFirst || secs.time_since_epoch() > kLast) {
    return failMsg("not a time this program can hold: " + std::string(s));
  }
  const auto t = secs + nanoseconds(nanos);
  return ParsedTime{TimePoint(std::chrono::duration_cast<TimePoint::duration>(t.time_since_epoch())), offset};
}

std::string formatUtc(TimePoint t) { return dateTime(civil(t, Zone::utc()), 'T') + "Z"; }

std::string formatUtcMillis(TimePoint t) {
  const CivilTime c = civil(t, Zone::utc());
  char frac[8];
  // Integer division truncates, so 999999999 ns gives 999 and can't round up to a fourth digit.
  std::snprintf(frac, sizeof frac, ".%03dZ", c.nanosecond / 1000000);
  return dateTime(c, 'T') + frac;
}

std::string formatRfc3339(TimePoint t, Zone zone) {
  const CivilTime c = civil(t, zone);
  return dateTime(c, 'T') + offsetText(c.offset);
}

std::string formatRfc3339Nano(TimePoint t, Zone zone) { return formatRfc3339Nano(t, offsetSeconds(t, zone)); }

std::string formatRfc3339Nano(TimePoint t, int offset) {
  const CivilTime c = split(sinceEpoch(t) + seconds(offset), offset);
  std::string out = dateTime(c, 'T');
  // A non-zero fraction has a digit that stops the trimming before the point: ".120000000" becomes
  // ".12".
  if (c.nanosecond != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09d", c.nanosecond);
    std::string_view f(frac);
    while (f.back() == '0') f.remove_suffix(1);
    out += f;
  }
  return out + offsetText(c.offset);
}

std::string formatDay(TimePoint t, Zone zone) {
  const CivilTime c = civil(t, zone);
  return formatDay(Day{c.year, c.month, c.day});
}

std::string formatDay(const Day& d) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// The text carries no offset, so the two passes through a repeated autumn hour look the same.
std::string formatDateTime(TimePoint t, Zone zone) { return dateTime(civil(t, zone), ' '); }

}  // namespace tessary::timefmt
