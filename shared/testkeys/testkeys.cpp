/*
 * Applies "set", "out" and "in" moves to a site's test key record and returns a note for the user
 * or the reason for refusal. tkApply changes a copy and stores it back at the end, so a refused
 * move leaves the caller's record as it was. A sign-out lives in the "out" member until "in"
 * erases it, while the log keeps both moves.
 */
#include "shared/testkeys/testkeys.h"

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"

namespace tessary::testkeys {
namespace {

constexpr std::size_t kLogKept = 200;

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

void appendLog(json::Value& tk, std::string_view act, const std::string& tech, const std::string& at,
               const std::string& order, const std::string& by) {
  json::Value log = tk["log"].isArray() ? tk["log"] : json::Value::newArray();
  json::Value entry = json::Value::newObject();
  entry.set("act", act);
  entry.set("tech", tech);
  entry.set("at", at);
  entry.set("order", order);
  entry.set("by", by);
  auto& list = log.array();
  list.push_back(std::move(entry));
  // The oldest entries go first: the push that makes 201 drops one from the front.
  if (list.size() > kLogKept) list.erase(list.begin(), list.end() - kLogKept);
  tk.set("log", std::move(log));
}

}  // namespace

std::expected<std::string, std::string> tkApply(json::Value& testKeys, const TestKeyMove& move,
                                                TimePoint now) {
  json::Value tk = testKeys.isObject() ? testKeys : json::Value::newObject();
  const json::Value* out = tk.find("out");
  // An "out" that is not an object counts as keys that are in the shop.
  if (out != nullptr && !out->isObject()) out = nullptr;
  std::string tech(text::cutRunes(text::trimSpace(move.tech), 60));
  std::string order(text::cutRunes(text::trimSpace(move.order), 30));
  std::string by = trimmed(move.by);
  std::string at = timefmt::formatUtcMillis(now);
  std::string note;

  if (move.act == "set") {
    if (move.has) tk.set("has", *move.has);
    // A description of more than 300 characters leaves the stored one in place without an error;
    // an empty one replaces it.
    if (std::string desc = trimmed(move.desc); text::runeCount(desc) <= 300) tk.set("desc", desc);
    note = tk["has"].asBool() ? "test keys kept in the key shop" : "no test keys";
  } else if (move.act == "out") {
    if (!tk["has"].asBool()) return std::unexpected("There are no test keys on file for this location.");
    if (tech.empty()) return std::unexpected("Who is taking the test keys?");
    if (out == nullptr) {
      json::Value o = json::Value::newObject();
      o.set("tech", tech);
      o.set("at", at);
      o.set("order", order);
      o.set("by", by);
      tk.set("out", std::move(o));
      appendLog(tk, "out", tech, at, order, by);
      note = "test keys signed out to " + tech;
    } else {
      std::string holder = trimmed(out->memberText("tech"));
      // The same technician signing out again succeeds but changes nothing: the first time and
      // order stay, and no second log entry is made.
      if (!text::equalFold(holder, tech)) {
        return std::unexpected("The test keys are already signed out to " + holder +
                               " - they need to be signed back in first.");
      }
      note = "already signed out to " + tech;
    }
  } else if (move.act == "in") {
    // Keys that are already back are no error: the move was made elsewhere first.
    if (out == nullptr) return std::string("already in the key shop");
    // Copied out before the erase below, which removes the object that out points to. "has" is not
    // asked here, so keys can come back even after a "set" turned it off.
    std::string holder = trimmed(out->memberText("tech"));
    // A move without a technician or order takes them from the sign-out, so the log entry still
    // names both.
    if (tech.empty()) tech = holder;
    if (order.empty()) order = trimmed(out->memberText("order"));
    tk.erase("out");
    appendLog(tk, "in", tech, at, order, by);
    note = "test keys signed back in (" + holder + ")";
  } else {
    return std::unexpected("bad request");
  }
  testKeys = std::move(tk);
  return note;
}

}  // namespace tessary::testkeys
