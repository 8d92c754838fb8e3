/*
 * Turns a card's worked stretches into the figures for one pay period: hours, overtime, holidays
 * and pay, by day and in total. Overtime weeks are counted apart from pay periods, because a week
 * can straddle two of them; they begin on the weekday of the configured start day. Time is summed
 * unrounded and rounded at the end, and hourly pay is computed from the minutes. The result is a
 * plain value that the writer puts out as JSON.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/staff/staff.h"

namespace tessary::staff {
namespace {

using date::days;

Day parseLocalDay(std::string_view text) {
  auto d = timefmt::parseDay(text);
  if (!d) return Day{};
  return Day{date::year_month_day{date::year{d->year}, date::month{static_cast<unsigned>(d->month)},
                                  date::day{static_cast<unsigned>(d->day)}}};
}

Day startDay(const Settings& s) {
  auto d = timefmt::parseDay(s.periodStart);
  return d ? parseLocalDay(s.periodStart) : parseLocalDay("2026-01-05");
}

// Rounds toward minus infinity, where C++ division rounds toward zero. For a day three before the
// start, -3 / 7 must give period -1, not 0, or that day would land in the period after it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t cents(double x) { return static_cast<std::int64_t>(std::llround(x)); }

}  // namespace

// The hundredths are cleared of binary noise (to 9 decimals) before the step, so the decimal value
// decides: 1.005 h (60.3 minutes) is 1.01, where round(1.005 * 100) would give 1.00.
double round2(double x) { return std::round(std::round(x * 1e11) / 1e9) / 100; }

Day dayOf(TimePoint t) {
  const auto c = timefmt::civil(t, timefmt::Zone::local());
  return Day{date::year_month_day{date::year{c.year}, date::month{static_cast<unsigned>(c.month)},
                                  date::day{static_cast<unsigned>(c.day)}}};
}

std::string dayText(Day d) {
  const date::year_month_day ymd{d};
  return timefmt::formatDay(timefmt::Day{static_cast<int>(ymd.year()),
                                         static_cast<int>(static_cast<unsigned>(ymd.month())),
                                         static_cast<int>(static_cast<unsigned>(ymd.day()))});
}

TimePoint dayStart(Day d) {
  auto t = timefmt::midnight(dayText(d), timefmt::Zone::local());
  return t ? *t : TimePoint(d);
}

Range period(const Settings& s, TimePoint t) {
  const Day d = dayOf(t);
  if (s.payPeriod == "semimonthly") {
    const date::year_month_day ymd{d};
    if (static_cast<unsigned>(ymd.day()) <= 15)
      return {Day{ymd.year() / ymd.month() / 1}, Day{ymd.year() / ymd.month() / 15}};
    return {Day{ymd.year() / ymd.month() / 16}, Day{ymd.year() / ymd.month() / date::last}};
  }
  const int n = s.payPeriod == "biweekly" ? 14 : 7;
  // Whole calendar days between the two dates, whatever daylight saving time did in between.
  const Day start = startDay(s);
  const std::int64_t count = (d - start).count();
  // With start 2026-01-05 and day 2026-01-20, count is 15: weekly gives k 2 and 01-19 to 01-25,
  // biweekly k 1 and 01-19 to 02-01. A payPeriod that is neither biweekly nor semimonthly counts
  // as weekly.
  const std::int64_t k = floorDiv(count, n);
  const Day first = start + days(n * k);
  return {first, first + days(n - 1)};
}

Day weekOf(const Settings& s, TimePoint t) {
  const Day d = dayOf(t);
  const date::weekday want{startDay(s)};
  const date::weekday have{d};
  // The weekday difference is 0 to 6, so the result is the start weekday on or before d: with
  // Monday weeks, a Sunday goes back six days.
  return d - (have - want);
}

Holidays holidaysFor(const std::vector<Holiday>& list, bool noHolidays, Day first, Day last) {
  Holidays out;
  if (noHolidays) return out;
  const std::string from = dayText(first), to = dayText(last);
  std::set<std::string> seen;
  for (const auto& h : list) {
    const std::string date(text::trimSpace(h.date));
    // Year-month-day text compares in date order, once parseDay has accepted it. The first entry
    // for a date wins; a repeat would otherwise be paid twice.
    if (!timefmt::parseDay(date) || date < from || date > to || seen.contains(date)) continue;
    seen.insert(date);
    double hours = h.hours;
    if (!(hours > 0) || hours > 24) hours = 8;
    hours = round2(hours);
    std::string name(text::trimSpace(h.name));
    if (name.empty()) name = "Paid holiday";
    out.list.push_back(HolDay{date, name, hours});
  }
  std::stable_sort(out.list.begin(), out.list.end(),
                   [](const HolDay& a, const HolDay& b) { return a.date < b.date; });
  double total = 0;
  for (const auto& h : out.list) total += h.hours;
  out.hours = round2(total);
  return out;
}

TcPeriod tcPeriodOf(const Card& c, int off, bool withPunches, const Settings& s) {
  const TimePoint now = tessary::now();
  Range r = period(s, now);
  for (int i = 0; i < off; ++i) r = period(s, dayStart(r.first - days(1)));
  const Day end = r.last + days(1);

  std::map<std::string, TcDay> byDate;
  auto dayAt = [&](const std::string& date) -> TcDay& {
    auto [it, fresh] = byDate.try_emplace(date);
    if (fresh) it->second.date = date;
    return it->second;
  };

  TcPeriod p;
  std::map<Day, double> weekMinutes;
  double regMin = 0, otMin = 0;
  const double limit = s.otAfter * 60;
  // Runs over the whole card, not just the period: the week's total must include minutes worked
  // before the period began, or the overtime limit would be reached too late. The running total
  // also needs the segments in time order, as they come.
  for (const auto& seg : segments(c, now)) {
    const double minutes = std::chrono::duration<double, std::ratio<60>>(seg.to - seg.from).count();
    const Day day = dayOf(seg.shift);
    double& week = weekMinutes[weekOf(s, seg.shift)];
    double reg = minutes, ot = 0;
    // With otAfter 40 the limit is 2400 minutes. A week at 2280 plus a 240-minute stretch gives
    // 120 regular and 120 overtime; a week already past the limit gives 0 regular.
    if (week + minutes > limit) {
      reg = std::max(0.0, limit - week);
      ot = minutes - reg;
    }
    week += minutes;
    // The day is that of the shift's start, so a stretch that runs past midnight counts whole on
    // the first day.
    if (day >= r.first && day < end) {
      TcDay& d = dayAt(dayText(day));
      d.hours += minutes / 60;
      d.ot += ot / 60;
      regMin += reg;
      otMin += ot;
      if (seg.open) p.open = true;
    }
  }
  p.reg = round2(regMin / 60);
  p.ot = round2(otMin / 60);
  p.total = round2(p.reg + p.ot);
  p.from = dayText(r.first);
  p.to = dayText(r.last);
  p.current = off == 0;

  if (const Employee* e = s.find(c.name)) {
    if (e->pay == "salary") {
      p.pay = e->pay;
      p.salary = e->salary;
      const double per = s.payPeriod == "biweekly" ? 26 : s.payPeriod == "semimonthly" ? 24 : 52;
      p.gross = cents(static_cast<double>(e->salary) / per);
    } else {
      p.rate = e->rate;
      // Unrounded minutes matter here: 500 minutes at rate 2000 is 16667, while the rounded 8.33
      // hours would give 16660.
      p.regPay = cents(static_cast<double>(e->rate) * regMin / 60);
      p.otPay = cents(static_cast<double>(e->rate) * otMin / 60 * 1.5);
      p.gross = p.regPay + p.otPay;
    }
    Holidays h = holidaysFor(s.holidays, e->noHolidays, r.first, r.last);
    for (const auto& hd : h.list) {
      TcDay& d = dayAt(hd.date);
      d.holiday = hd.name;
      d.holHours = hd.hours;
    }
    p.holidays = std::move(h.list);
    p.holHours = h.hours;
    // Holiday hours are paid at the plain rate and kept out of reg, ot and the weekly total, so
    // they don't bring on overtime. A salaried gross gets nothing added.
    if (e->pay != "salary" && e->rate >= 1 && p.holHours > 0) {
      p.holPay = cents(p.holHours * static_cast<double>(e->rate));
      p.gross += p.holPay;
    }
  }

  if (withPunches) {
    const auto shifts = shiftOf(c);
    for (const auto& punch : c.punches) {
      auto it = shifts.find(punch.id);
      // An active punch is listed under the day its shift began, so an out at 02:00 stands with
      // the evening before; a removed one goes under its own day.
      const Day day = dayOf(punch.removed || it == shifts.end() ? tcParse(punch.at) : it->second);
      if (day >= r.first && day < end) dayAt(dayText(day)).punches.push_back(punch);
    }
  }

  for (auto& [date, d] : byDate) {
    d.hours = round2(d.hours);
    d.ot = round2(d.ot);
    p.days.push_back(std::move(d));
  }
  return p;
}

void writePeriod(json::Writer& w, const TcPeriod& p) {
  w.beginObject()
      .member("from", p.from)
      .member("to", p.to)
      .member("reg", p.reg)
      .member("ot", p.ot)
      .member("total", p.total)
      .member("rate", p.rate);
  if (!p.pay.empty()) w.member("pay", p.pay);
  if (p.salary != 0) w.member("salary", p.salary);
  w.member("regPay", p.regPay).member("otPay", p.otPay).member("gross", p.gross).member("open", p.open);
  w.key("days").beginArray();
  for (const auto& d : p.days) {
    w.beginObject()
        .member("date", d.date)
        .member("hours", d.hours)
        .member("ot", d.ot)
        .key("punches")
        .beginArray();
    for (const auto& punch : d.punches) writePunch(w, punch);
    w.endArray();
    if (!d.holiday.empty()) w.member("holiday", d.holiday);
    if (d.holHours != 0) w.member("holHours", d.holHours);
    w.endObject();
  }
  w.endArray().member("current", p.current);
  if (p.holHours != 0) w.member("holHours", p.holHours);
  if (p.holPay != 0) w.member("holPay", p.holPay);
  if (!p.holidays.empty()) {
    w.key("holidays").beginArray();
    for (const auto& h : p.holidays)
      w.beginObject().member("date", h.date).member("name", h.name).member("hours", h.hours).endObject();
    w.endArray();
  }
  w.endObject();
}

}  // namespace tessary::staff
