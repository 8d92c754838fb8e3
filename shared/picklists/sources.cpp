// Where the pick lists' names and prices come from: the typed-in names file, quotes, surveys and
// invoices, and the office's record of deleted names.

#include <algorithm>
#include <mutex>
#include <set>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/fieldtasks/fieldtasks.h"
#include "shared/picklists/picklists.h"
#include "shared/pricedocs/pricedocs.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::picklists {
namespace {

using namespace std::chrono_literals;
// Gathers the names and prices behind the pick lists from the stored records. Names start with the
// typed-in file, then officeLists merges in those from quotes and surveys, leaving out the ones
// deleted since. Prices take the finished lists as input and scan invoices, quotes and surveys in
// that order, with takeLine deciding line by line which price stays. Moments are compared as text
// throughout, so they must keep a form that sorts by time. Quote names and prices each sit in a
// process-wide cache behind its own mutex, and fieldRemoved clears the first of them.
constexpr auto kFresh = 20s;
// In cents and inclusive: a price above it is handled as if the line had none.
constexpr double kMaxPrice = 1'000'000'000;

bool isCategory(std::string_view c) { return c == "part" || c == "labor" || c == "service" || c == "key"; }

// Category to lower-case name to the moment of its deletion.
using Removed = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

Removed readRemoved(const std::string& dataDir) {
  Removed out;
  auto b = store::Read(pricedocs::fieldRemovedFile(dataDir));
  // A file that can't be read or decoded counts as no deletions, so the names show again rather
  // than the lists failing.
  if (!b) return out;
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return out;
  for (const auto& [cat, names] : v->object())
    for (const auto& [name, at] : names.object())
      if (at.isString()) out[cat][name] = at.str();
  return out;
}

// Deleted at or after the source's moment (text comparison).
bool deletedSince(const Removed& removed, std::string_view cat, const std::string& lower, const std::string& moment) {
  auto c = removed.find(cat);
  if (c == removed.end()) return false;
  auto n = c->second.find(lower);
  // An equal moment counts as deleted: a quote updated at 2026-03-01T10:00:00.000Z loses a name
  // deleted at that same instant, and only a later update brings it back. An empty moment sorts
  // before every deletion.
  return n != c->second.end() && moment <= n->second;
}

std::string changedText(const store::Rec& rec) {
  return timefmt::formatUtcMillis(TimePoint(std::chrono::duration_cast<TimePoint::duration>(rec.Changed.time_since_epoch())));
}

// The source's moment: its own text member when not empty, else the file's modification time.
std::string momentOf(const json::Value& doc, std::string_view member, const store::Rec& rec) {
  std::string m = doc.memberText(member);
  return m.empty() ? changedText(rec) : m;
}

// Records that don't parse to an object are skipped, and a listing that fails gives an empty
// result, so one broken file doesn't spoil the lists.
std::vector<std::pair<store::Rec, json::Value>> decodedRecords(const std::string& dataDir, const store::Coll& c) {
  std::vector<std::pair<store::Rec, json::Value>> out;
  auto list = store::List(dataDir, c);
  if (!list) return out;
  for (auto& rec : *list) {
    auto v = json::parse(rec.Data);
    if (v && v->isObject()) out.emplace_back(std::move(rec), std::move(*v));
  }
  return out;
}

// Holds the names of one data folder at a time, with mu guarding every member. Callers get a
// shared pointer to constant names, so a list already handed out stays valid when the cache is
// refilled or cleared.
struct QuoteCache {
  std::mutex mu;
  std::string dir;
  TimePoint at{};
  std::shared_ptr<const Names> names;
};
QuoteCache& quoteCache() {
  static QuoteCache c;
  return c;
}

// Holds one answer, valid only for the folder and names spelled out in key.
struct PriceCache {
  std::mutex mu;
  std::string key;
  TimePoint at{};
  std::shared_ptr<const Prices> prices;
};
PriceCache& priceCache() {
  static PriceCache c;
  return c;
}

// A default moment means never filled. An age of 19 seconds is fresh and exactly 20 is stale, and
// a clock set back before the fill also makes the entry stale.
bool fresh(TimePoint at, TimePoint t) { return at != TimePoint{} && t - at < kFresh && t >= at; }

// Merges names into a list: those not present (lower case) appended, then the list sorted.
void mergeNames(std::vector<std::string>& list, const std::vector<std::string>& names) {
  std::set<std::string, std::less<>> seen;
  for (const auto& n : list) seen.insert(fieldtasks::nameKey(n));
  for (const auto& n : names)
    if (seen.insert(text::simpleLower(n)).second) list.push_back(n);
  fieldtasks::sortNames(list);
}

// Category to lower-case name to the name as its list spells it.
using Wanted = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// One priced line of a source.
void takeLine(const json::Value& line, const std::string& moment, const std::string& from, const Wanted& wanted,
              Prices& out) {
  if (!line.isObject()) return;
  const json::Value& p = line["price"];
  std::optional<double> price;
  if (p.isNumber())
    if (auto d = p.asDouble()) price = *d;
  std::string no(text::trimSpace(line.memberText("no")));
  // Without a usable price a line still counts for its part number, at price 0. A key priced
  // 2000000000 with number "K-1" goes on as 0 with "K-1"; without the number it is dropped.
  if (!price || *price <= 0 || *price > kMaxPrice) {
    if (no.empty()) return;
    price = 0;
  }
  std::string cat = line.memberText("cat");
  if (cat.empty()) cat = "labor";
  auto c = wanted.find(cat);
  if (c == wanted.end()) return;
  auto w = c->second.find(fieldtasks::nameKey(line.memberText("text")));
  if (w == c->second.end()) return;
  // Rounds to the nearest cent, so 12.5 becomes 13. The price is between 0 and kMaxPrice here, so
  // the cast can't overflow.
  auto cents = static_cast<std::int64_t>(*price + 0.5);
  auto& entries = out[cat];
  auto e = entries.find(w->second);
  // The held entry stays if it is as new or newer, or if it has a price and this line has none;
  // then only a missing part number is filled in. Hinge at 800 from 2026-03-03 keeps its price
  // when an unpriced quote of 2026-03-09 adds "H-9". On equal moments the source read first wins.
  if (e != entries.end() && (e->second.at >= moment || (cents == 0 && e->second.price > 0))) {
    if (e->second.no.empty() && !no.empty()) e->second.no = no;
    return;
  }
  // Replaces the whole entry, so an older part number goes when the newer line has none.
  entries[w->second] = FieldPrice{.price = cents, .at = moment, .from = from, .no = no};
}

void takeLines(const json::Value& lines, const std::string& moment, const std::string& from, const Wanted& wanted,
               Prices& out) {
  for (const auto& l : lines.array()) takeLine(l, moment, from, wanted, out);
}

}  // namespace

