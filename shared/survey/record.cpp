/*
 * Brings survey values into the text and JSON form that saves store and compare. An opening's
 * fields go through cleanOpeningValue, which hands hardware lines and lock lists to their own
 * cleaners and cuts other values, except true and false, to text by openingLimit. The cleaners
 * read text through fsvStr and clip, so a change to either changes what gets stored. On the way
 * in, fsvGet fetches the bytes and fsvDecode accepts them only as an object; fsvEncode gives the
 * form to write.
 */
#include "shared/survey/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/store/records.h"

namespace tessary::survey {

// A list shorter than 76 names would still compile and leave empty keys at the end, so the number
// here and in the header must change with the names.
const std::array<std::string_view, 76> fsvOpeningFields{
    "door",         "location",     "floor",         "doorType",       "doorMaterial",  "frameMaterial",
    "hand",         "width",        "height",        "thickness",      "lockType",      "lockBrand",
    "lockFunction", "finish",       "cylinder",      "keyway",         "existingKey",   "newKey",
    "qty",          "backset",      "closer",        "exitDevice",     "hinges",        "access",
    "condition",    "action",       "newHardware",   "notes",          "stileWidth",    "acSystem",
    "acLock",       "acFail",       "acVoltage",     "acPower",        "acRex",         "acDps",
    "acNotes",      "lockModel",    "closerMfr",     "closerModel",    "closerAdjust",  "recLockType",
    "recLockBrand", "recLockModel", "recLockFunction", "recFinish",    "recBackset",    "recCloserMfr",
    "recCloserModel", "recAccess",  "recAcSystem",   "recAcLock",      "recAcFail",     "recAcVoltage",
    "recAcPower",   "recAcRex",     "recAcDps",      "recAcNotes",     "labor",         "addParts",
    "extraLocks",   "stcNo",        "rfDb",          "codeMeets",      "codeNotes",     "recCylinder",
    "recQty",       "recKeyway",    "exterior",      "weatherStrip",   "recExtraLocks", "doorAdjust",
    "lockNotes",    "recLockNotes", "keyNotes",      "recKeyNotes"};

namespace {

constexpr std::string_view kIDChars = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kMaxLines = 50;
constexpr std::size_t kMaxLocks = 10;
constexpr std::array<std::string_view, 6> kLockKeys{"lockType", "lockFunction", "lockBrand",
                                                    "lockModel", "finish",      "backset"};

// Half away from zero, as the phones and the office have always rounded.
json::Value wholeNumber(double d) { return json::Value(static_cast<std::int64_t>(std::round(d))); }

}  // namespace

bool fieldID(std::string_view id) {
  if (id.size() < 6 || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool fsvSysID(std::string_view id) { return text::recordIDOK(id); }

// 16 bytes are drawn for 14 characters, so two may be dropped before another round is needed. Byte
// 251 gives 251 % 36 = 35, the last character, 9.
std::string fsvNewID() {
  std::string id;
  while (id.size() < 14) {
    for (unsigned char b : crypto::randomBytes(16)) {
      // 252 is the largest multiple of 36 below 256: higher bytes would favour the first letters.
      if (b >= 252 || id.size() == 14) continue;
      id += kIDChars[b % kIDChars.size()];
    }
  }
  return id;
}

// Upper and lower case matter: notes is matched whole and doesn't count as ending in Notes, while
// acNotes does and gets 2000.
std::size_t openingLimit(std::string_view key) {
  if (key == "notes") return 3000;
  if (key == "newHardware" || key.ends_with("Notes")) return 2000;
  return 200;
}

std::string fsvStr(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Null:
      return "";
    case json::Type::Bool:
      return v.asBool() ? "true" : "false";
    case json::Type::String:
      return v.str();
    case json::Type::Number: {
      auto d = v.asDouble();
      if (!d) return v.numberText();
      // 400 characters are enough for a double in fixed form, the largest having 309 digits. The
      // shortest digits are written, so 2.50 becomes 2.5 and 5.0 becomes 5.
      char buf[400];
      auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
      if (r.ec != std::errc()) return v.numberText();
      return std::string(buf, r.ptr);
    }
    default:
      return json::encode(v, {.escapeHtml = false, .shortestNumbers = true});
  }
}

std::string fsvStr(const json::Value* obj, std::string_view key) {
  if (obj == nullptr || !obj->isObject()) return "";
  const json::Value* v = obj->find(key);
  return v == nullptr ? "" : fsvStr(*v);
}

std::pair<double, bool> svNum(const json::Value& v) {
  if (!v.isNumber()) return {0, false};
  auto d = v.asDouble();
  if (!d) return {0, false};
  return {*d, true};
}

// Trimming comes first so that leading spaces don't use up the limit: with max 3, two spaces and
// abcd give abc.
std::string clip(std::string_view s, std::size_t max) {
  return std::string(text::cutRunes(text::trimSpace(s), max));
}

// An entry without text is dropped, while a bad price costs just the price: text Hinge with qty 0
// and price -5 is kept as Hinge with qty 1 and no price.
json::Value svPartsClean(const json::Value& v) {
  json::Value out = json::Value::newArray();
  if (!v.isArray()) return out;
  for (const auto& e : v.array()) {
    if (!e.isObject()) continue;
    std::string txt = clip(fsvStr(&e, "text"), 200);
    if (txt.empty()) continue;
    json::Value line = json::Value::newObject();
    line.set("text", txt);
    if (std::string no = clip(fsvStr(&e, "no"), 60); !no.empty()) line.set("no", no);
    const json::Value* q = e.find("qty");
    double qty = q == nullptr ? 0 : svNum(*q).first;
    // Clamping before rounding keeps the cast to an integer in range. A missing or non-numeric qty
    // was read as 0 and becomes 1.
    line.set("qty", wholeNumber(std::clamp(qty, 1.0, 999.0)));
    if (const json::Value* p = e.find("price")) {
      auto [price, numeric] = svNum(*p);
      if (numeric && price >= 0 && price < 1e9) line.set("price", wholeNumber(price));
    }
    out.push(std::move(line));
    // Dropped entries don't use up a place, as the limit counts the lines kept.
    if (out.size() == kMaxLines) break;
  }
  return out;
}

// Unlike a hardware line, a lock with no text left in its fields stays as an empty object and
// takes one of the ten places.
json::Value svLocksClean(const json::Value& v) {
  json::Value out = json::Value::newArray();
  if (!v.isArray()) return out;
  for (const auto& e : v.array()) {
    if (!e.isObject()) continue;
    json::Value lock = json::Value::newObject();
    for (std::string_view k : kLockKeys) {
      if (std::string t = clip(fsvStr(&e, k), 200); !t.empty()) lock.set(k, t);
    }
    out.push(std::move(lock));
    if (out.size() == kMaxLocks) break;
  }
  return out;
}

// true and false are kept as they are, whatever the key. Other values of plain fields become text:
// the number 5 is stored as the text 5, and null as an empty text rather than nullopt.
std::optional<json::Value> cleanOpeningValue(std::string_view key, const json::Value& v) {
  if (v.isBool()) return v;
  if (key == "addParts" || key == "labor" || key == "extraLocks" || key == "recExtraLocks") {
    json::Value list = key == "addParts" || key == "labor" ? svPartsClean(v) : svLocksClean(v);
    if (list.size() == 0) return std::nullopt;
    return list;
  }
  return json::Value(clip(fsvStr(v), openingLimit(key)));
}

Result<std::string> fsvEncode(const json::Value& survey) { return store::EncodeJSON(survey); }

Result<json::Value> fsvDecode(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return failMsg("the survey file could not be read");
  return std::move(*v);
}

Result<json::Value> fsvGet(const std::string& dataDir, std::string_view id) {
  auto bytes = store::Get(dataDir, Surveys, std::string(id));
  if (!bytes) return std::unexpected(bytes.error());
  return fsvDecode(*bytes);
}

std::string fsvNow() { return timefmt::rfc3339Local(tessary::now()); }

}  // namespace tessary::survey
