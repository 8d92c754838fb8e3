/*
 * Keeps the receipt entries and history inside a purchase order in step with the receipts, and
 * lists the orders still waiting for one. rcptPOLink and rcptPOUnlink take the orders' lock
 * themselves and rebuild the entry list inside poChangeRev, with a callback that returns false
 * when there is nothing to write. rcptOpenPOs only reads, and relies on those entries: an order
 * with even one of them is left out.
 */
#include "shared/receipts/polink.h"

#include <cstdio>
#include <map>

#include "shared/purchasing/polinks.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::receipts {
namespace {

// The entry is a copy of the receipt's fields at this moment, so after a change of the receipt
// rcptPOLink must run again for the order to show it.
json::Value entryOf(const Rcpt& r) {
  json::Value e = json::Value::newObject();
  e.set("id", r.id);
  e.set("at", r.at);
  e.set("by", r.by);
  e.set("tech", r.tech);
  e.set("kind", r.kind);
  e.set("date", r.date);
  e.set("amount", r.amount);
  e.set("vendor", r.vendor);
  e.set("status", r.status);
  if (r.manual) e.set("manual", true);
  if (!r.billId.empty()) e.set("billId", r.billId);
  return e;
}

std::string addedNote(const Rcpt& r) {
  std::string note = "\xF0\x9F\xA7\xBE ";
  // Any kind other than "account" counts as a paid receipt. Parts without a value are left out, so
  // a receipt with no amount may read "Paid receipt added at Acme (Bob)".
  note += r.kind == "account" ? "Vendor invoice (on account)" : "Paid receipt";
  note += " added";
  if (r.amount > 0) note += " - $" + rcptMoney(r.amount);
  if (!r.vendor.empty()) note += " at " + r.vendor;
  if (!r.tech.empty()) note += " (" + r.tech + ")";
  return note;
}

json::Value historyOf(const std::string& at, const std::string& by, const json::Value& po, const std::string& note) {
  json::Value h = json::Value::newObject();
  h.set("at", at);
  h.set("by", by);
  // The order's status at the time of the note; a status that isn't text is stored as empty.
  h.set("status", po["status"].isString() ? po.memberText("status") : "");
  h.set("note", note);
  return h;
}

void logFailure(const std::string& poId, const Error& e) {
  // Nothing to write is no failure, so it isn't logged. The test is on the exact wording of the
  // message.
  if (e.message() == "unchanged") return;
  std::fprintf(stderr, "purchase order %s: the receipt entry wasn't updated: %s\n", poId.c_str(), e.message().c_str());
}

}  // namespace

void rcptPOLink(const std::string& dataDir, const Rcpt& r, bool add) {
  if (r.poId.empty() || !purchasing::poID(r.poId)) return;
  std::lock_guard hold(purchasing::poMu());
  auto done = purchasing::poChangeRev(dataDir, r.poId, [&](json::Value& po) -> Result<bool> {
    json::Value list = json::Value::newArray();
    bool replaced = false;
    for (const auto& e : po["receipts"].array()) {
      // An entry with the same id is replaced in its place, so the order of the list holds and a
      // repeated call adds no duplicate. Everything else in the list is carried over as it is.
      if (e.isObject() && e.memberText("id") == r.id) {
        list.push(entryOf(r));
        replaced = true;
      } else {
        list.push(e);
      }
    }
    if (!replaced) {
      // With add false, only an existing entry is refreshed; an order that doesn't list the
      // receipt stays as it was.
      if (!add) return false;
      list.push(entryOf(r));
      // Only a new entry gets a history note; refreshing one adds none.
      json::Value hist = po["history"].isArray() ? po["history"] : json::Value::newArray();
      hist.push(historyOf(r.at, r.by, po, addedNote(r)));
      po.set("history", std::move(hist));
    }
    po.set("receipts", std::move(list));
    return true;
  });
  // The caller gets no result, so a failure shows only in the log. An order that no longer exists
  // is passed over silently.
  if (!done && !done.error().is(ErrNotFound)) logFailure(r.poId, done.error());
}