// The pointer leads into this object and lives no longer than it does. An unknown category,
// "parts" included, gives null.
std::vector<std::string>* Lists::of(std::string_view category) {
  if (category == "part") return &parts;
  if (category == "labor") return &labor;
  if (category == "service") return &service;
  if (category == "key") return &key;
  return nullptr;
}

Lists taskLists(const std::string& dataDir) {
  fieldtasks::Lists read = fieldtasks::readTasks(dataDir);
  Lists out;
  for (auto& [cat, names] : read)
    if (auto* l = out.of(cat)) *l = std::move(names);
  return out;
}

std::shared_ptr<const Names> quoteTypedNames(const std::string& dataDir) {
  QuoteCache& c = quoteCache();
  // Held while the quotes are read, so callers arriving together wait for one rebuild instead of
  // each doing their own.
  std::lock_guard hold(c.mu);
  if (c.names && c.dir == dataDir && fresh(c.at, now())) return c.names;
  Removed removed = readRemoved(dataDir);
  auto names = std::make_shared<Names>();
  std::set<std::string, std::less<>> taken;
  for (const auto& [rec, q] : decodedRecords(dataDir, store::Quotes)) {
    if (q.memberText("status") == "cancel") continue;
    std::string moment = momentOf(q, "updated", rec);
    for (const auto& line : q["lines"].array()) {
      std::string cat = line.memberText("cat");
      if (cat.empty()) cat = "labor";
      if (!isCategory(cat)) continue;
      std::string name = fieldtasks::cleanName(line.memberText("text"));
      if (name.empty()) continue;
      std::string lower = text::simpleLower(name);
      // The first spelling met in a category is the one kept; the same name may still appear under
      // another category.
      if (taken.contains(cat + ":" + lower)) continue;
      // A newer quote brings a deleted name back; this one doesn't, and a later one still may.
      if (deletedSince(removed, cat, lower, moment)) continue;
      taken.insert(cat + ":" + lower);
      (*names)[cat].push_back(std::move(name));
    }
  }
  c.names = std::move(names);
  c.dir = dataDir;
  c.at = now();
  return c.names;
}

std::vector<std::string> surveyTypedParts(const std::string& dataDir) {
  Removed removed = readRemoved(dataDir);
  std::vector<std::string> out;
  std::set<std::string, std::less<>> taken;
  for (const auto& [rec, s] : decodedRecords(dataDir, store::Surveys)) {
    // There is no fallback to the file's time here: a survey without "updated" has an empty
    // moment, so any recorded deletion of a part hides it.
    std::string updated = s.memberText("updated");
    for (const auto& opening : s["openings"].array())
      for (const auto& part : opening["addParts"].array()) {
        std::string name = fieldtasks::cleanName(part.memberText("text"));
        if (name.empty()) continue;
        std::string lower = text::simpleLower(name);
        if (taken.contains(lower) || deletedSince(removed, "part", lower, updated)) continue;
        taken.insert(lower);
        out.push_back(std::move(name));
      }
  }
  return out;
}

