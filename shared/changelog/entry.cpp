// The stored form of an entry and of its moment.

#include <charconv>
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shared/changelog/changelog.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"

namespace tessary::changelog {

namespace chr = std::chrono;

Moment localMoment(chr::sys_time<chr::nanoseconds> t) {
  return Moment{t,
                timefmt::offsetSeconds(chr::time_point_cast<TimePoint::duration>(t), timefmt::Zone::local())};
}

std::string formatMoment(const Moment& m) {
  auto local = m.time + chr::seconds(m.offsetSeconds);
  auto day = chr::floor<chr::days>(local);
  chr::year_month_day ymd(day);
  auto tod = local - day;
  auto secs = chr::duration_cast<chr::seconds>(tod).count();
  auto nanos = (tod - chr::seconds(secs)).count();

  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                secs / 3600, secs / 60 % 60, secs % 60);
  if (nanos != 0) {
    std::string frac = fmt::format("{:09}", nanos);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (m.offsetSeconds == 0) return out + "Z";
  int off = m.offsetSeconds / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return out + fmt::format("{}{:02}:{:02}", sign, off / 60, off % 60);
}

namespace {

// Reads exactly n digits at pos.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

Result<Moment> parseMoment(std::string_view s) {
  auto bad = [&] { return failMsg("bad time \"" + std::string(s) + "\""); };
  int y, mo, d, h, mi, sec;
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, sec)) {
    return bad();
  }
  chr::year_month_day ymd{chr::year(y), chr::month(mo), chr::day(d)};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return bad();

  std::size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;  // digits beyond the ninth are dropped
      scale /= 10;
      ++pos;
    }
    if (pos == start) return bad();
  }
  int offset = 0;
  std::string_view zone = s.substr(pos);
  if (zone != "Z") {
    int oh, om;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) || zone[3] != ':' ||
        !digits(zone, 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 60 + om) * 60 * (zone[0] == '-' ? -1 : 1);
  }
  auto local =
      chr::sys_days(ymd) + chr::hours(h) + chr::minutes(mi) + chr::seconds(sec) + chr::nanoseconds(nanos);
  return Moment{local - chr::seconds(offset), offset};
}

std::string encodeEntry(const Entry& e) {
  json::Writer w(json::EncodeOptions{.indent = 1, .escapeHtml = true});
  writeEntry(w, e);
  return w.take();
}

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
