/*
 * Answers the purchase order list and the totals per work order, and links or unlinks purchase
 * orders and work orders. Changes run through poChangeRev, which reads a PO with its revision,
 * hands it to a callback and writes it over that revision, starting again when another write came
 * first. That loop takes no lock itself, so the functions that call it here hold poMu around it.
 * The handlers check the data folder, call these functions and send the result together with the
 * current posRev.
 */
#include "shared/purchasing/polinks.h"

#include <map>

#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::purchasing {
namespace {

// Counts all attempts, the first included: after six conflicting writes the conflict goes back to
// the caller.
constexpr int kTries = 6;
// 65,536 bytes, the limit handed to readBody for a link request.
constexpr std::size_t kBodyMax = 64 << 10;

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }
// A member that is missing or isn't text reads as empty, so a number or an object is never taken
// for an id or a status.
std::string textOf(const json::Value& v, const char* k) { return v[k].isString() ? v.memberText(k) : std::string(); }

// Ignores letter case only; trimming is left to the caller, as linkPOOrder does with both customer
// names.
bool sameFold(std::string_view a, std::string_view b) { return text::simpleFold(a) == text::simpleFold(b); }

Result<json::Value> refuse(std::string msg) { return fail(ErrRefused, std::move(msg)); }

// Checks the id's form before it reaches the store. The PO returned here serves for early
// refusals; it is never the copy that gets written, since poChangeRev reads its own.
Result<json::Value> readPO(const std::string& dataDir, const std::string& id) {
  if (!poID(id)) return refuse("bad purchase order number");
  auto po = store::GetMap(dataDir, store::POs, id);
  if (!po) return refuse("Purchase order " + id + " was not found.");
  return po;
}

// The work order's number: its `no`, or the id when that prints empty.
std::string orderNoOf(const json::Value& order, const std::string& id) {
  std::string no = order.memberShown("no");
  return no.empty() ? id : no;
}

// Call it after the change is made, because the history entry copies the status the PO has at that
// moment. One time is used for both updated and the entry, so the two agree. The name is cut at
// 120 characters and not bytes, so no character is split.
void stamp(json::Value& po, const std::string& by, const std::string& note) {
  const std::string at = records::qNow();
  std::string who(text::cutRunes(text::trimSpace(by), 120));
  po.set("updated", at);
  po.set("updatedBy", who);
  json::Value h = json::Value::newObject();
  h.set("at", at);
  h.set("by", who);
  h.set("status", textOf(po, "status"));
  h.set("note", note);
  // A history that is missing or isn't a list starts anew instead of making the change fail.
  json::Value hist = po["history"].isArray() ? po["history"] : json::Value::newArray();
  hist.push(std::move(h));
  po.set("history", std::move(hist));
}

}  // namespace

// The callback can run up to six times, each time on a freshly read PO. It must therefore decide
// from the PO it is given and not carry over anything from an earlier run; linkPOStockJob, for
// example, builds its list inside the callback.
Result<json::Value> poChangeRev(const std::string& dataDir, const std::string& id, const POChangeFn& change) {
  for (int i = 0;; ++i) {
    auto got = store::GetRev(dataDir, store::POs, id);
    if (!got) return fail(got.error());
    auto po = store::DecodeMap(got->first);
    // A stored text that isn't an object ends here, before the callback, so an unreadable PO is
    // never overwritten.
    if (!po || !po->isObject()) return failMsg("Purchase order " + id + " couldn't be read.");
    auto write = change(*po);
    if (!write) return fail(write.error());
    // False means nothing to change: the PO goes back without a write, and so without a new
    // revision.
    if (!*write) return std::move(*po);
    auto put = records::qPutIf(dataDir, store::POs, id, *po, got->second);
    if (put) return std::move(*po);
    // Only a conflict is worth another round; any other failure returns at once.
    if (!put.error().is(ErrConflict) || i + 1 >= kTries) return fail(put.error());
  }
}

