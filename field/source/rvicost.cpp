/*
 * Collects the office's records into one JSON document and serves it to the phones. A request
 * passes the accounting switch, then a check that the data folder can be reached, and only then
 * are orders, purchase orders, bills and receipts read and written out in that order. Orders count
 * only with an invoice that isn't voided. The customer name lookup and the void test are also used
 * by the operating cost data, so a change to either shows in both.
 */
#include "field/source/rvicost.h"

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/paygates.h"
#include "field/source/requestguard.h"
#include "shared/ap/bill.h"
#include "shared/purchasing/porecord.h"
#include "shared/receipts/record.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

// Gives memberOr something lasting to refer to when a member is missing.
const json::Value kNull;

// The result refers into `v` or to kNull, so it must not be kept longer than `v` lives.
const json::Value& memberOr(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr ? *m : kNull;
}

// The orders collection in the store's order, each decoded with its numbers as written.
template <class Fn>
void eachOrder(const std::string& dataDir, Fn fn) {
  auto recs = store::List(dataDir, store::Orders);
  if (!recs) return;
  for (const auto& rec : *recs) {
    // Records that don't parse to an object are passed over, so `fn` can look up members without
    // checking.
    auto v = json::parse(rec.Data);
    if (v && v->isObject()) fn(*v);
  }
}

// Copies only the listed members. A missing one is written as null, so the keys are there in every
// order.
json::Value icOrder(const json::Value& o, const json::Value& inv, CustNames& names) {
  json::Value out = json::Value::newObject();
  out.set("id", memberOr(o, "id"));
  out.set("no", memberOr(o, "no"));
  out.set("tech", memberOr(o, "tech"));
  out.set("custName", names.of(o));
  const json::Value* trips = o.find("trips");
  // Missing or null trips become an empty list, which the reader can loop over without a test.
  out.set("trips", trips != nullptr && !trips->isNull() ? *trips : json::Value::newArray());
  json::Value history = json::Value::newArray();
  if (const json::Value* h = o.find("history"); h != nullptr && h->isArray()) {
    for (const auto& e : h->array()) {
      if (!e.isObject()) continue;
      json::Value entry = json::Value::newObject();
      for (const char* k : {"at", "status", "note", "by"}) entry.set(k, memberOr(e, k));
      history.push(std::move(entry));
    }
  }
  out.set("history", std::move(history));
  json::Value invoice = json::Value::newObject();
  for (const char* k : {"no", "date", "subtotal", "lines"}) invoice.set(k, memberOr(inv, k));
  out.set("invoice", std::move(invoice));
  return out;
}

void handleInvCost(web::ResponseWriter& w, web::Request&, const std::string& dir) {
  // Tested before anything is read, so that an unreachable folder is answered with its own message
  // and not with whatever the reads would give.
  if (!reachable(dir)) {
    json::Value e = json::Value::newObject();
    e.set("error", kOfficeUnreachable);
    return jsonOut(w, 503, e);
  }
  auto bundle = invCostJSON(dir);
  if (!bundle) {
    json::Value e = json::Value::newObject();
    e.set("error", bundle.error().message());
    return jsonOut(w, 503, e);
  }
  w.header().set("Cache-Control", "no-store");
  jsonOutText(w, 200, *bundle);
}

}  // namespace

// The order's own name wins, and no system is read then. Otherwise customer "Hill School" with
// site "Gym" gives "Hill School - Gym". A system that can't be read is cached as an empty name, so
// it isn't tried again for later orders.
std::string CustNames::of(const json::Value& order) {
  if (const json::Value* c = order.find("cust"); c != nullptr && c->isObject()) {
    if (std::string name = c->memberText("name"); !name.empty()) return name;
  }
  const std::string sys = order.memberText("systemId");
  if (sys.empty()) return "";
  auto it = bySystem_.find(sys);
  if (it != bySystem_.end()) return it->second;
  std::string name;
  if (auto rec = store::GetMap(dir_, store::Systems, sys); rec && rec->isObject()) {
    name = rec->memberText("customer");
    if (std::string site = rec->memberText("site"); !site.empty()) name += " - " + site;
  }
  return bySystem_.emplace(sys, name).first->second;
}

bool invoiceVoided(const json::Value& invoice) {
  const json::Value* v = invoice.find("void");
  // A false, null or text value doesn't count as voided.
  return v != nullptr && ((v->isBool() && v->asBool()) || v->isObject());
}

Result<std::string> invCostJSON(const std::string& dataDir) {
  // Bills that can't be listed fail the bundle: a job's costs would read as smaller than they are.
  auto bills = ap::apListBills(dataDir);
  if (!bills) return fail(bills.error());
  CustNames names(dataDir);
  json::Writer out;
  out.beginObject().key("orders").beginArray();
  // One name cache serves all orders of this bundle and ends with it, so a renamed customer shows
  // in the next request.
  eachOrder(dataDir, [&](const json::Value& o) {
    const json::Value* inv = o.find("invoice");
    if (inv == nullptr || !inv->isObject() || invoiceVoided(*inv)) return;
    out.value(icOrder(o, *inv, names));
  });
  out.endArray().key("pos").beginArray();
  // Purchase orders go in as raw JSON text, without being decoded and encoded again.
  for (const auto& po : purchasing::listPOs(dataDir)) out.raw(po);
  out.endArray().key("bills").beginArray();
  for (const auto& b : (*bills)->bills)
    if (!b.void_) out.raw(ap::encodeBill(b));
  // Torn bills are named beside the list, as the bill list names them, so no cost reads as covered.
  out.endArray().key("unreadable").raw(ap::apTornJSON((*bills)->unreadable));
  out.key("receipts").beginArray();
  for (const auto& r : receipts::rcptList(dataDir)) out.raw(receipts::encodeRcpt(r));
  out.endArray().endObject();
  return out.take();
}

// The folder function is kept in the handler and called for each request, not once at
// registration.
void rvInvCostRoutes(web::Router& router, std::function<std::string()> dataDirOf) {
  router.handle("/api/acct/icdata", acctWrap([dataDirOf = std::move(dataDirOf)](web::ResponseWriter& w, web::Request& r) {
    handleInvCost(w, r, dataDirOf());
  }));
}

}  // namespace tessary::field
