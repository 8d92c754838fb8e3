#include "shared/store/pg/moved.h"

#include <array>

#include "shared/core/timefmt.h"
#include "shared/json/json.h"

namespace tessary::store::pg {

namespace {

const Stmt kReadMoved{"wdl_read_moved", "SELECT value FROM wdl_info WHERE key = 'moved'"};

// A decoded marker, or nullopt when the value is not JSON or has no usable time. The zero
// moment ("0001-01-01T00:00:00Z", which a writer without a time produces) counts as no time.
std::optional<MovedInfo> decodeMoved(std::string_view text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return std::nullopt;
  auto at = json::optString(*v, "at");
  if (!at || !*at || (*at)->starts_with("0001-01-01T00:00:00")) return std::nullopt;
  auto when = timefmt::parseRfc3339(**at);
  if (!when) return std::nullopt;
  MovedInfo m;
  m.at = *when;
  if (auto from = json::optString(*v, "from"); from && *from) m.from = **from;
  if (auto file = json::optString(*v, "file"); file && *file) m.file = **file;
  if (const json::Value* kept = json::findCI(*v, "kept"); kept != nullptr && kept->isObject()) {
    for (const auto& [k, val] : kept->object()) {
      if (val.isString()) m.kept[k] = val.str();
    }
  }
  return m;
}

}  // namespace

std::string encodeMovedInfo(const MovedInfo& m) {
  json::Writer w(json::EncodeOptions{.indent = 0, .escapeHtml = false});
  w.beginObject()
      .member("at", timefmt::formatRfc3339Nano(m.at, timefmt::Zone::local()))
      .member("from", m.from);
  if (!m.file.empty()) w.member("file", m.file);
  if (!m.kept.empty()) {
    w.key("kept").beginObject();
    for (const auto& [k, v] : m.kept) w.member(k, v);
    w.endObject();
  }
  w.endObject();
  return w.take();
}

Result<std::optional<MovedInfo>> ReadMoved(Pool& pool) {
  auto r = pool.exec(kReadMoved, Params{});
  if (!r) return std::unexpected(r.error());
  if (r->empty() || r->bytes(0, 0).empty()) return std::optional<MovedInfo>();
  if (auto m = decodeMoved(r->bytes(0, 0))) return m;
  MovedInfo now;
  now.at = tessary::now();
  return std::optional<MovedInfo>(std::move(now));
}

std::string MovedMessage(const MovedInfo& m) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  timefmt::CivilTime t = timefmt::civil(m.at, timefmt::Zone::local());
  int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char minute[3] = {static_cast<char>('0' + t.minute / 10), static_cast<char>('0' + t.minute % 10), '\0'};
  std::string when = std::string(kMonths[(t.month + 11) % 12]) + " " + std::to_string(t.day) + " " +
                     std::to_string(hour12) + ":" + minute + (t.hour < 12 ? " AM" : " PM");
  return "the shop's server moved to a new computer (" + when +
         ") - nothing can be saved here any more. Open Tessary Setup on this computer and connect it to the "
         "new server.";
}

Error ReadOnlyError(const std::string& why) { return Error(ErrReadOnly, "Tessary is read-only: " + why); }

MovedGate::MovedGate(std::shared_ptr<Pool> pool, std::chrono::nanoseconds keep)
    : pool_(std::move(pool)), keep_(keep) {}

Status MovedGate::check() {
  std::lock_guard lock(mu_);
  TimePoint now = tessary::now();
  if (at_ && now - *at_ < keep_) return err_;
  auto moved = ReadMoved(*pool_);
  if (!moved) return ok();  // an unreadable marker never blocks a change; the next check reads again
  err_ = *moved ? Status(std::unexpected(ReadOnlyError(MovedMessage(**moved)))) : ok();
  at_ = now;
  return err_;
}

}  // namespace tessary::store::pg