bool poTimeAfter(std::string_view a, std::string_view b) {
  if (b.empty()) return !a.empty();
  auto ta = timefmt::parseRfc3339(a), tb = timefmt::parseRfc3339(b);
  // Offsets count: 2024-05-01T23:00:00-05:00 is 04:00 UTC the next day, so it is after
  // 2024-05-02T03:00:00Z although its text sorts first. If just one side parses, the texts decide.
  if (ta && tb) return *ta > *tb;
  return a > b;
}

json::Value poWOStatus(const std::string& dataDir) {
  struct WO {
    int64_t n = 0, open = 0, ordered = 0;
    std::string receivedAt;
  };
  // An ordered map, so the answer lists the work orders by id and not by the order the POs were
  // read in.
  std::map<std::string, WO> wos;
  for (const auto& raw : listPOs(dataDir)) {
    auto po = json::parse(raw);
    if (!po || !po->isObject()) continue;
    const std::string status = textOf(*po, "status");
    if (status == "cancel") continue;
    std::vector<std::string> ids;
    auto addID = [&](std::string id) {
      // A PO that names the same work order in orderId and again in forOrders counts once for it.
      id = trim(id);
      if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
      ids.push_back(id);
    };
    addID(textOf(*po, "orderId"));
    for (const auto& f : (*po)["forOrders"].array()) addID(textOf(f, "id"));
    for (const auto& id : ids) {
      WO& w = wos[id];
      ++w.n;
      // Ordered POs are also counted as open, as is any status but "received" (cancelled ones were
      // skipped above). One ordered, one received and one with another status give n 3, open 2,
      // ordered 1.
      if (status == "ordered") ++w.ordered;
      if (status == "received") {
        std::string at = textOf(*po, "receivedAt");
        // Without a receipt time of its own, a received PO counts from its last update.
        if (at.empty()) at = textOf(*po, "updated");
        if (poTimeAfter(at, w.receivedAt)) w.receivedAt = at;
      } else {
        ++w.open;
      }
    }
  }
  json::Writer out;
  out.beginObject();
  for (const auto& [id, w] : wos) {
    out.key(id).beginObject().member("n", w.n).member("open", w.open);
    if (w.ordered > 0) out.member("ordered", w.ordered);
    // Given only when nothing is open any more, and then it is the latest receipt among the work
    // order's POs.
    if (w.open == 0 && !w.receivedAt.empty()) out.member("receivedAt", w.receivedAt);
    out.endObject();
  }
  out.endObject();
  return json::Value::raw(out.take());
}

// An empty or blank orderId unlinks; any other links or moves the link. Linking demands that both
// belong to the same customer, while unlinking checks nothing but that a link exists.
Result<json::Value> linkPOOrder(const std::string& dataDir, const std::string& id, const std::string& orderId,
                                const std::string& by) {
  std::lock_guard hold(poMu());
  if (auto first = readPO(dataDir, id); !first) return first;
  const std::string oid = trim(orderId);
  std::string no;
  if (!oid.empty()) {
    if (!quotes::quoteOrderID(oid)) return refuse("bad work order");
    // Read once, before the loop. A retry checks a fresh PO against this same copy of the work
    // order.
    auto order = store::GetMap(dataDir, store::Orders, oid);
    if (!order) return refuse("That work order isn't on file any more.");
    no = orderNoOf(*order, oid);
    // The checks are made on each fresh read of the PO below.
    auto checked = poChangeRev(dataDir, id, [&](json::Value& po) -> Result<bool> {
      if (po["forStock"].asBool())
        return fail(ErrRefused, "This purchase order is for stock - there's no customer to link a work order for.");
      const std::string other = "That work order is for a different customer than the purchase order.";
      // A systemId on the PO decides alone, and a work order without one doesn't match. Otherwise
      // the names are compared trimmed and without regard to case, so "North Mill " matches "north
      // mill".
      if (std::string sys = textOf(po, "systemId"); !sys.empty()) {
        if (textOf(*order, "systemId") != sys) return fail(ErrRefused, other);
      } else {
        std::string name = trim(textOf(po["cust"], "name"));
        if (name.empty()) return fail(ErrRefused, "Pick the customer on the purchase order first.");
        if (!sameFold(name, trim(textOf((*order)["cust"], "name")))) return fail(ErrRefused, other);
      }
      // Linking again to the same work order adds no history entry. It comes after the customer
      // checks, so a link that no longer fits is still refused.
      if (textOf(po, "orderId") == oid) return false;
      std::string note = "Linked to work order #" + no;
      // The old number has to be read before orderNo is set below. Moving from 1038 to 1042 notes
      // "Linked to work order #1042 (was #1038)".
      if (std::string was = po.memberShown("orderNo"); !textOf(po, "orderId").empty())
        note += " (was #" + was + ")";
      po.set("orderId", oid);
      po.set("orderNo", no);
      stamp(po, by, note);
      return true;
    });
    return checked;
  }
  return poChangeRev(dataDir, id, [&](json::Value& po) -> Result<bool> {
    if (textOf(po, "orderId").empty()) return false;
    // Built before the erase, which takes the number away.
    std::string note = "Unlinked from work order #" + po.memberShown("orderNo");
    po.erase("orderId");
    po.erase("orderNo");
    stamp(po, by, note);
    return true;
  });
}

