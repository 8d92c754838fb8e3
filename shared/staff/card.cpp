/*
 * Keeps one time card per person as a JSON record and turns its punches into clock states, worked
 * stretches and shifts. A change takes the process-wide mutex, then the record's lock, reads the
 * card strictly, edits it in memory, saves it and returns it sorted. Plain readers use the lenient
 * load, which gives an empty card when the record is absent or doesn't decode. Removed punches
 * stay in the list with a flag, so calculations start from a filtered, time-ordered copy.
 */
#include <algorithm>
#include <map>

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/records/recordfile.h"
#include "shared/staff/staff.h"
#include "shared/store/records.h"

namespace tessary::staff {
namespace {

std::string cut(std::string_view s, std::size_t n) {
  return std::string(text::cutRunes(text::trimSpace(s), n));
}

bool flag(const json::Value& o, std::string_view k) {
  const json::Value* v = o.find(k);
  return v != nullptr && v->asBool();
}

// Decoding faults in single members are ignored, as for every reader of the card.
Card decodeCard(const json::Value& v) {
  Card c;
  c.name = v.memberText("name");
  const json::Value* ps = v.find("punches");
  if (ps != nullptr && ps->isArray()) {
    for (const auto& p : ps->array()) {
      if (!p.isObject()) continue;
      c.punches.push_back(Punch{.id = p.memberText("id"),
                                .at = p.memberText("at"),
                                .kind = p.memberText("kind"),
                                .by = p.memberText("by"),
                                .rid = p.memberText("rid"),
                                .office = flag(p, "office"),
                                .note = p.memberText("note"),
                                .sent = p.memberText("sent"),
                                .removed = flag(p, "removed"),
                                .removedBy = p.memberText("removedBy"),
                                .removedAt = p.memberText("removedAt")});
    }
  }
  return c;
}

// Compares the stored text, not parsed times. This works because both add functions write at with
// formatUtcMillis, one fixed UTC layout. The sort is stable, so two punches at the same
// millisecond keep the order they were added in, and the later one decides the state.
void sortPunches(std::vector<Punch>& ps) {
  std::stable_sort(ps.begin(), ps.end(), [](const Punch& a, const Punch& b) { return a.at < b.at; });
}

std::string unreadableCard(std::string_view name) {
  return "The time card of " + std::string(name) +
         " can't be read. It is kept as it is and nothing was saved over it.";
}

// The card for a change: a record that exists but doesn't decode is refused, never replaced.
Result<Card> loadForChange(const std::string& dataDir, std::string_view name) {
  // Three outcomes: a decodable record is loaded, a record not found starts an empty card, and
  // anything else is an error. Without the last, a failed read would look like a new employee, and
  // the next save would replace the whole card with one punch.
  auto got = store::GetRev(dataDir, store::TimeCards, tcSlug(name));
  Card c;
  if (got) {
    auto v = json::parse(got->first);
    if (!v || !v->isObject()) return fail(ErrRefused, unreadableCard(text::trimSpace(name)));
    c = decodeCard(*v);
  } else if (!got.error().is(ErrNotFound)) {
    return failMsg(unreadableCard(text::trimSpace(name)));
  }
  // tcSave derives the record key from card.name, so this must be the name whose slug the caller
  // locked; a stored name that differs could send the save to another record.
  c.name = std::string(text::trimSpace(name));
  return c;
}

std::int64_t unixNanos(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

// The first of each pair is the stored kind, which both add functions check their input against;
// the second is its label. A new kind also needs handling in state, stateAt, stepAllowed,
// stepRefusal and segments: the state functions treat an unknown kind as off, and segments skips
// it.
const std::vector<std::pair<std::string, std::string>>& punchKinds() {
  static const std::vector<std::pair<std::string, std::string>> kinds = {{"in", "Clocked in"},
                                                                         {"lunch", "Out to lunch"},
                                                                         {"back", "Back from lunch"},
                                                                         {"out", "Clocked out for the day"}};
  return kinds;
}

// Record key for a name: lower-cased, with each run of other characters between kept ones turned
// into one hyphen. "Ann  O'Neil!" gives "ann-o-neil". Names that differ just in case or
// punctuation share a card, and a name that leaves no a-z or 0-9 gives "unnamed". Changing the
// rule would detach cards already stored.
std::string tcSlug(std::string_view name) {
  const std::string lower = text::simpleLower(text::trimSpace(name));
  std::string out;
  bool gap = false;
  for (char ch : lower) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += ch;
    } else {
      gap = true;
    }
  }
  if (out.empty()) return "unnamed";
  if (out.size() > 60) out.resize(60);
  return out;
}

Card tcLoad(const std::string& dataDir, std::string_view name) {
  Card c;
  if (auto got = store::Get(dataDir, store::TimeCards, tcSlug(name))) {
    if (auto v = json::parse(*got); v && v->isObject()) c = decodeCard(*v);
  }
  c.name = std::string(text::trimSpace(name));
  return c;
}

void writePunch(json::Writer& w, const Punch& p) {
  w.beginObject().member("id", p.id).member("at", p.at).member("kind", p.kind);
  if (!p.by.empty()) w.member("by", p.by);
  if (!p.rid.empty()) w.member("rid", p.rid);
  if (p.office) w.member("office", true);
  if (!p.note.empty()) w.member("note", p.note);
  if (!p.sent.empty()) w.member("sent", p.sent);
  if (p.removed) w.member("removed", true);
  if (!p.removedBy.empty()) w.member("removedBy", p.removedBy);
  if (!p.removedAt.empty()) w.member("removedAt", p.removedAt);
  w.endObject();
}

std::string cardJSON(const Card& c) {
  json::Writer w = records::qWriter();
  w.beginObject().member("name", c.name).key("punches").beginArray();
  for (const auto& p : c.punches) writePunch(w, p);
  w.endArray().endObject();
  return w.take();
}

// The card is passed by value, so the sort here doesn't reach the caller's list; callers that
// return the card sort it again.
Status tcSave(const std::string& dataDir, Card card) {
  sortPunches(card.punches);
  return records::qPut(dataDir, store::TimeCards, tcSlug(card.name), json::Value::raw(cardJSON(card)));
}

TimePoint tcParse(std::string_view at) {
  auto t = timefmt::parseRfc3339(at);
  return t ? *t : TimePoint{};
}

std::vector<Punch> active(const Card& c) {
  std::vector<Punch> out;
  for (const auto& p : c.punches)
    if (!p.removed) out.push_back(p);
  sortPunches(out);
  return out;
}

ClockState state(const Card& c) {
  const auto act = active(c);
  if (act.empty()) return {"off", ""};
  const Punch& last = act.back();
  if (last.kind == "in" || last.kind == "back") return {"in", last.at};
  if (last.kind == "lunch") return {"lunch", last.at};
  return {"off", last.at};
}

// Walks the punches with two marks: start opens the current worked stretch, shift remembers when
// the shift it belongs to began. Lunch closes the stretch but keeps the shift; out clears both. In
// 08:00, lunch 12:00, back 12:30, out 17:00 gives 08:00-12:00 and 12:30-17:00, both with shift
// 08:00. A stretch of zero length is dropped.
std::vector<Seg> segments(const Card& c, TimePoint now) {
  std::vector<Seg> out;
  bool hasStart = false, hasShift = false;
  TimePoint start{}, shift{};
  for (const auto& p : active(c)) {
    const TimePoint t = tcParse(p.at);
    if (p.kind == "in") {
      shift = t;
      hasShift = true;
      if (!hasStart) start = t, hasStart = true;
    } else if (p.kind == "back") {
      if (!hasShift) shift = t, hasShift = true;
      if (!hasStart) start = t, hasStart = true;
    } else if (p.kind == "lunch" || p.kind == "out") {
      if (hasStart && t > start) out.push_back(Seg{start, t, false, hasShift ? shift : start});
      hasStart = false;
      if (p.kind == "out") hasShift = false;
    }
  }
  if (hasStart && now > start) out.push_back(Seg{start, now, true, hasShift ? shift : start});
  return out;
}

// Maps each punch id to the start of its shift. An out still belongs to the shift it ends, hence
// the reset comes after the assignment. Removed punches take no part in shifts; the second loop
// gives them their own time.
std::map<std::string, TimePoint> shiftOf(const Card& c) {
  std::map<std::string, TimePoint> out;
  std::optional<TimePoint> shift;
  for (const auto& p : active(c)) {
    const TimePoint t = tcParse(p.at);
    if (p.kind == "in" || !shift) shift = t;
    out[p.id] = *shift;
    if (p.kind == "out") shift.reset();
  }
  for (const auto& p : c.punches)
    if (!out.contains(p.id)) out[p.id] = tcParse(p.at);
  return out;
}

Result<Card> tcOfficeAdd(const std::string& dataDir, std::string_view name, std::string_view kind,
                         std::string_view local, std::string_view note, std::string_view by) {
  // Mutex first, record lock second, as in the other two changes. Keep that order, and don't call
  // one change from another: the mutex isn't recursive.
  std::lock_guard hold(staffMu());
  const std::string who = cut(name, 80);
  const auto& kinds = punchKinds();
  const bool known = std::any_of(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
  if (who.empty() || !known) return fail(ErrRefused, "Pick the employee and what to add.");

  // "YYYY-MM-DDTHH:MM" in the computer's zone.
  std::optional<TimePoint> at;
  if (local.size() == 16 && local[10] == 'T' && local[13] == ':') {
    auto day = timefmt::parseDay(local.substr(0, 10));
    auto digits = [&](std::size_t i) {
      return local[i] >= '0' && local[i] <= '9' && local[i + 1] >= '0' && local[i + 1] <= '9';
    };
    if (day && digits(11) && digits(14)) {
      const int hh = (local[11] - '0') * 10 + (local[12] - '0');
      const int mm = (local[14] - '0') * 10 + (local[15] - '0');
      if (hh < 24 && mm < 60) {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so 2026-03-09 becomes 126, 2 and 9.
        // The -1 below leaves daylight saving time to the C library.
        tm.tm_year = day->year - 1900;
        tm.tm_mon = day->month - 1;
        tm.tm_mday = day->day;
        tm.tm_hour = hh;
        tm.tm_min = mm;
        tm.tm_isdst = -1;
        const std::time_t secs = std::mktime(&tm);
        if (secs != static_cast<std::time_t>(-1)) at = std::chrono::system_clock::from_time_t(secs);
      }
    }
  }
  if (!at) return fail(ErrRefused, "Enter the date and time.");
  const TimePoint now = tessary::now();
  if (*at > now + std::chrono::minutes(10)) return fail(ErrRefused, "That time hasn't happened yet.");

  auto lock = store::Lock(dataDir, store::TimeCards, tcSlug(who));
  if (!lock) return fail(lock.error());
  auto card = loadForChange(dataDir, who);
  if (!card) return card;
  // No stepAllowed check here, unlike tcPunchAdd: a missed punch can be filled in between others,
  // and the sort puts it in its place.
  card->punches.push_back(Punch{.id = "p" + std::to_string(unixNanos(now)),
                                .at = timefmt::formatUtcMillis(*at),
                                .kind = std::string(kind),
                                .by = cut(by, 120),
                                .office = true,
                                .note = cut(note, 200),
                                .sent = records::qNow()});
  if (auto r = tcSave(dataDir, *card); !r) return fail(r.error());
  sortPunches(card->punches);
  return card;
}

namespace {

// The clock state just before t, from the active punches up to it.
std::string stateAt(const Card& c, TimePoint t) {
  std::string st = "off";
  for (const auto& p : active(c)) {
    if (tcParse(p.at) > t) break;
    st = p.kind == "in" || p.kind == "back" ? "in" : p.kind == "lunch" ? "lunch" : "off";
  }
  return st;
}

bool stepAllowed(std::string_view from, std::string_view kind) {
  if (from == "off") return kind == "in";
  if (from == "in") return kind == "lunch" || kind == "out";
  return kind == "back" || kind == "out";
}

std::string stepRefusal(std::string_view from, std::string_view kind) {
  static const std::map<std::string, std::string, std::less<>> sentence = {
      {"off", "You're not clocked in"}, {"in", "You're already clocked in"}, {"lunch", "You're out to lunch"}};
  static const std::map<std::string, std::string, std::less<>> button = {{"in", "Clock in"},
                                                                        {"lunch", "Clock out for lunch"},
                                                                        {"back", "Clock in from lunch"},
                                                                        {"out", "Clock out for the day"}};
  // Both lookups are dereferenced unchecked: from must be a state that stateAt returns, and kind
  // one already matched against punchKinds.
  return sentence.find(from)->second + ", so \"" + button.find(kind)->second +
         "\" can't be done right now. Ask dispatch to fix your time card if something was missed.";
}

}  // namespace

Result<Card> tcPunchAdd(const std::string& dataDir, std::string_view name, std::string_view kind,
                        std::string_view at, std::string_view by, std::string_view rid) {
  std::lock_guard hold(staffMu());
  const std::string who = cut(name, 80);
  if (who.empty()) return fail(ErrRefused, "Sign in first.");
  const auto& kinds = punchKinds();
  if (std::none_of(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; }))
    return fail(ErrRefused, "Unknown time clock button.");
  auto lock = store::Lock(dataDir, store::TimeCards, tcSlug(who));
  if (!lock) return fail(lock.error());
  auto card = loadForChange(dataDir, who);
  if (!card) return card;
  const std::string reqID = cut(rid, 60);
  // A resend with the same rid returns the card without a second punch. Removed punches match too,
  // so a late resend doesn't bring one back. This must come before the step check, which would
  // refuse the repeat: after a stored "in", another "in" isn't allowed.
  if (!reqID.empty() && std::any_of(card->punches.begin(), card->punches.end(),
                                    [&](const Punch& p) { return p.rid == reqID; })) {
    sortPunches(card->punches);
    return card;
  }
  // A punch made without signal keeps the time it was tapped; a clock far off does not count.
  const TimePoint now = tessary::now();
  TimePoint when = now;
  // A tap two hours ago keeps its time, one three minutes ahead of this clock is cut to now, and
  // unreadable text or a time over 31 days old gives now.
  if (auto t = timefmt::parseRfc3339(at); t && *t < now + std::chrono::minutes(5) && *t > now - std::chrono::days(31))
    when = std::min(*t, now);
  // Judged at the punch's own time, not the present: a lunch tapped at 12:00 that arrives at 13:00
  // is checked against the "in" from 08:00.
  const std::string from = stateAt(*card, when);
  if (!stepAllowed(from, kind)) return fail(ErrRefused, stepRefusal(from, kind));
  card->punches.push_back(Punch{.id = "p" + std::to_string(unixNanos(now)),
                                .at = timefmt::formatUtcMillis(when),
                                .kind = std::string(kind),
                                .by = cut(by, 120),
                                .rid = reqID,
                                .sent = records::qNow()});
  if (auto r = tcSave(dataDir, *card); !r) return fail(r.error());
  sortPunches(card->punches);
  return card;
}

Result<Card> tcOfficeRemove(const std::string& dataDir, std::string_view name, std::string_view id,
                            std::string_view by) {
  std::lock_guard hold(staffMu());
  auto lock = store::Lock(dataDir, store::TimeCards, tcSlug(name));
  if (!lock) return fail(lock.error());
  auto card = loadForChange(dataDir, name);
  if (!card) return card;
  for (auto& p : card->punches) {
    // A punch already removed is passed over, so a second removal is refused and the first
    // removedBy and removedAt stay.
    if (p.id != id || p.removed) continue;
    p.removed = true;
    p.removedBy = cut(by, 120);
    p.removedAt = records::qNow();
    if (auto r = tcSave(dataDir, *card); !r) return fail(r.error());
    sortPunches(card->punches);
    return card;
  }
  return fail(ErrRefused, "That punch wasn't found - the time card may have changed. Refresh and try again.");
}

}  // namespace tessary::staff
