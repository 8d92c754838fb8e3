/*
 * Gives handlers the pieces they need to read loosely typed records and change one key-system
 * record. Reading goes from file text to a decoded map, and then str or num turns a field into a
 * plain value instead of an error. Changing runs the caller's function inside the store's update,
 * then stamps the record. Ids and stamps both take their time from tessary::now(), so replacing
 * the default clock steers both.
 */
#include "field/source/records.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "field/source/appstate.h"
#include "shared/core/clock.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"

namespace tessary::field {
namespace {

int64_t truncated(double d) {
  if (std::isnan(d)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<int64_t>::min());
  // Casting a double of 2^63 or more to int64_t is undefined, so such values are clamped before
  // the cast.
  constexpr double hi = 9223372036854775807.0;  // rounds to 2^63
  if (d <= lo) return std::numeric_limits<int64_t>::min();
  if (d >= hi) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::trunc(d));
}

}  // namespace

std::string nowISO() { return timefmt::formatUtcMillis(tessary::now()); }

Result<json::Value> readJSONMap(const std::string& path) {
  auto text = store::Read(path);
  if (!text) return std::unexpected(text.error());
  return store::DecodeMap(*text);
}

std::string str(const json::Value& record, std::string_view key) {
  const json::Value& v = record[key];
  switch (v.type()) {
    case json::Type::Null:
      return "";
    case json::Type::String:
      return v.str();
    case json::Type::Number:
      return v.numberText();
    case json::Type::Bool:
      return v.asBool() ? "true" : "false";
    case json::Type::Raw:
      return v.rawText();
    default:
      return json::encode(v, {.escapeHtml = false});
  }
}

int64_t num(const json::Value& v) {
  if (v.isNumber()) {
    // The exact integer is tried first because a double holds whole numbers exactly only up to
    // 2^53.
    if (auto n = v.asInt()) return *n;
    auto d = v.asDouble();
    return d ? truncated(*d) : 0;
  }
  if (v.isString()) {
    std::string_view t = text::trimSpace(v.str());
    // from_chars takes a leading minus but no plus, so "+7" would otherwise read as 0.
    if (t.starts_with('+')) t.remove_prefix(1);
    int64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n, 10);
    // from_chars stops at the first non-digit: "4.5" leaves end at the point and gives 0, as does
    // an overflow.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 0;
    return n;
  }
  return 0;
}

std::string newID() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tessary::now().time_since_epoch()).count();
  std::string b36;
  auto u = static_cast<uint64_t>(ms < 0 ? 0 : ms);
  // Digits come out lowest first, hence the insertion at the front; running the body once before
  // testing makes zero "0" rather than empty text.
  do {
    b36.insert(b36.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[u % 36]);
    u /= 36;
  } while (u != 0);
  return b36 + codec::hexEncode(crypto::randomBytes(3));
}

Result<store::Written> patchSystemLocked(const std::string& dataDir, const std::string& id,
                                         const store::ChangeFn& change) {
  if (!text::recordIDOK(id)) return fail(ErrRefused, "unknown system");
  return store::Update(dataDir, store::Systems, id, kSystemMissing, kWriterTag,
                       [&](json::Value& rec) -> Status {
                         // A failed change returns before the stamp, and its error is what the
                         // caller gets.
                         if (auto st = change(rec); !st) return st;
                         rec.set("updated", nowISO());
                         return {};
                       });
}

}  // namespace tessary::field