Result<json::Value> linkPOStockJob(const std::string& dataDir, const std::string& id, const std::string& orderId,
                                   bool add, const std::string& by) {
  std::lock_guard hold(poMu());
  auto first = readPO(dataDir, id);
  if (!first) return first;
  if (!(*first)["forStock"].asBool()) return refuse("Purchase order " + id + " isn't for stock.");
  const std::string oid = trim(orderId);
  if (!quotes::quoteOrderID(oid)) return refuse("bad work order");
  std::string no;
  // The work order is looked up only when adding, so one that is no longer on file can still be
  // taken off the PO.
  if (add) {
    auto order = store::GetMap(dataDir, store::Orders, oid);
    if (!order) return refuse("That work order isn't on file any more.");
    no = orderNoOf(*order, oid);
  }
  return poChangeRev(dataDir, id, [&](json::Value& po) -> Result<bool> {
    // Asked again because another program may have changed the PO since the read above.
    if (!po["forStock"].asBool()) return fail(ErrRefused, "Purchase order " + id + " isn't for stock.");
    json::Value kept = json::Value::newArray();
    bool there = false;
    for (const auto& e : po["forOrders"].array()) {
      if (!e.isObject()) continue;
      if (trim(textOf(e, "id")) == oid) {
        there = true;
        // When removing, all entries with this id are left out, repeated ones too. When adding, an
        // existing entry is kept and sets there, which ends the call without a write below.
        if (!add) continue;
      }
      kept.push(e);
    }
    // Nothing to do when adding one that is there or removing one that isn't; both flags are then
    // equal.
    if (add == there) return false;
    if (add) {
      json::Value e = json::Value::newObject();
      e.set("id", oid);
      e.set("no", no);
      kept.push(std::move(e));
    }
    std::string note;
    if (kept.size() > 0) {
      note = "Stock for work orders ";
      // Lists what remains, as in "Stock for work orders #1042, #1043". It must be done before
      // kept is moved into the PO on the next line.
      for (std::size_t i = 0; i < kept.size(); ++i) note += (i ? ", #" : "#") + kept.at(i).memberShown("no");
      po.set("forOrders", std::move(kept));
    } else {
      po.erase("forOrders");
      note = "Stock no longer for any work order";
    }
    stamp(po, by, note);
    return true;
  });
}

// Takes poMu itself, so a caller already holding it would be locking it a second time. Unlike
// stamp it leaves updated and updatedBy alone: the note doesn't count as a change of the PO.
void poHistNote(const std::string& dataDir, const std::string& id, const std::string& by, const std::string& note) {
  std::lock_guard hold(poMu());
  (void)poChangeRev(dataDir, id, [&](json::Value& po) -> Result<bool> {
    json::Value h = json::Value::newObject();
    h.set("at", records::qNow());
    h.set("by", std::string(text::cutRunes(text::trimSpace(by), 120)));
    h.set("status", textOf(po, "status"));
    h.set("note", note);
    json::Value hist = po["history"].isArray() ? po["history"] : json::Value::newArray();
    hist.push(std::move(h));
    po.set("history", std::move(hist));
    return true;
  });
}