std::shared_ptr<const Prices> fieldPrices(const std::string& dataDir, const Lists& lists) {
  Wanted wanted;
  for (std::string_view cat : fieldtasks::kCategories) {
    // The cast is only there because of() isn't const; the list is only read. The result is used
    // unchecked, so of() must know every entry of kCategories.
    const auto* l = const_cast<Lists&>(lists).of(cat);
    for (const auto& n : *l) {
      std::string name(text::trimSpace(n));
      if (!name.empty()) wanted[std::string(cat)][text::simpleLower(name)] = name;
    }
  }
  std::vector<std::string> entries;
  for (const auto& [cat, names] : wanted)
    for (const auto& [lower, name] : names) entries.push_back(cat + ":" + lower);
  std::sort(entries.begin(), entries.end());
  std::string key = dataDir;
  // A zero byte before each entry keeps neighbouring names from running together. As the names are
  // part of the key, adding or deleting one leads to a fresh reading of prices.
  for (const auto& e : entries) key += std::string(1, '\0') + e;

  PriceCache& c = priceCache();
  std::lock_guard hold(c.mu);
  if (c.prices && c.key == key && fresh(c.at, now())) return c.prices;
  auto out = std::make_shared<Prices>();
  // All four categories exist even when empty, so callers can use at() on them.
  for (std::string_view cat : {"part", "labor", "service", "key"}) (*out)[std::string(cat)];
  if (!entries.empty()) {
    for (const auto& [rec, o] : decodedRecords(dataDir, store::Orders)) {
      const json::Value& inv = o["invoice"];
      // The mere presence of "void" drops the invoice, whatever its value.
      if (!inv.isObject() || inv.find("void") != nullptr) continue;
      std::string moment = momentOf(inv, "date", rec);
      std::string from(text::trimSpace("Invoice " + inv.memberText("no")));
      takeLines(inv["lines"], moment, from, wanted, *out);
    }
    // Cancelled quotes are not skipped here, unlike in quoteTypedNames: they give prices but no
    // names.
    for (const auto& [rec, q] : decodedRecords(dataDir, store::Quotes)) {
      std::string no = q.memberText("no");
      if (no.empty()) no = q.memberText("id");
      takeLines(q["lines"], momentOf(q, "updated", rec), std::string(text::trimSpace("Quote " + no)), wanted, *out);
    }
    for (const auto& [rec, s] : decodedRecords(dataDir, store::Surveys)) {
      std::string moment = momentOf(s, "updated", rec);
      std::string customer = s.memberText("title");
      if (customer.empty()) customer = s["customer"].memberText("name");
      std::string from(text::trimSpace("Survey " + customer));
      for (const auto& opening : s["openings"].array()) {
        if (!opening.isObject()) continue;
        for (const auto& p : opening["addParts"].array()) {
          if (!p.isObject()) continue;
          // Survey parts carry no category of their own, so each is rebuilt as a "part" line and
          // goes through the same rules as the other sources.
          json::Value line = json::Value::newObject();
          line.set("cat", "part");
          line.set("text", p.memberText("text"));
          line.set("no", p.memberText("no"));
          if (p["price"].isNumber()) line.set("price", p["price"]);
          takeLine(line, moment, from, wanted, *out);
        }
      }
    }
  }
  c.prices = std::move(out);
  c.key = std::move(key);
  c.at = now();
  return c.prices;
}

Lists officeLists(const std::string& dataDir) {
  Lists lists = taskLists(dataDir);
  auto quoted = quoteTypedNames(dataDir);
  // Earlier sources decide the spelling: a quote's "hinge" stays when a survey has "Hinge".
  for (const auto& [cat, names] : *quoted)
    if (auto* l = lists.of(cat); l != nullptr && !names.empty()) mergeNames(*l, names);
  mergeNames(lists.parts, surveyTypedParts(dataDir));
  return lists;
}

void fieldRemoved(const std::string& dataDir, std::string_view category, const std::string& lowerName) {
  const std::string path = pricedocs::fieldRemovedFile(dataDir);
  {
    auto lock = store::LockRecordPath(dataDir, path);
    if (lock) {
      store::Found found = store::FindFile(path);
      json::Value doc = json::Value::newObject();
      // A missing file starts a new document, but one that exists and can't be read must not be
      // overwritten, or its earlier deletions would be lost.
      bool keep = found.state != store::Found::Unreadable;
      if (found.state == store::Found::Readable) {
        auto v = json::parse(found.bytes);
        keep = v && v->isObject();
        if (keep) doc = std::move(*v);
      }
      // A file that doesn't decode is kept as it is: the deletion then shows until a new name
      // comes in, which loses nothing.
      if (keep) {
        json::Value* cat = doc.find(category);
        if (cat == nullptr || !cat->isObject()) cat = &doc.set(category, json::Value::newObject());
        // Deleting a name again moves its moment forward, which also hides quotes updated in
        // between.
        cat->set(lowerName, records::qNow());
        (void)records::qWrite(path, doc);
      }
    }
  }
  // Cleared after the write: done earlier, a rebuild in between could cache the deleted name for
  // another 20 seconds. A rebuild already running holds the mutex, so its result is cleared too.
  QuoteCache& c = quoteCache();
  std::lock_guard hold(c.mu);
  c.names.reset();
}

}  // namespace tessary::picklists
