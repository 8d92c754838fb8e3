/*
 * Keeps time-off requests in one JSON file and works out what each person has used and has left. A
 * change runs under staffMu and then the file's lock: loadForChange reads the whole list, vacAdd
 * or vacSet alters it in memory, and vacSave writes the whole list back. Reading for display goes
 * through vacLoad, which takes no lock and gives an empty list on failure. vacSummaryOf works on a
 * list it is handed and doesn't touch the file.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/records/recordfile.h"
#include "shared/staff/staff.h"
#include "shared/store/records.h"

namespace tessary::staff {
namespace {

// Trims before cutting, so blanks at the front don't use up the limit. The result is an owned
// string and can outlive the view passed in.
std::string cut(std::string_view s, std::size_t n) {
  return std::string(text::cutRunes(text::trimSpace(s), n));
}

// The requests of a decoded file; nothing when it isn't the file's shape.
Result<std::vector<VacReq>> decodeVac(std::string_view b) {
  auto v = json::parse(b);
  if (!v || !v->isObject()) return failMsg("not a requests file");
  std::vector<VacReq> out;
  const json::Value* list = v->find("requests");
  // An object without "requests", or with null there, is a valid file holding no requests; any
  // other non-array fails the whole decode.
  if (list == nullptr || list->isNull()) return out;
  if (!list->isArray()) return failMsg("not a requests file");
  for (const auto& r : list->array()) {
    // A row that isn't an object is passed over, so one odd row doesn't make the rest unreadable.
    if (!r.isObject()) continue;
    VacReq q{.id = r.memberText("id"),
             .name = r.memberText("name"),
             .from = r.memberText("from"),
             .to = r.memberText("to"),
             .note = r.memberText("note"),
             .status = r.memberText("status"),
             .at = r.memberText("at"),
             .by = r.memberText("by"),
             .rid = r.memberText("rid"),
             .decidedBy = r.memberText("decidedBy"),
             .decidedAt = r.memberText("decidedAt"),
             .reply = r.memberText("reply")};
    // Anything but a number in "days" leaves the VacReq default in place.
    if (const json::Value* d = r.find("days"); d != nullptr && d->isNumber())
      if (auto x = d->asDouble()) q.days = *x;
    out.push_back(std::move(q));
  }
  return out;
}

// The file's text, or nothing when it doesn't exist; any other failure to read is an error.
Result<std::optional<std::string>> readIfThere(const std::string& path) {
  std::error_code ec;
  // exists() gives false both for a missing file and for a failed lookup; only ec tells them
  // apart. Without this check an unreachable folder would look like an empty list, and the next
  // change would be built on that.
  if (!std::filesystem::exists(path, ec)) {
    if (ec) return failMsg("The time-off requests can't be reached right now.");
    return std::optional<std::string>{};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return failMsg("The time-off requests can't be read right now.");
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::optional<std::string>(ss.str());
}

// The requests for a change, the caller holding the file's lock: a file that is there but doesn't
// read or decode is refused, never replaced.
Result<std::vector<VacReq>> loadForChange(const std::string& dataDir) {
  auto b = readIfThere(vacationFile(dataDir));
  if (!b) return fail(b.error());
  // Only a missing file starts a fresh list. A file that exists but holds no text still goes on to
  // decodeVac.
  if (!*b) return std::vector<VacReq>{};
  auto v = decodeVac(**b);
  if (!v)
    return failMsg(
        "The time-off requests (zuriredu/vacation.json) can't be read. The file is kept as it is "
        "and nothing was saved over it.");
  return v;
}

std::optional<Day> dayFrom(std::string_view text) {
  auto d = timefmt::parseDay(text);
  if (!d) return std::nullopt;
  return Day{date::year_month_day{date::year{d->year}, date::month{static_cast<unsigned>(d->month)},
                                  date::day{static_cast<unsigned>(d->day)}}};
}

// The weekday count in its shortest form ("3", "2.5").
std::string shortNumber(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

}  // namespace

// Turns every failure into an empty list, so a caller can't tell "none" from "unreadable". Don't
// pass its result to vacSave: changes start from loadForChange, which refuses in that case.
std::vector<VacReq> vacLoad(const std::string& dataDir) {
  auto b = readIfThere(vacationFile(dataDir));
  if (!b || !*b) return {};
  auto v = decodeVac(**b);
  return v ? *v : std::vector<VacReq>{};
}

// Used for both the saved file and the summary, so a member added here shows up in both. Optional
// texts are left out when empty, while days is written even when it is 0.
void writeVacReq(json::Writer& w, const VacReq& r) {
  w.beginObject()
      .member("id", r.id)
      .member("name", r.name)
      .member("from", r.from)
      .member("to", r.to)
      .member("days", r.days);
  if (!r.note.empty()) w.member("note", r.note);
  w.member("status", r.status).member("at", r.at);
  if (!r.by.empty()) w.member("by", r.by);
  if (!r.rid.empty()) w.member("rid", r.rid);
  if (!r.decidedBy.empty()) w.member("decidedBy", r.decidedBy);
  if (!r.decidedAt.empty()) w.member("decidedAt", r.decidedAt);
  if (!r.reply.empty()) w.member("reply", r.reply);
  w.endObject();
}

// Replaces the whole file with the given list, so reqs must hold every request and not just the
// changed one. It takes no lock itself; vacAdd and vacSet hold theirs across the load and this
// save.
Status vacSave(const std::string& dataDir, std::vector<VacReq> reqs) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir + "/zuriredu", ec);
  if (ec) return failMsg("The zuriredu folder can't be made: " + ec.message());
  // Newest first, comparing the "at" stamps as text. The stable sort keeps rows with equal stamps
  // in their existing order, so repeated saves don't shuffle them.
  std::stable_sort(reqs.begin(), reqs.end(), [](const VacReq& a, const VacReq& b) { return a.at > b.at; });
  json::Writer w = records::qWriter();
  w.beginObject().key("requests").beginArray();
  for (const auto& r : reqs) writeVacReq(w, r);
  w.endArray().endObject();
  return records::qWrite(vacationFile(dataDir), json::Value::raw(w.take()));
}

// Counts Monday to Friday with both ends included: Friday 2025-07-04 to Monday 2025-07-07 gives 2.
// Holidays aren't taken out. The result is 0 when a date doesn't parse or when to is before from.
// It steps one day at a time, so vacAdd limits the span before calling it.
double vacWeekdays(std::string_view from, std::string_view to) {
  auto a = timefmt::parseDay(from);
  auto b = timefmt::parseDay(to);
  if (!a || !b) return 0;
  auto asDay = [](const timefmt::Day& d) {
    return Day{date::year_month_day{date::year{d.year}, date::month{static_cast<unsigned>(d.month)},
                                    date::day{static_cast<unsigned>(d.day)}}};
  };
  double n = 0;
  for (Day d = asDay(*a), last = asDay(*b); d <= last; d += date::days(1)) {
    const date::weekday wd{d};
    if (wd != date::Saturday && wd != date::Sunday) n += 1;
  }
  return n;
}

// Requests are tied to people by name, so blanks around the name and letter case must not matter.
bool sameStaff(std::string_view a, std::string_view b) {
  return text::equalFold(text::trimSpace(a), text::trimSpace(b));
}

// An empty person means the office is acting; otherwise person is the staff member, who may only
// cancel their own pending request. The office may set any of the four statuses from any other.
// Returns the request as it was saved.
Result<VacReq> vacSet(const std::string& dataDir, std::string_view id, std::string_view status,
                      std::string_view reply, std::string_view who, std::string_view person) {
  // Taken before the file lock, as in vacAdd. Keep that order in both, since opposite orders could
  // leave two threads waiting for each other.
  std::lock_guard hold(staffMu());
  // The field program changes the same file: the store's lock keeps one writer at a time.
  auto lock = store::LockRecordPath(dataDir, vacationFile(dataDir));
  if (!lock) return fail(lock.error());
  auto loaded = loadForChange(dataDir);
  if (!loaded) return fail(loaded.error());
  std::vector<VacReq> reqs = std::move(*loaded);
  const bool office = person.empty();
  auto it = std::find_if(reqs.begin(), reqs.end(), [&](const VacReq& r) { return r.id == id; });
  // Someone else's request gets the same answer as an unknown id, so staff can't learn that it
  // exists.
  if (it == reqs.end() || (!office && !sameStaff(it->name, person)))
    return fail(ErrRefused, "That request wasn't found.");
  if (status == "approved" || status == "denied") {
    if (!office) return fail(ErrRefused, "Only dispatch can approve or deny.");
  } else if (status == "pending") {
    if (!office) return fail(ErrRefused, "Only dispatch can reopen a request.");
  } else if (status == "cancelled") {
    if (!office && it->status != "pending")
      return fail(ErrRefused, "This request was already " + it->status + " - ask dispatch to change it.");
  } else {
    return fail(ErrRefused, "Unknown status.");
  }
  it->status = std::string(status);
  it->decidedBy = cut(who, 120);
  it->decidedAt = records::qNow();
  // The office's reply replaces the old one even when it is empty. A staff member cancelling
  // leaves the reply alone.
  if (office) it->reply = cut(reply, 500);
  // A reopened request has no decision yet, so the name and time just set are taken off again.
  if (status == "pending") {
    it->decidedBy.clear();
    it->decidedAt.clear();
  }
  // Copied before the list is moved into vacSave, because it points into that list.
  VacReq changed = *it;
  if (auto r = vacSave(dataDir, std::move(reqs)); !r) return fail(r.error());
  return changed;
}

// Checks that need only the arguments come first, so a refused request never waits for the file
// lock or reads the file.
Status vacAdd(const std::string& dataDir, std::string_view name, std::string_view from, std::string_view to,
              double days, std::string_view note, std::string_view by, std::string_view rid) {
  std::lock_guard hold(staffMu());
  const auto first = dayFrom(from), last = dayFrom(to);
  if (!first || !last) return fail(ErrRefused, "Pick the first and last day off.");
  if (*last < *first) return fail(ErrRefused, "The last day off is before the first day.");
  // Local midnights, so a daylight-saving change between them counts its hour.
  if (dayStart(*last) - dayStart(*first) > std::chrono::hours(2160))
    return fail(ErrRefused, "That's more than 90 days - ask dispatch.");
  // Allows a start up to 30 days back: on 2025-07-31 the first day may be 2025-07-01 but not
  // 2025-06-30.
  if (*first < dayOf(tessary::now()) - date::days(30)) return fail(ErrRefused, "That date has passed - ask dispatch.");
  const double weekdays = vacWeekdays(from, to);
  if (weekdays == 0) return fail(ErrRefused, "Those dates are a weekend - no vacation days needed.");
  // Zero or negative days means all weekdays in the range. The figure is rounded to the nearest
  // half day: 1.3 doubles to 2.6, rounds to 3 and gives 1.5. With 2 weekdays, 2.2 becomes 2 and
  // passes, while 2.3 becomes 2.5 and is refused. A tiny 0.2 rounds to 0 and is refused too.
  const double asked = std::round((days > 0 ? days : weekdays) * 2) / 2;
  if (asked <= 0 || asked > weekdays + 0.001)
    return fail(ErrRefused, "Those dates have " + shortNumber(weekdays) +
                                " work day(s) - the days off can't be more than that.");

  auto lock = store::LockRecordPath(dataDir, vacationFile(dataDir));
  if (!lock) return fail(lock.error());
  auto loaded = loadForChange(dataDir);
  if (!loaded) return fail(loaded.error());
  std::vector<VacReq> reqs = std::move(*loaded);
  const std::string person = cut(name, 80), reqID = cut(rid, 60);
  for (const auto& r : reqs) {
    // A repeat with the same rid reports success and adds nothing. It is tested before the
    // overlap, or a resent request would be refused because of its own saved row.
    if (!reqID.empty() && r.rid == reqID) return ok();
    // Both ranges include their last day, so 07-01 to 07-04 clashes with one starting 07-04 but
    // not 07-05. The dates are compared as text, which follows the calendar only for zero-padded
    // year-month-day. Denied and cancelled requests don't block.
    if (sameStaff(r.name, person) && (r.status == "pending" || r.status == "approved") && !(r.from > to) &&
        !(from > r.to))
      return fail(ErrRefused, "You already have a request for " + r.from + " - " + r.to + " (" + r.status + ").");
  }
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(tessary::now().time_since_epoch()).count();
  reqs.push_back(VacReq{.id = "v" + std::to_string(nanos),
                        .name = person,
                        .from = std::string(from),
                        .to = std::string(to),
                        .days = asked,
                        .note = cut(note, 500),
                        .status = "pending",
                        .at = records::qNow(),
                        .by = cut(by, 120),
                        .rid = reqID});
  return vacSave(dataDir, std::move(reqs));
}

// Lists the person's requests from all years and in every status, but adds up only those of the
// current local year.
VacSummary vacSummaryOf(const std::vector<VacReq>& reqs, std::string_view name, const Settings& s) {
  VacSummary v;
  v.year = timefmt::civil(tessary::now(), timefmt::Zone::local()).year;
  // Without a matching employee, set and perYear keep their defaults.
  if (const Employee* e = s.find(name)) {
    v.perYear = e->vacDays;
    v.set = true;
  }
  const std::string prefix = std::to_string(v.year) + "-";
  for (const auto& r : reqs) {
    if (!sameStaff(r.name, name)) continue;
    v.requests.push_back(r);
    // The start date alone decides the year: 2025-12-30 to 2026-01-03 counts wholly towards 2025.
    if (!r.from.starts_with(prefix)) continue;
    if (r.status == "approved") v.used += r.days;
    if (r.status == "pending") v.pending += r.days;
  }
  // Pending days aren't taken off: 10 per year with 3 approved and 2 pending leaves 7. The result
  // goes below zero when more is approved than perYear.
  v.left = v.perYear - v.used;
  return v;
}

void writeVacSummary(json::Writer& w, const VacSummary& v) {
  w.beginObject()
      .member("year", v.year)
      .member("perYear", v.perYear)
      .member("set", v.set)
      .member("used", v.used)
      .member("pending", v.pending)
      .member("left", v.left)
      .key("requests")
      .beginArray();
  for (const auto& r : v.requests) writeVacReq(w, r);
  w.endArray().endObject();
}

}  // namespace tessary::staff
