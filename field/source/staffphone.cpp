/*
 * Answers the phone's time clock and vacation requests under /api/tc. A request passes the host's
 * guard, then the check of the data folder, then, for a change, the reading of its body; the staff
 * library does the change itself. Successful changes, and refused punches too, are answered with a
 * summary built afresh from the data folder, so the phone can replace what it shows. Nothing is
 * kept here between requests.
 */
#include "field/source/staffphone.h"

#include <set>

#include "field/source/datadir.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/staff/staff.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kBodyMax = 1 << 20;

// Without a value the 503 has already been written, so the caller must return and write nothing
// more. The same holds for body() below.
std::optional<std::string> dirOK(web::ResponseWriter& w, const std::string& dir) {
  if (dir.empty() || !reachable(dir)) {
    web::jsonError(w, 503, "The data folder can't be reached right now.", kJsonForm);
    return std::nullopt;
  }
  return dir;
}

// A POST body of at most 1 MiB that decodes as a JSON object; otherwise answered here.
std::optional<json::Value> body(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return std::nullopt;
  }
  auto b = web::readUpTo(r, kBodyMax);
  // A body that couldn't be read is turned into a failed parse, so one check covers both. Valid
  // JSON that isn't an object, such as [1], is refused as well, because the handlers look members
  // up by name.
  auto v = b ? json::parse(*b) : Result<json::Value>(failMsg("unread"));
  if (!v || !v->isObject()) {
    web::jsonError(w, 400, "That didn't come through - try again.", kJsonForm);
    return std::nullopt;
  }
  return *v;
}

std::string text(const json::Value& v, std::string_view key) {
  return v.memberText(key, json::Value::NameCase::Ignore);
}

std::string utc(TimePoint t) { return timefmt::formatRfc3339(t, timefmt::Zone::utc()); }

// {"ok": true, "tc": summary} or {"error": message, "tc": summary}.
void answer(web::ResponseWriter& w, int status, const std::string& error, const std::string& dir,
            const std::string& name) {
  json::Writer out;
  out.beginObject();
  if (error.empty()) {
    out.member("ok", true);
  } else {
    out.member("error", error);
  }
  // The summary is already JSON text and goes in raw; as a string member it would be quoted. It is
  // built after the change, so it shows the result.
  out.key("tc").raw(tcSummary(dir, name)).endObject();
  jsonOutText(w, status, out.str());
}

}  // namespace

std::string tcSummary(const std::string& dataDir, const std::string& name) {
  using namespace staff;
  const Settings s = staffLoad(dataDir);
  const Card card = tcLoad(dataDir, name);
  const ClockState st = state(card);
  // Read once, so that today, midnight and the segments agree even if midnight passes while this
  // runs.
  const TimePoint now = tessary::now();
  const Day today = dayOf(now);
  const TimePoint midnight = dayStart(today);
  const auto shifts = shiftOf(card);
  const auto act = active(card);

  // Today's shifts: those that began today, or hold a punch made today, or still run.
  std::set<TimePoint> marked;
  // Marking needs a pass of its own, because a later punch can bring in earlier ones. In at 22:00
  // yesterday and out at 02:00 today: the out marks the shift, the next loop then lists both
  // punches, and the hours come to 4, not just the 2 since midnight.
  for (const auto& p : act) {
    const TimePoint shift = shifts.at(p.id);
    if (shift >= midnight || tcParse(p.at) >= midnight) marked.insert(shift);
  }
  const auto segs = segments(card, now);
  // Catches a shift that began yesterday and has no punch today yet, which neither test above
  // would mark.
  if (!segs.empty() && segs.back().open) marked.insert(segs.back().shift);

  std::vector<Punch> todays;
  std::string shiftFrom;
  for (const auto& p : act) {
    const TimePoint shift = shifts.at(p.id);
    if (!marked.contains(shift)) continue;
    todays.push_back(p);
    // The start of the first listed shift that began before today; it stays empty when all of them
    // began today.
    if (shiftFrom.empty() && shift < midnight) shiftFrom = utc(shift);
  }
  double hours = 0;
  for (const auto& seg : segs)
    if (marked.contains(seg.shift)) hours += std::chrono::duration<double, std::ratio<3600>>(seg.to - seg.from).count();
  // The shift of the latest active punch, given only while the clock isn't off. The check for an
  // empty list guards back().
  const std::string shiftStart = st.state != "off" && !act.empty() ? utc(shifts.at(act.back().id)) : "";

  // Null when the settings don't know the name. The summary is still written, with employee false,
  // rate and salary 0, pay "hourly" and no holidays.
  const Employee* e = s.find(name);
  const bool salaried = e != nullptr && e->pay == "salary";
  // Weekly, and any value not named here, counts as 52.
  const int perYear = s.payPeriod == "biweekly" ? 26 : s.payPeriod == "semimonthly" ? 24 : 52;
  json::Writer w;
  w.beginObject().member("name", name).member("state", st.state).member("since", st.since);
  w.key("today").beginArray();
  for (const auto& p : todays) writePunch(w, p);
  w.endArray();
  // Rounded once, after adding up, so small rounding errors don't pile up over the segments.
  w.member("todayHours", round2(hours)).member("shiftFrom", shiftFrom).member("shiftStart", shiftStart);
  w.key("period");
  writePeriod(w, tcPeriodOf(card, 0, false, s));
  w.key("last");
  writePeriod(w, tcPeriodOf(card, 1, false, s));
  w.key("nextHolidays").beginArray();
  if (e != nullptr) {
    // Adding months keeps the day number, and a day the month lacks rolls over: 31 August plus six
    // months is 31 February, which becomes 3 March, or 2 March in a leap year.
    const Day until{date::year_month_day{today} + date::months(6)};
    for (const auto& h : holidaysFor(s.holidays, e->noHolidays, today, until).list)
      w.beginObject().member("date", h.date).member("name", h.name).member("hours", h.hours).endObject();
  }
  w.endArray();
  w.member("payPeriod", s.payPeriod)
      .member("employee", e != nullptr)
      .member("rate", e != nullptr && !salaried ? e->rate : 0)
      .member("pay", salaried ? "salary" : "hourly")
      .member("salary", salaried ? e->salary : 0)
      .member("periodsPerYear", perYear);
  w.key("vacation");
  writeVacSummary(w, vacSummaryOf(vacLoad(dataDir), name, s));
  w.member("rev", staffRevFor(dataDir, name)).endObject();
  return w.str();
}

