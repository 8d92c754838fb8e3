// The stored form of an entry and of its moment.

#include <chrono>
#include <string>
#include <string_view>

#include "shared/changelog/changelog.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"

namespace tessary::changelog {

namespace chr = std::chrono;

// Takes the offset the local zone has at t itself, not the present one, so a summer moment keeps
// its summer offset when this runs in winter.
Moment localMoment(chr::sys_time<chr::nanoseconds> t) {
  return Moment{t,
                timefmt::offsetSeconds(chr::time_point_cast<TimePoint::duration>(t), timefmt::Zone::local())};
}

std::string formatMoment(const Moment& m) { return timefmt::formatRfc3339Nano(m.time, m.offsetSeconds); }

// Stricter than core's reader in one way only: the "T" and the "Z" must be capitals.
Result<Moment> parseMoment(std::string_view s) {
  auto p = timefmt::parseRfc3339Offset(s);
  // The order of the tests matters: s[10] and s.back() are read only once the parse has succeeded,
  // which rules out text too short for them.
  if (!p || s[10] != 'T' || s.back() == 'z') return failMsg("bad time \"" + std::string(s) + "\"");
  return Moment{p->time, p->offsetSeconds};
}

std::string encodeEntry(const Entry& e) {
  // These options are part of the stored form; a change to either alters the bytes of every entry
  // written from then on.
  json::Writer w(json::EncodeOptions{.indent = 1, .escapeHtml = true});
  writeEntry(w, e);
  return w.take();
}

// Members go out in a fixed order. The id, at, who, program, area and action members are written
// even when empty; the others are left out when empty or zero, and decodeEntry reads their absence
// back as the same value.
void writeEntry(json::Writer& w, const Entry& e) {
  w.beginObject();
  w.member("id", e.id);
  w.member("at", formatMoment(e.at));
  w.member("who", e.who);
  if (!e.user.empty()) w.member("user", e.user);
  w.member("program", e.program);
  if (!e.computer.empty()) w.member("computer", e.computer);
  w.member("area", e.area);
  w.member("action", e.action);
  if (!e.target.empty()) w.member("target", e.target);
  if (!e.changes.empty()) {
    w.key("changes").beginArray();
    for (const Change& c : e.changes) {
      w.beginObject();
      w.member("field", c.field);
      if (!c.from.empty()) w.member("from", c.from);
      if (!c.to.empty()) w.member("to", c.to);
      w.endObject();
    }
    w.endArray();
  }
  if (e.more != 0) w.member("more", e.more);
  w.endObject();
}

namespace {

// An optional text member: missing or null gives empty, another type is an error.
Status text(const json::Value& obj, std::string_view name, std::string& out) {
  auto v = json::optString(obj, name);
  if (!v) return std::unexpected(v.error());
  out = v->value_or("");
  return ok();
}

}  // namespace

// Lenient about missing members but strict about types: "{}" gives an entry with empty texts,
// while a number in place of a text fails the whole entry. Nothing half-filled is returned, since
// each error leaves at once.
Result<Entry> decodeEntry(std::string_view bytes) {
  auto doc = json::parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->isObject()) return failMsg("a change-log entry must be a JSON object");
  const json::Value& o = *doc;

  Entry e;
  for (auto [name, field] : {std::pair{"id", &e.id},
                             {"who", &e.who},
                             {"user", &e.user},
                             {"program", &e.program},
                             {"computer", &e.computer},
                             {"area", &e.area},
                             {"action", &e.action},
                             {"target", &e.target}}) {
    if (auto st = text(o, name, *field); !st) return std::unexpected(st.error());
  }
  std::string at;
  if (auto st = text(o, "at", at); !st) return std::unexpected(st.error());
  // A missing or empty time leaves e.at at its default; one that is present but malformed is an
  // error.
  if (!at.empty()) {
    auto m = parseMoment(at);
    if (!m) return std::unexpected(m.error());
    e.at = *m;
  }
  auto more = json::optInt(o, "more");
  if (!more) return std::unexpected(more.error());
  e.more = more->value_or(0);

  if (const json::Value* list = json::findCI(o, "changes"); list && !list->isNull()) {
    if (!list->isArray()) return failMsg("changes: not a list");
    for (const json::Value& item : list->array()) {
      // A null item still counts as a change, an empty one, so the items after it keep their
      // positions.
      if (item.isNull()) {
        e.changes.emplace_back();
        continue;
      }
      if (!item.isObject()) return failMsg("changes: not an object");
      Change c;
      for (auto [name, field] : {std::pair{"field", &c.field}, {"from", &c.from}, {"to", &c.to}}) {
        if (auto st = text(item, name, *field); !st) return std::unexpected(st.error());
      }
      e.changes.push_back(std::move(c));
    }
  }
  return e;
}

}  // namespace tessary::changelog
