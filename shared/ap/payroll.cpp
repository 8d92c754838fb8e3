/*
 * Turns the staff settings, time cards and vacation requests of one data folder into a JSON list
 * of pay runs. One pass over the employees first gathers their segments and, for hourly staff, a
 * predicted gross per period. A second walk goes period by period through the paydays asked for
 * and chooses for each person between salary, worked hours and prediction. Both passes use the
 * same hour-splitting and pay helpers, so past, running and predicted figures follow one overtime
 * rule. Money is whole cents throughout. The route at the end only checks the request and sends
 * the text.
 */
#include "shared/ap/payroll.h"

#include <cmath>
#include <map>

#include "shared/ap/bill.h"
#include "shared/ap/routeio.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/web/jsonio.h"

namespace tessary::ap {
namespace {

using staff::Day;
using date::days;

constexpr int kPastPeriods = 26;
// Looking back stops at this many periods with hours, or after kPastPeriods periods of any kind.
constexpr int kWithHours = 6;
constexpr int kMaxRuns = 200;
constexpr int kMaxRangeDays = 400;

int64_t roundCents(double x) { return static_cast<int64_t>(std::llround(x)); }

std::optional<Day> localDay(std::string_view s) {
  auto d = timefmt::parseDay(s);
  if (!d) return std::nullopt;
  return Day{date::year{d->year} / static_cast<unsigned>(d->month) / static_cast<unsigned>(d->day)};
}

// The salary is cents per year: 5200000 paid weekly gives 100000 a period.
struct PrEmp {
  std::string name, pay;
  int64_t salary = 0;
};
struct PrSettings {
  double payDayAfter = 5;
  std::vector<PrEmp> employees;
};

// The employees file read once: the staff settings and the payroll settings from the same bytes.
std::pair<staff::Settings, PrSettings> loadBoth(const std::string& dataDir) {
  // A file that is missing or isn't a JSON object leaves both halves at their defaults, so the
  // caller gets an empty staff list and no error.
  std::pair<staff::Settings, PrSettings> out;
  auto text = store::Read(staff::employeesFile(dataDir));
  if (!text) return out;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return out;
  if (auto s = staff::decodeSettings(*v)) out.first = std::move(*s);
  if (const auto* p = v->find("payDayAfter"); p != nullptr && p->isNumber()) {
    if (auto d = p->asDouble()) out.second.payDayAfter = *d;
  }
  if (const auto* list = v->find("employees"); list != nullptr && list->isArray()) {
    for (const auto& e : list->array()) {
      if (!e.isObject()) continue;
      PrEmp pe{e.memberText("name"), e.memberText("pay")};
      // A salary that isn't a usable number stays 0, which later marks the line with noRate.
      if (const auto* s = e.find("salary"); s != nullptr && s->isNumber()) pe.salary = s->storedCents().value_or(0);
      out.second.employees.push_back(std::move(pe));
    }
  }
  return out;
}

struct Hours {
  double regMin = 0, otMin = 0;
  double regH() const { return regMin / 60; }
  double otH() const { return otMin / 60; }
  double total() const { return (regMin + otMin) / 60; }
};

// Regular and overtime minutes of the segments whose shift began in the period; overtime is
// counted per overtime week over all segments, also those outside the period.
Hours hoursIn(const std::vector<staff::Seg>& segs, const staff::Settings& s, Day first, Day last) {
  // The order of the segments matters: the minutes that come after a week's limit is reached are
  // the overtime ones. With a limit of 40 hours, four shifts of 10 hours and then one of 5 give 40
  // regular and 5 overtime hours.
  Hours h;
  std::map<Day, double> week;
  const double limit = s.otAfter * 60;
  for (const auto& seg : segs) {
    double minutes = std::chrono::duration<double, std::ratio<60>>(seg.to - seg.from).count();
    const Day day = staff::dayOf(seg.shift);
    double& counted = week[staff::weekOf(s, staff::dayStart(day))];
    double reg = minutes, ot = 0;
    if (counted + minutes > limit) {
      // A segment that crosses the limit is split: at 2300 of 2400 minutes, 200 more become 100
      // regular and 100 overtime. The max keeps regular time at 0 once the week is already over.
      reg = std::max(0.0, limit - counted);
      ot = minutes - reg;
    }
    counted += minutes;
    if (day >= first && day < last + days(1)) {
      h.regMin += reg;
      h.otMin += ot;
    }
  }
  return h;
}

// Each part is rounded by itself. At a rate of 2000, 40 regular and 5 overtime hours give 80000 +
// 15000 = 95000.
int64_t payOf(int64_t rate, const Hours& h) {
  return roundCents(static_cast<double>(rate) * h.regH()) + roundCents(1.5 * static_cast<double>(rate) * h.otH());
}

double vacDaysIn(const std::vector<staff::VacReq>& reqs, std::string_view name, Day first, Day last) {
  double sum = 0;
  for (const auto& r : reqs) {
    if (r.status != "approved" || !staff::sameStaff(r.name, name)) continue;
    auto from = localDay(r.from), to = localDay(r.to);
    // Both ranges include their last day, so a request that touches the period by one day still
    // counts.
    if (!from || !to || *to < first || *from > last) continue;
    double n = staff::vacWeekdays(staff::dayText(std::max(first, *from)), staff::dayText(std::min(last, *to)));
    double own = staff::vacWeekdays(r.from, r.to);
    // A request for fewer days than its weekdays is spread evenly over them: 5 days asked over 10
    // weekdays, 5 of which fall in this period, count as 2.5.
    if (own > r.days && own > 0 && r.days > 0) n = n * r.days / own;
    sum += n;
  }
  return staff::round2(sum);
}

// Rounds only the written figure; pay is computed from the unrounded hours.
void hoursMember(json::Writer& w, std::string_view key, double hours) { w.member(key, staff::round2(hours)); }

}  // namespace

Result<std::string> payrollJSON(const std::string& dataDir, std::string_view fromText, std::string_view toText) {
  auto from = localDay(fromText), to = localDay(toText);
  // Calendar days, so a change of summer time inside the range can't refuse 400 of them.
  if (!from || !to || *to < *from || (*to - *from).count() > kMaxRangeDays) return failMsg("bad dates");
  // The clock is read once, so every period and person is judged against the same today.
  const TimePoint nowT = now();
  const Day today = staff::dayOf(nowT);
  auto [s, pr] = loadBoth(dataDir);
  const auto vacs = staff::vacLoad(dataDir);
  const int64_t payDayAfter = static_cast<int64_t>(std::llround(pr.payDayAfter));

  // e points into s.employees, so the settings must stay alive and unchanged while people is in
  // use.
  struct Staff {
    const staff::Employee* e;
    std::vector<staff::Seg> segs;
    bool salaried = false;
    int64_t salary = 0;
    int64_t prediction = 0;
    int based = 0;
  };
  std::vector<Staff> people;
  const staff::Range cur = staff::period(s, staff::dayStart(today));
  const int64_t curLen = (cur.last - cur.first).count() + 1;
  for (const auto& e : s.employees) {
    Staff p{&e, staff::segments(staff::tcLoad(dataDir, e.name), nowT)};
    const std::string key = lowerASCII(text::trimSpace(e.name));
    for (const auto& pe : pr.employees) {
      // Names match without regard to ASCII case or outer spaces. When several entries match, the
      // last one wins; without a match the person is hourly.
      if (lowerASCII(text::trimSpace(pe.name)) != key) continue;
      p.salaried = pe.pay == "salary";
      p.salary = pe.salary;
    }
    if (!p.salaried) {
      int64_t sum = 0;
      // Starts at the period before the current one, so unfinished hours never lower the average.
      staff::Range r = staff::period(s, staff::dayStart(cur.first - days(1)));
      for (int i = 0; i < kPastPeriods && p.based < kWithHours; ++i) {
        Hours h = hoursIn(p.segs, s, r.first, r.last);
        // Periods without hours are left out of the average instead of counting as zero.
        if (h.regMin + h.otMin > 0) {
          ++p.based;
          sum += payOf(e.rate, h);
        }
        r = staff::period(s, staff::dayStart(r.first - days(1)));
      }
      // Without past hours the guess is a full week up to the overtime limit, scaled to the
      // current period: 2000 × 40 × 16 / 7 = 182857 for 16 days.
      p.prediction = p.based > 0 ? roundCents(static_cast<double>(sum) / p.based)
                                 : roundCents(static_cast<double>(e.rate) * s.otAfter * static_cast<double>(curLen) / 7);
    }
    people.push_back(std::move(p));
  }
  const int perYear = s.payPeriod == "biweekly" ? 26 : s.payPeriod == "semimonthly" ? 24 : 52;

  json::Writer w;
  w.beginObject().member("asOf", staff::dayText(today)).member("payDayAfter", json::Value(pr.payDayAfter));
  w.member("payPeriod", s.payPeriod).member("set", !s.employees.empty()).key("runs").beginArray();
  // Starts early enough that no payday in the range is missed; a period whose payday still falls
  // before the range is skipped below.
  staff::Range per = staff::period(s, staff::dayStart(*from - days(payDayAfter + 1)));
  for (int i = 0; i < kMaxRuns; ++i) {
    const Day payday = per.last + days(payDayAfter);
    if (payday > *to) break;
    if (payday >= *from) {
      // The lines get their own writer because the run's total and estimate are written ahead of
      // them but known only after the loop.
      json::Writer lines;
      int64_t total = 0;
      bool estimate = false;
      const int64_t len = (per.last - per.first).count() + 1;
      lines.beginArray();
      for (const auto& p : people) {
        const staff::Employee& e = *p.e;
        int64_t gross = 0;
        Hours h;
        bool est = false;
        int64_t soFarPay = 0;
        double soFar = 0;
        if (p.salaried) {
          gross = roundCents(static_cast<double>(p.salary) / perYear);
        } else if (per.last < today) {
          h = hoursIn(p.segs, s, per.first, per.last);
          gross = payOf(e.rate, h);
        } else {
          // A period that ends today still lands here, as today's work may not be finished.
          est = true;
          if (per.first <= today) {
            h = hoursIn(p.segs, s, per.first, per.last);
            soFar = h.total();
            soFarPay = payOf(e.rate, h);
            // Only the days after today are predicted. On the Wednesday of a Monday to Sunday week
            // 4 of 7 remain, so a prediction of 95000 adds 54286 to the pay so far.
            gross = soFarPay + roundCents(static_cast<double>((per.last - today).count()) *
                                          static_cast<double>(p.prediction) / static_cast<double>(len));
          } else {
            gross = p.prediction;
          }
        }
        const double vac = vacDaysIn(vacs, e.name, per.first, per.last);
        int64_t vacPay = 0;
        // Vacation is paid at 8 hours a day on top of the hours, for hourly staff and only once
        // the period has begun. Holiday pay below has no such wait, so it also raises the gross of
        // future periods.
        if (vac > 0 && !p.salaried && per.first <= today) vacPay = roundCents(static_cast<double>(e.rate) * 8 * vac);
        const staff::Holidays hol = staff::holidaysFor(s.holidays, e.noHolidays, per.first, per.last);
        int64_t holPay = 0;
        std::string holNames;
        for (const auto& d : hol.list) holNames += (holNames.empty() ? "" : ", ") + d.name;
        if (hol.hours > 0 && !p.salaried) holPay = roundCents(static_cast<double>(e.rate) * hol.hours);
        gross += vacPay + holPay;

        lines.beginObject().member("name", e.name).member("pay", p.salaried ? "salary" : "hourly");
        // Several members are left out when they are zero, so a reader of the answer must take a
        // missing one as none.
        if (!p.salaried && e.rate != 0) lines.member("rate", e.rate);
        if (p.salaried && p.salary != 0) lines.member("salary", p.salary);
        hoursMember(lines, "reg", h.regH());
        hoursMember(lines, "ot", h.otH());
        lines.member("gross", gross);
        if (est) lines.member("estimate", true);
        if (staff::round2(soFar) != 0) hoursMember(lines, "soFar", soFar);
        if (soFarPay != 0) lines.member("soFarPay", soFarPay);
        if (est && p.based != 0) lines.member("based", p.based);
        if (p.salaried ? p.salary <= 0 : e.rate <= 0) lines.member("noRate", true);
        if (vac > 0) {
          lines.member("vacDays", vac);
          hoursMember(lines, "vacHours", 8 * vac);
          if (vacPay != 0) lines.member("vacPay", vacPay);
        }
        if (hol.hours > 0) {
          lines.member("holHours", hol.hours);
          if (holPay != 0) lines.member("holPay", holPay);
          if (!holNames.empty()) lines.member("holNames", holNames);
        }
        lines.endObject();
        total += gross;
        // One predicted line makes the whole run an estimate; salaried lines never do.
        estimate = estimate || est;
      }
      lines.endArray();
      w.beginObject().member("payday", staff::dayText(payday)).member("from", staff::dayText(per.first));
      w.member("to", staff::dayText(per.last)).member("total", total).member("estimate", estimate);
      // Judged by the date alone: a payday that is today isn't paid yet.
      w.member("paid", payday < today).key("employees").raw(lines.take()).endObject();
    }
    // The day after the last one leads into the next period, whatever its length.
    per = staff::period(s, staff::dayStart(per.last + days(1)));
  }
  w.endArray().endObject();
  return w.take();
}

void payrollRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/payroll", "ap", [](const web::Host& h, web::ResponseWriter& w, web::Request& r) {
    // This check comes before the data folder is looked up, so a request without the header reads
    // no staff data.
    if (r.headers.get("X-WDL") != "1") return plainBad(w);
    const std::string dir = h.dir(r);
    if (!dirOK(w, h, dir)) return;
    auto out = payrollJSON(dir, r.query("from"), r.query("to"));
    if (!out) return web::jsonError(w, 400, out.error().message(), h.form);
    // Keeps browsers and proxies from storing pay figures.
    w.header().set("Cache-Control", "no-store");
    web::writeJsonText(w, 200, *out, h.form);
  });
}

}  // namespace tessary::ap