void staffPhoneRoutes(web::Router& router, const web::Host& host) {
  using Change = std::function<void(web::ResponseWriter&, const std::string& dir, const std::string& name,
                                    const std::string& who, const json::Value& body)>;
  // The data folder, then the body; the change acts for the session's technician.
  // Recorded as the technician with the phone.
  auto posted = [&](Change change) {
    // Host and change are captured by copy, because the router calls this handler long after this
    // function has returned.
    return host.guard("staff", [host, change](web::ResponseWriter& w, web::Request& r) {
      auto dir = dirOK(w, host.dir(r));
      if (!dir) return;
      // The name comes from the request's own person and not from the body, so a name sent in the
      // body has no effect.
      if (auto b = body(w, r)) change(w, *dir, host.person(r), whoLabel(r), *b);
    });
  };
  router.handle("/api/tc", host.guard("staff", [host](web::ResponseWriter& w, web::Request& r) {
    if (auto dir = dirOK(w, host.dir(r))) jsonOutText(w, 200, tcSummary(*dir, host.person(r)));
  }));
  router.handle("/api/tc/punch", posted([](web::ResponseWriter& w, const std::string& dir, const std::string& name,
                                           const std::string& who, const json::Value& b) {
    auto added = staff::tcPunchAdd(dir, name, text(b, "kind"), text(b, "at"), who, text(b, "rid"));
    // A refused punch gets 409 with the summary as well as the message, so the phone can correct
    // the state it shows.
    answer(w, added ? 200 : 409, added ? "" : added.error().message(), dir, name);
  }));
  router.handle("/api/tc/vacation", posted([](web::ResponseWriter& w, const std::string& dir, const std::string& name,
                                              const std::string& who, const json::Value& b) {
    // Stays 0 when days is missing, isn't a number or can't be read as a double; vacAdd gets that
    // 0.
    double days = 0;
    if (const json::Value* d = json::findCI(b, "days"); d && d->isNumber())
      if (auto x = d->asDouble()) days = *x;
    Status added = staff::vacAdd(dir, name, text(b, "from"), text(b, "to"), days, text(b, "note"), who, text(b, "rid"));
    if (!added) return web::jsonError(w, 400, added.error().message(), kJsonForm);
    answer(w, 200, "", dir, name);
  }));
  router.handle("/api/tc/vacation/cancel", posted([](web::ResponseWriter& w, const std::string& dir,
                                                     const std::string& name, const std::string& who,
                                                     const json::Value& b) {
    // The new status is fixed here, so whatever the body holds, this route can ask for nothing but
    // a cancellation.
    auto changed = staff::vacSet(dir, text(b, "id"), "cancelled", "", who, name);
    if (!changed) return web::jsonError(w, 400, changed.error().message(), kJsonForm);
    answer(w, 200, "", dir, name);
  }));
}

}  // namespace tessary::field
