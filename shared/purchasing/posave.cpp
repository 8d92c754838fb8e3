/*
 * Turns a purchase order request into stored records, either new ones grouped by vendor or one
 * existing record changed in place. savePOs holds the mutex throughout, loads the vendors, parts
 * and keys, normalises the request into a Prepared and has makeLine build each line. It then hands
 * over to saveNew or saveExisting, which both write the common members through apply. Nothing is
 * written until the whole request has passed the checks in savePOs. A lost race is reported as a
 * Saved with conflict set, while refusals and failures are errors.
 */
#include "shared/purchasing/posave.h"

#include <cmath>
#include <set>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/docno/docno.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"

namespace tessary::purchasing {
namespace {

using quotes::trimCut;
using json::Value;
// Request members are looked up whatever their letter case, so "VendorID" is read as vendorId.
constexpr auto kCI = Value::NameCase::Ignore;

constexpr const char* kCustFields[] = {"name", "site", "contact", "phone", "email",
                                       "addr1", "addr2", "city", "state", "zip"};
// What a text-only save gets back from the stored key line. The text, qty, no and note aren't
// listed, so they stay as sent.
constexpr const char* kKeyMembers[] = {"kind", "keyCut", "blank", "keyNo", "code", "unit", "perBox",
                                       "mtlSystem", "mtlKeymark", "mtlProfile", "mtlStamp"};
constexpr std::size_t kMaxForOrders = 100;
constexpr double kMaxQty = 100000;
constexpr double kMaxPerBox = 10000;

std::unexpected<Error> refuse(std::string sentence) { return fail(ErrRefused, std::move(sentence)); }

std::string text(const Value& v, std::string_view key) { return v.memberText(key, kCI); }
// A missing member gives a null Value instead of a pointer, so callers can go straight on to
// asBool, size or array. It is static because the returned reference must outlive the call.
const Value& member(const Value& v, std::string_view key) {
  const Value* m = json::findCI(v, key);
  static const Value none;
  return m != nullptr ? *m : none;
}
// A number sent as a string doesn't count: "2" gives nullopt, which makeLine refuses as a
// quantity.
std::optional<double> number(const Value& v) {
  if (!v.isNumber()) return std::nullopt;
  auto d = v.asDouble();
  return d ? std::optional<double>(*d) : std::nullopt;
}
void setIf(Value& obj, std::string_view key, const std::string& s) {
  if (!s.empty()) obj.set(key, s);
}

// A requested line made into its stored entry, with the vendor the price list buys it from.
struct Line {
  // Stays null for a line without text, which savePOs then leaves out.
  Value entry;
  // Empty when no part or key type matched, or when the matched one's vendor is no longer listed.
  std::string vendor;
};

// The request after checking and trimming, shared by saveNew and saveExisting. The members here
// are final except now, which saveExisting may move forward, and the line entries, which both move
// out.
struct Prepared {
  std::string now, by, rid, systemId, neededBy, status;
  Value cust = Value::newObject();
  bool forStock = false;
  // Absent and empty differ: absent keeps the stored work orders, while an empty list removes
  // them.
  std::optional<Value> forOrders;  // rebuilt stock work orders, when sent
  std::vector<Line> lines;
};

// Gives "#2001, #2002" for two orders. The text is shown in the history and is also what stockNote
// compares.
std::string forOrdersText(const Value& list) {
  std::string s;
  for (const auto& e : list.array()) {
    if (!s.empty()) s += ", ";
    s += "#" + docno::flexNo(e.find("no"));
  }
  return s;
}

// Builds the entry from named members only, so anything else in the request line is dropped. An
// error refuses the whole save; a null entry only skips this line.
Result<Line> makeLine(const Value& in, const std::map<std::string, Value>& storedKeys, const std::vector<POPart>& parts,
                      const std::vector<POKey>& keys, const VendorFile& vendors) {
  Value l = in;
  bool isKey = text(l, "kind") == "key";
  if (!isKey) {
    // A line sent without its kind is still a key line if its text equals a stored key line's,
    // apart from case and outer spaces. The stored key members then replace the sent ones, and
    // those the stored line lacks are erased, so that the line isn't turned into a part.
    if (auto s = storedKeys.find(text::simpleLower(text::trimSpace(text(l, "text")))); s != storedKeys.end()) {
      for (const char* k : kKeyMembers) {
        if (const Value* v = s->second.find(k)) l.set(k, *v);
        else l.erase(k);
      }
      isKey = true;
    }
  }
  Value entry = Value::newObject();
  std::string lineText = text(l, "text");
  std::string blank;
  if (isKey) {
    // Anything but "cut" counts as a blank key.
    std::string cut = text(l, "keyCut") == "cut" ? "cut" : "blank";
    blank = trimCut(text(l, "blank"), 80);
    std::string keyNo = trimCut(text(l, "keyNo"), 30), code = trimCut(text(l, "code"), 60);
    std::string unit = "each";
    double count = 0;
    // Only blank keys come by the box. The count is rounded and kept from 1 to 10000: 0.4 rounds
    // to 0, so the line stays a box line without a count.
    if (cut == "blank" && text(l, "unit") == "box") {
      unit = "box";
      if (auto pb = number(member(l, "perBox"))) {
        double n = std::round(*pb);
        if (n > 0 && n <= kMaxPerBox) count = n;
      }
    }
    // A cut key can do with any one of blank, key number or code; a blank key needs the blank
    // itself, and a code alone isn't enough.
    if (blank.empty() && (cut == "blank" || (keyNo.empty() && code.empty())))
      return refuse(cut == "cut" ? "A cut key needs the key blank / keyway, or its key code / registration #."
                                 : "Type the key blank / keyway for the blank keys.");
    std::pair<const char*, std::string> mtl[] = {{"mtlSystem", trimCut(text(l, "mtlSystem"), 60)},
                                                 {"mtlKeymark", trimCut(text(l, "mtlKeymark"), 60)},
                                                 {"mtlProfile", trimCut(text(l, "mtlProfile"), 60)},
                                                 {"mtlStamp", trimCut(text(l, "mtlStamp"), 80)}};
    // The sent text of a key line is discarded and built anew from its members. A later text-only
    // save is recognised by this text, so a change of wording also changes what storedKeys can
    // match.
    lineText = poKeyText(cut, blank, keyNo, code, count, unit);
    const char* words[] = {" - system ", " - keymark ", " - profile ", " - stamping "};
    for (int i = 0; i < 4; ++i)
      if (!mtl[i].second.empty()) lineText += words[i] + mtl[i].second;
    entry.set("kind", "key");
    entry.set("keyCut", cut);
    entry.set("unit", unit);
    for (const auto& [k, v] : mtl) setIf(entry, k, v);
    setIf(entry, "blank", blank);
    setIf(entry, "keyNo", keyNo);
    setIf(entry, "code", code);
    if (count > 0) entry.set("perBox", static_cast<std::int64_t>(count));
  }
  lineText = trimCut(lineText, isKey ? 400 : 200);
  // Comes before the quantity check, so an empty row with a bad quantity is skipped, not refused.
  if (lineText.empty()) return Line{};
  const Value& q = member(l, "qty");
  auto qty = number(q);
  // The limits apply to the number as sent, before it is rounded to hundredths.
  if (!qty || *qty <= 0 || *qty > kMaxQty) return refuse("Check the quantity on \"" + lineText + "\".");
  // Rounded from the number's decimal text: 2.345 is 2.35.
  auto hundredths = q.asHundredths();
  entry.set("text", lineText);
  entry.set("qty", hundredths ? static_cast<double>(*hundredths) / 100 : *qty);
  std::string no = trimCut(text(l, "no"), 60);
  setIf(entry, "no", no);
  setIf(entry, "note", trimCut(text(l, "note"), 200));

  // A key line is matched by its blank alone, since its built text holds more words than a key
  // type's name would.
  std::string match = isKey ? blank : lineText;
  std::string partId = match.empty() && no.empty() ? "" : poMatch(parts, match, no);
  std::string quick = trimCut(text(l, "quick"), 60);
  Line out;
  // Parts are tried first, for key lines too; a key type is looked for only when no part matched.
  // An entry therefore has partId or keyId, never both.
  if (!partId.empty()) {
    entry.set("partId", partId);
    // The part's own hot text fills in only when the line brought no quick text.
    if (quick.empty())
      for (const auto& p : parts)
        if (p.id == partId) {
          quick = trimCut(p.hot, 60);
          break;
        }
    // The price list may still name a vendor that was removed. Such a line gets no vendor and,
    // when split, joins the group without one.
    if (auto v = vendors.part.find(partId); v != vendors.part.end() && vendors.find(v->second)) out.vendor = v->second;
  } else if (std::string keyId = match.empty() ? "" : poKeyMatch(keys, match); !keyId.empty()) {
    entry.set("keyId", keyId);
    if (auto v = vendors.key.find(keyId); v != vendors.key.end() && vendors.find(v->second)) out.vendor = v->second;
  }
  setIf(entry, "quick", quick);
  out.entry = std::move(entry);
  return out;
}

// The members every save sets on a PO.
void apply(Value& rec, const Prepared& p, const Value& req, const VendorFile& vendors, const std::string& vendorId,
           Value lines) {
  rec.set("systemId", p.systemId);
  rec.set("cust", p.cust);
  if (p.forStock) {
    rec.set("forStock", true);
    // When no list was sent, the work orders already in rec are left alone.
    if (p.forOrders) {
      if (p.forOrders->size() == 0) rec.erase("forOrders");
      else rec.set("forOrders", *p.forOrders);
    }
  } else {
    // A PO that is no longer for stock loses its work orders as well.
    rec.erase("forStock");
    rec.erase("forOrders");
  }
  // The name is copied from the vendors file, not the request. Without a known vendor both members
  // are stored as empty text.
  const Vendor* v = vendors.find(vendorId);
  rec.set("vendorId", v != nullptr ? v->id : "");
  rec.set("vendorName", v != nullptr ? v->name : "");
  rec.set("lines", std::move(lines));
  rec.set("notes", trimCut(text(req, "notes"), 2000));
  rec.set("neededBy", p.neededBy);
  rec.set("vendorRef", trimCut(text(req, "vendorRef"), 80));
  rec.set("updated", p.now);
  rec.set("updatedBy", p.by);
}

Value historyEntry(const Prepared& p, const std::string& note) {
  Value h = Value::newObject();
  h.set("at", p.now);
  h.set("by", p.by);
  h.set("status", p.status);
  h.set("note", note);
  return h;
}

// The stock note when the work orders were rebuilt and differ from the stored ones.
std::string stockNote(const Prepared& p, const Value& stored) {
  if (!p.forStock || !p.forOrders) return "";
  // Compared as text, so the same orders in another sequence count as a change.
  std::string before = forOrdersText(stored["forOrders"]), after = forOrdersText(*p.forOrders);
  if (before == after) return "";
  return p.forOrders->size() == 0 ? "Stock no longer for any work order" : "Stock for work orders " + after;
}

// Writes one PO per vendor group, all with the same rid, by which a repeated request finds them
// again.
Result<Saved> saveNew(const std::string& dataDir, const Value& req, Prepared& p, const SaveBy& who,
                      const VendorFile& vendors) {
  std::string reqVendor = text(req, "vendorId");
  // Worked out before an unknown vendor is cleared. An unknown vendor sent without split therefore
  // gives one PO with no vendor, not a split by line.
  bool perLine = reqVendor.empty() || member(req, "split").asBool();
  if (!vendors.find(reqVendor)) reqVendor.clear();
  std::vector<std::pair<std::string, Value>> groups;
  for (auto& l : p.lines) {
    std::string v = perLine ? l.vendor : reqVendor;
    // A linear search that keeps the groups in first-seen order: lines for vA, vB, vA give vA with
    // two lines, then vB with one.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == v; });
    if (g == groups.end()) g = groups.insert(groups.end(), {v, Value::newArray()});
    g->second.push(std::move(l.entry));
  }
  // Only a PO made as cancelled can get here without lines; it is still written, as one empty PO.
  if (groups.empty()) groups.push_back({reqVendor, Value::newArray()});
  std::string quoteId = text(req, "quoteId");
  // An invalid quote id is dropped without a refusal, and its quoteNo goes with it.
  if (!quotes::quoteID(quoteId)) quoteId.clear();
  std::string orderId = text(req, "orderId");
  Saved out;
  // When a later group fails, the POs this request wrote go again, so that a retry makes them all.
  auto undo = [&] {
    for (const auto& rec : out.pos) (void)store::Delete(dataDir, store::POs, rec.memberText("id"));
  };
  for (auto& [vendor, lines] : groups) {
    auto id = poNewID(dataDir);
    if (!id) {
      undo();
      return fail(id.error());
    }
    Value rec = Value::newObject();
    rec.set("id", id->first);
    rec.set("no", id->second);
    rec.set("status", p.status);
    rec.set("created", p.now);
    rec.set("createdBy", p.by);
    rec.set("tech", who.tech);
    rec.set("from", who.from);
    rec.set("rid", p.rid);
    if (!quoteId.empty()) {
      rec.set("quoteId", quoteId);
      rec.set("quoteNo", trimCut(text(req, "quoteNo"), 20));
    }
    if (quotes::quoteOrderID(orderId)) {
      rec.set("orderId", orderId);
      rec.set("orderNo", member(req, "orderNo"));
    }
    apply(rec, p, req, vendors, vendor, std::move(lines));
    std::string note = "Purchase order made";
    if (who.from == "field") note += " in the field";
    if (!quoteId.empty()) note += " from quote " + quoteId;
    if (groups.size() > 1) note += " (split by vendor into " + std::to_string(groups.size()) + " purchase orders)";
    Value history = Value::newArray();
    history.push(historyEntry(p, note));
    // The empty object stands for no earlier work orders, so the note names the ones being stored.
    if (rec.find("forOrders") != nullptr) history.push(historyEntry(p, stockNote(p, Value::newObject())));
    rec.set("history", std::move(history));
    // The failed record isn't in out.pos yet, so undo wouldn't reach it and it is deleted by its
    // own id first.
    if (auto st = records::qPut(dataDir, store::POs, id->first, rec); !st) {
      (void)store::Delete(dataDir, store::POs, id->first);
      undo();
      return fail(st.error());
    }
    out.pos.push_back(std::move(rec));
  }
  return out;
}

Result<Saved> conflictWith(const std::string& dataDir, const std::string& id) {
  Saved out;
  out.conflict = true;
  // Read afresh, since the copy this request holds has just been overtaken. If that read fails,
  // conflict is still set and pos is empty.
  if (auto cur = store::GetMap(dataDir, store::POs, id)) out.pos.push_back(std::move(*cur));
  return out;
}

// Changes the stored record and writes it only if rev still holds. The refusals depend on the
// stored status, which is why they are here and not in savePOs.
Result<Saved> saveExisting(const std::string& dataDir, const Value& req, Prepared& p, const SaveBy& who,
                           const VendorFile& vendors, Value stored, const std::string& rev) {
  std::string was = stored.memberText("status");
  // The field may still save a cancelled PO that stays cancelled.
  if (was == "cancel" && p.status != "cancel" && who.from == "field")
    return refuse("This purchase order is cancelled - only the office can reopen it.");
  // Only the direct step is refused; a received PO put back to draft first can be cancelled.
  if (was == "received" && p.status == "cancel")
    return refuse("The parts on this purchase order were received, so it can't be cancelled.");
  std::string vendorId = text(req, "vendorId");
  // Unlike a new PO, which goes on without an unknown vendor, a change is refused.
  if (!vendorId.empty() && !vendors.find(vendorId)) return refuse("That vendor isn't set up any more - pick another.");
  // Every change moves `updated`, so an editor's base always misses a newer save.
  p.now = quotes::nextMoment(stored.memberText("updated"), p.now);
  std::string note = stockNote(p, stored);
  Value lines = Value::newArray();
  for (auto& l : p.lines) lines.push(std::move(l.entry));
  // Starting from the stored copy keeps the members that aren't set here, such as no, created, rid
  // and quoteId.
  Value rec = stored;
  apply(rec, p, req, vendors, vendorId, std::move(lines));
  Value history = stored["history"].isArray() ? stored["history"] : Value::newArray();
  if (!note.empty()) history.push(historyEntry(p, note));
  rec.set("status", p.status);
  if (p.status != was) {
    std::string s(poStatusLabel(p.status));
    if (std::string sn = trimCut(text(req, "statusNote"), 300); !sn.empty()) s += " - " + sn;
    // The first order time is kept when a PO is ordered again, while receivedAt moves with each
    // new receipt.
    if (p.status == "ordered" && rec.find("orderedAt") == nullptr) rec.set("orderedAt", p.now);
    if (p.status == "received") rec.set("receivedAt", p.now);
    history.push(historyEntry(p, s));
  } else if (note.empty()) {
    // Reached only when neither the status nor the work orders changed, so each save adds at least
    // one history entry.
    history.push(historyEntry(p, "Changed"));
  }
  rec.set("history", std::move(history));
  // Another program or computer may save the same PO: written only over the version read.
  auto put = records::qPutIf(dataDir, store::POs, text(req, "id"), rec, rev);
  if (!put) {
    if (put.error().is(ErrConflict)) return conflictWith(dataDir, text(req, "id"));
    return fail(put.error());
  }
  Saved out;
  out.pos.push_back(std::move(rec));
  return out;
}

}  // namespace

Result<Saved> savePOs(const std::string& dataDir, const Value& req, const SaveBy& who) {
  // Taken before the rid lookup and held past the write, so two copies of one request in this
  // process can't both miss each other and make the POs twice.
  std::lock_guard hold(poMu());
  if (!req.isObject()) return refuse("The purchase order didn't come through - try again.");
  Prepared p;
  p.now = records::qNow();
  p.by = trimCut(who.by, 120);
  VendorFile vendors = poVendorsLoad(dataDir);
  std::vector<POPart> parts = poParts(dataDir);
  std::vector<POKey> keys = poKeys(dataDir);
  p.rid = trimCut(text(req, "rid"), 60);
  std::string id = text(req, "id");

  // A retried request for new POs gets the ones already made, as they are stored now; the rest of
  // the request isn't looked at.
  if (id.empty() && !p.rid.empty()) {
    Saved found;
    for (const auto& raw : listPOs(dataDir))
      if (auto v = json::parse(raw); v && v->isObject() && v->memberText("rid") == p.rid) found.pos.push_back(*v);
    if (!found.pos.empty()) return found;
  }
  std::optional<Value> stored;
  std::string rev;
  if (!id.empty()) {
    if (!poID(id)) return refuse("bad purchase order number");
    // Only a PO that isn't there is "not found": one that can't be read is never made again or
    // saved over.
    auto got = poReadRev(dataDir, id);
    if (!got) return fail(got.error());
    // The base is the updated value the editor started from. A mismatch is answered with the
    // stored record before anything else in the request is checked.
    if (got->first.memberText("updated") != text(req, "base")) {
      Saved out;
      out.conflict = true;
      out.pos.push_back(std::move(got->first));
      return out;
    }
    stored = std::move(got->first);
    rev = got->second;
  }

  p.systemId = std::string(text::trimSpace(text(req, "systemId")));
  // An unset customerOnFile counts as not on file.
  if (!p.systemId.empty() && !(who.customerOnFile && who.customerOnFile(p.systemId)))
    return refuse("That customer is no longer on file - pick the customer again.");
  const Value& cust = member(req, "cust");
  for (const char* f : kCustFields)
    if (std::string v = trimCut(cust.memberText(f), 200); !v.empty()) p.cust.set(f, v);
  const Value& fs = member(req, "forStock");
  // Without a true or false in the request, an existing PO keeps its setting and a new one isn't
  // for stock.
  p.forStock = fs.isBool() ? fs.asBool() : (stored && (*stored)["forStock"].asBool());
  if (p.forStock) {
    // A stock PO has no customer, so a sent one is dropped even though it was checked above.
    p.cust = Value::newObject();
    p.systemId.clear();
    if (const Value& fo = member(req, "forOrders"); fo.isArray()) {
      Value list = Value::newArray();
      std::set<std::string> seen;
      for (const auto& e : fo.array()) {
        // Counts accepted orders only; those over the limit are dropped without a refusal.
        if (list.size() >= kMaxForOrders) break;
        std::string oid(text::trimSpace(e.str()));
        // Trimmed before the duplicate test, so "o1" and " o1" are one order.
        if (oid.empty() || !quotes::quoteOrderID(oid) || !seen.insert(oid).second) continue;
        auto order = store::GetMap(dataDir, store::Orders, oid);
        // An order that can't be loaded is left out and doesn't stop the save.
        if (!order) continue;
        std::string no = docno::flexNo(order->find("no"));
        Value entry = Value::newObject();
        entry.set("id", oid);
        entry.set("no", no.empty() ? oid : no);
        list.push(std::move(entry));
      }
      p.forOrders = std::move(list);
    }
  }

  const Value& lines = member(req, "lines");
  // Counts the lines as sent, the empty ones included.
  if (lines.size() > kMaxPOLines) return refuse("Too many lines (150 at most).");
  std::map<std::string, Value> storedKeys;
  if (stored)
    for (const auto& l : (*stored)["lines"].array())
      if (l.memberText("kind") == "key") storedKeys.emplace(text::simpleLower(text::trimSpace(l.memberText("text"))), l);
  for (const auto& l : lines.array()) {
    if (!l.isObject()) continue;
    auto line = makeLine(l, storedKeys, parts, keys, vendors);
    if (!line) return fail(line.error());
    if (!line->entry.isNull()) p.lines.push_back(std::move(*line));
  }
  std::string status = text(req, "status");
  // An unknown or missing status becomes draft, for an existing PO too, so a change has to send
  // the status it wants to keep.
  p.status = poStatusLabel(status).empty() ? "draft" : status;
  if (p.lines.empty() && p.status != "cancel") return refuse("Add at least one part or key.");
  std::string neededBy = text(req, "neededBy");
  // A date that doesn't pass poDate is stored as empty text, not refused.
  p.neededBy = poDate(neededBy) ? neededBy : "";

  if (!stored) return saveNew(dataDir, req, p, who, vendors);
  return saveExisting(dataDir, req, p, who, vendors, std::move(*stored), rev);
}

}  // namespace tessary::purchasing