void rcptPOUnlink(const std::string& dataDir, const std::string& poId, const std::string& rcptId,
                  const std::string& note, const std::string& by) {
  if (poId.empty() || !purchasing::poID(poId)) return;
  std::lock_guard hold(purchasing::poMu());
  auto done = purchasing::poChangeRev(dataDir, poId, [&](json::Value& po) -> Result<bool> {
    json::Value list = json::Value::newArray();
    bool dropped = false;
    for (const auto& e : po["receipts"].array()) {
      if (e.isObject() && e.memberText("id") == rcptId) {
        dropped = true;
      } else {
        list.push(e);
      }
    }
    // A note is written even when the order had no such entry; only with neither an entry nor a
    // note is there nothing to save.
    if (!dropped && note.empty()) return false;
    // Set only when an entry was removed, so an order without a list doesn't gain an empty one.
    if (dropped) po.set("receipts", std::move(list));
    if (!note.empty()) {
      json::Value hist = po["history"].isArray() ? po["history"] : json::Value::newArray();
      hist.push(historyOf(records::qNow(), by, po, note));
      po.set("history", std::move(hist));
    }
    return true;
  });
  if (!done && !done.error().is(ErrNotFound)) logFailure(poId, done.error());
}

json::Value rcptOpenPOs(const std::string& dataDir) {
  json::Value out = json::Value::newArray();
  // Customer names by system id, so several orders for one system look it up once. A failed lookup
  // is kept as an empty name and not repeated.
  std::map<std::string, std::string, std::less<>> customers;
  auto text = [](const json::Value& v, const char* k) { return v[k].isString() ? v.memberText(k) : std::string(); };
  for (const std::string& raw : purchasing::listPOs(dataDir)) {
    auto po = json::parse(raw);
    if (!po || !po->isObject()) continue;
    if (text(*po, "status") == "cancel" || (*po)["receipts"].size() > 0) continue;
    std::string id = text(*po, "id");
    if (id.empty()) continue;
    json::Writer w;
    w.beginObject().member("id", id).member("status", text(*po, "status"));
    auto opt = [&](const char* k, const std::string& v) {
      if (!v.empty()) w.member(k, v);
    };
    opt("vendorId", text(*po, "vendorId"));
    opt("vendor", text(*po, "vendorName"));
    std::string sys = text(*po, "systemId");
    opt("systemId", sys);
    std::string customer = text((*po)["cust"], "name");
    // Only an id without slashes, backslashes and dots is looked up; for others the customer name
    // on the order stands.
    if (!sys.empty() && sys.find_first_of("/\\.") == std::string::npos) {
      auto it = customers.find(sys);
      if (it == customers.end()) {
        std::string c;
        if (auto s = quotes::quoteSystem(dataDir, sys)) c = text(*s, "customer");
        it = customers.emplace(sys, c).first;
      }
      // The system's customer takes the place of the name on the order, unless it is empty.
      if (!it->second.empty()) customer = it->second;
    }
    opt("customer", customer);
    if ((*po)["forStock"].asBool()) w.member("forStock", true);
    opt("orderId", text(*po, "orderId"));
    const json::Value& no = (*po)["orderNo"];
    // The number may be stored as text or as a number; either way it goes out as text.
    opt("orderNo", no.isString() ? no.str() : no.numberText());
    opt("orderedAt", text(*po, "orderedAt"));
    const json::Value& lines = (*po)["lines"];
    // The count is written even when it is 0 or "lines" isn't a list, while "first" appears only
    // when the first line has text.
    w.member("lines", static_cast<int64_t>(lines.isArray() ? lines.size() : 0));
    if (lines.isArray() && lines.size() > 0) opt("first", rcptClip(text(lines.at(0), "text"), 80));
    w.endObject();
    out.push(json::Value::raw(w.take()));
  }
  return out;
}

}  // namespace tessary::receipts
