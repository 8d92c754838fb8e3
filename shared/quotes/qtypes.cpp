/*
 * Joins the built-in quote types with a list kept in a JSON file, matches typed text against that
 * joined list, and changes the type of a quote already saved. setQuoteType runs the whole chain:
 * it reads the quote with its revision, cleans the text, remembers a new type, then writes the
 * quote back under that revision. Two locks are involved, taken in a fixed order: quoteMu around
 * the change of the quote, and inside it the type file's own lock. Types are compared ignoring
 * letter case, and the spelling listed first wins.
 */
#include "shared/quotes/qtypes.h"

#include <algorithm>
#include <mutex>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

// Counted on the raw entries of the file, so blanks, repeats and entries that aren't text use up
// room too.
constexpr std::size_t kMaxRemembered = 200;
constexpr int kTries = 5;

// Ignores letter case but not blanks, so callers trim or squeeze the text first.
bool listed(const std::vector<std::string>& types, std::string_view t) {
  return std::any_of(types.begin(), types.end(), [&](const std::string& k) { return sameFold(k, t); });
}

}  // namespace

std::string quoteTypesFile(const std::string& dataDir) { return dataDir + "/zuriredu/quotetypes.json"; }

// A file that is missing, can't be parsed or isn't an object leaves just the built-in types; the
// caller gets no error.
std::vector<std::string> quoteTypes(const std::string& dataDir) {
  std::vector<std::string> out(std::begin(kQuoteTypeDefaults), std::end(kQuoteTypeDefaults));
  std::vector<std::string> remembered;
  if (auto text = store::Read(quoteTypesFile(dataDir))) {
    if (auto doc = json::parse(*text); doc && doc->isObject()) {
      for (const auto& t : (*doc)["types"].array()) {
        if (!t.isString()) continue;
        std::string s(text::trimSpace(t.str()));
        // Checked against both lists, so a remembered "SAFE MOVES" doesn't repeat the built-in
        // "Safe moves".
        if (s.empty() || listed(out, s) || listed(remembered, s)) continue;
        remembered.push_back(std::move(s));
      }
    }
  }
  // Sorted before joining, so the built-in types keep their declared order at the front.
  std::stable_sort(remembered.begin(), remembered.end(), [](const std::string& a, const std::string& b) {
    return text::simpleLower(a) < text::simpleLower(b);
  });
  out.insert(out.end(), remembered.begin(), remembered.end());
  return out;
}

std::string quoteTypeClean(const std::string& dataDir, std::string_view type) {
  // Blanks are closed up before the cut, so they don't use up the 40 characters: "  safe   SALES "
  // becomes "safe SALES" and is then returned as the listed "Safe sales".
  std::string t(text::cutRunes(squeezeSpace(type), 40));
  if (t.empty()) return "";
  for (const auto& k : quoteTypes(dataDir))
    if (sameFold(k, t)) return k;
  return t;
}

// Failures end the call silently, since remembering a type is a side matter to saving the quote.
// The first look at the list is taken without the file lock, and is repeated once the lock is
// held.
void quoteTypeRemember(const std::string& dataDir, const std::string& type) {
  if (type.empty() || listed(quoteTypes(dataDir), type)) return;
  std::string path = quoteTypesFile(dataDir);
  if (!store::MkdirAll(dataDir + "/zuriredu")) return;
  // The file's own lock, so that another program's new type is not written over.
  auto lock = store::LockPath(path);
  if (!lock) return;
  // Stays an empty object when the file doesn't exist yet, which is the one read error that lets
  // the call go on.
  json::Value doc = json::Value::newObject();
  if (auto text = store::Read(path)) {
    auto parsed = json::parse(*text);
    // A file that is there but can't be read as the list is left as it is.
    if (!parsed || !parsed->isObject()) return;
    doc = std::move(*parsed);
  } else if (!text.error().is(ErrNotFound)) {
    return;
  }
  // Entries are copied as they stand, odd ones included, so adding a type doesn't rewrite what was
  // there.
  json::Array types = doc["types"].isArray() ? doc["types"].array() : json::Array{};
  if (types.size() >= kMaxRemembered) return;
  // Another program may have added the same type since the list above was read.
  for (const auto& t : types)
    if (t.isString() && sameFold(text::trimSpace(t.str()), type)) return;
  types.push_back(type);
  json::Value out = json::Value::newObject();
  out.set("types", std::move(types));
  out.set("updated", records::qNow());
  (void)records::qWrite(path, out);
}

// The mutex keeps out other threads of this program; a write by another program shows up as a
// conflict on the revision and starts a new round.
Result<json::Value> setQuoteType(const std::string& dataDir, std::string_view id, std::string_view type,
                                 std::string_view by) {
  std::lock_guard lock(quoteMu());
  std::string sid(id);
  if (!quoteID(sid)) return fail(ErrRefused, "bad quote number");
  for (int i = 0; i < kTries; ++i) {
    auto stored = quoteForChange(dataDir, sid);
    if (!stored) return fail(stored.error());
    std::optional<json::Value> rec = std::move(stored->first);
    std::string clean = quoteTypeClean(dataDir, type);
    const json::Value& was = (*rec)["qtype"];
    // A missing type counts as "", so taking off a type that isn't there returns here too, with no
    // write and no history entry.
    if (clean == (was.isString() ? was.str() : "")) return std::move(*rec);
    if (clean.empty()) {
      rec->erase("qtype");
    } else {
      rec->set("qtype", clean);
      // On a later round the type is already listed, and this call returns at once.
      quoteTypeRemember(dataDir, clean);
    }
    const json::Value& before = (*rec)["updated"];
    // Taken while "updated" still holds the stored moment, so the new one comes out later even if
    // this clock is behind.
    std::string now = nextMoment(before.isString() ? before.str() : "", records::qNow());
    std::string name = trimCut(by, 80);
    rec->set("updated", now);
    rec->set("updatedBy", name);
    json::Value entry = json::Value::newObject();
    entry.set("at", now);
    entry.set("by", name);
    const json::Value& status = (*rec)["status"];
    entry.set("status", status.isString() ? status.str() : "");
    entry.set("note", clean.empty() ? "Quote type taken off" : "Quote type: " + clean);
    json::Value history = (*rec)["history"].isArray() ? (*rec)["history"] : json::Value::newArray();
    history.push(std::move(entry));
    rec->set("history", std::move(history));
    // Carries the revision read together with the record, so a copy that changed in between is not
    // overwritten.
    auto w = records::qPutIf(dataDir, store::Quotes, sid, *rec, stored->second);
    if (w) return std::move(*rec);
    // Just a conflict is worth another round; other failures go back to the caller.
    if (!w.error().is(ErrConflict)) return fail(w.error());
    // Written meanwhile by another program: set the type on the newer copy.
  }
  return fail(ErrBusy);
}

}  // namespace tessary::quotes