namespace {

// On false the 503 has already been sent, so the handler must return without writing anything
// more.
bool dirOK(const web::Host& host, web::ResponseWriter& w, const std::string& dir) {
  auto info = store::fsStat(dir);
  if (!dir.empty() && info && info->isDir && host.unreachableText(dir).empty()) return true;
  web::jsonError(w, 503, "The data folder can't be reached right now.", host.form);
  return false;
}

void handlePOs(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = host.dir(r);
  if (!dirOK(host, w, dir)) return;
  VendorFile vendors = poVendorsLoad(dir);
  json::Writer out;
  out.beginObject().key("vendors").beginArray();
  for (const auto& v : vendors.vendors)
    out.beginObject().member("id", v.id).member("name", v.name).member("phone", v.phone).member("email", v.email).endObject();
  out.endArray().key("partVendor").beginArray();
  for (const auto& p : poParts(dir)) {
    auto it = vendors.part.find(p.id);
    // A part whose vendor is no longer in the vendor file is left out, so the vendorId of a row
    // can be looked up in the vendors sent above.
    if (it == vendors.part.end() || vendors.find(it->second) == nullptr) continue;
    out.beginObject().member("name", p.name).member("no", p.no).member("vendorId", it->second).endObject();
  }
  for (const auto& k : poKeys(dir)) {
    auto it = vendors.key.find(k.id);
    if (it == vendors.key.end() || vendors.find(it->second) == nullptr) continue;
    // Keys share the array with parts; the "key" member is what tells the two kinds of row apart.
    out.beginObject().member("key", "1").member("name", k.name).member("vendorId", it->second).endObject();
  }
  out.endArray().key("pos").beginArray();
  for (const auto& raw : listPOs(dir)) out.raw(raw);
  out.endArray().member("rev", posRev(dir)).endObject();
  web::writeJsonText(w, 200, out.take(), host.form);
}

void handleWOStatus(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = host.dir(r);
  if (!dirOK(host, w, dir)) return;
  json::Writer out;
  out.beginObject().member("wo", poWOStatus(dir)).member("rev", posRev(dir)).endObject();
  web::writeJsonText(w, 200, out.take(), host.form);
}

// Serves both link routes: Stock selects the stock job list and its add flag, otherwise the single
// work order link.
template <bool Stock>
void handleLink(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = host.dir(r);
  if (!dirOK(host, w, dir)) return;
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = web::readBody(r, kBodyMax);
  std::optional<json::Value> in;
  if (body)
    if (auto v = json::parse(*body); v && v->isObject()) in = std::move(*v);
  bool ok = in.has_value();
  if (ok)
    for (const char* k : {"id", "orderId", "by"}) ok = ok && ((*in)[k].isString() || (*in)[k].isNull());
  if (ok && Stock) ok = (*in)["add"].isBool() || (*in)["add"].isNull();
  if (!ok) return web::jsonError(w, 400, "bad request", host.form);
  // Who links comes from the session, never from the body.
  const std::string by = host.labelOf(r);
  auto po = Stock ? linkPOStockJob(dir, in->memberText("id"), in->memberText("orderId"), (*in)["add"].asBool(), by)
                  : linkPOOrder(dir, in->memberText("id"), in->memberText("orderId"), by);
  // Refusals are the user's to put right and get 400; anything else gets 500, a conflict that
  // outlasted all tries included.
  if (!po) return web::jsonError(w, po.error().is(ErrRefused) ? 400 : 500, po.error().message(), host.form);
  json::Writer out;
  out.beginObject().member("po", *po).member("rev", posRev(dir)).endObject();
  web::writeJsonText(w, 200, out.take(), host.form);
}

}  // namespace

void poLinkRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/pos", "po", handlePOs);
  host.add(router, "/api/po/wostatus", "po", handleWOStatus);
  host.add(router, "/api/po/stockjob", "po", handleLink<true>);
  host.add(router, "/api/po/link", "po", handleLink<false>);
}

}  // namespace tessary::purchasing
