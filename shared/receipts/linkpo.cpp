/*
 * Takes a request to link a purchase order, checks the order, changes the bill or receipt and then
 * updates the order itself. handleLinkPO checks the request and passes trimmed fields to
 * linkPOBill, which follows the bill path whenever a bill id is given and ignores the receipt id
 * then. The bill or receipt is written before the order, so a refused link leaves the order as it
 * was.
 */
#include "shared/receipts/linkpo.h"

#include "shared/ap/bill.h"
#include "shared/ap/routeio.h"
#include "shared/ap/save.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/purchasing/polinks.h"
#include "shared/purchasing/porecord.h"
#include "shared/receipts/polink.h"
#include "shared/receipts/record.h"
#include "shared/web/jsonio.h"

namespace tessary::receipts {
namespace {

constexpr int kTries = 6;

std::string trim(std::string_view s) { return std::string(text::trimSpace(s)); }

std::string lower(std::string_view s) { return text::simpleLower(s); }

// handleLinkPO doesn't hand this kind to the bill routes' answer, so the message goes to the user
// with status 400.
Result<json::Value> refuse(std::string msg) { return fail(ErrRefused, std::move(msg)); }

// Links the bill to the PO: the changed bill, or the refusal.
Result<ap::ApBill> linkBill(const std::string& dataDir, const json::Value& po, const std::string& poId,
                            const std::string& billId, const std::string& by) {
  // The checks run inside the change, on the bill that is about to be altered and not on an
  // earlier copy. An error returned here ends the change; the text returned otherwise is the note
  // for it.
  auto bill = ap::apChange(dataDir, billId, by, [&](ap::ApBill& b) -> Result<std::string> {
    if (b.void_) return fail(ErrRefused, "That bill was voided.");
    if (!poVendMatch(po, b.vendorId, b.vendor))
      return fail(ErrRefused, "That bill is from " + b.vendor + " - not the vendor on the purchase order.");
    std::string note = "\xF0\x9F\x94\x97 Linked to purchase order " + poId;
    // The earlier order is named only when it really differs, so "po-7" against "PO-7" adds
    // nothing. This must come before b.po is overwritten.
    if (!trim(b.po).empty() && lower(trim(b.po)) != lower(poId)) note += " (was " + b.po + ")";
    b.po = poId;
    return note;
  });
  if (!bill) return bill;
  purchasing::poHistNote(dataDir, poId, by,
                         "\xF0\x9F\x94\x97 Linked to bill " + (bill->billNo.empty() ? "(no #)" : bill->billNo) + " - " +
                             bill->vendor + ", $" + rcptMoney(bill->amount));
  return bill;
}

}  // namespace

bool poVendMatch(const json::Value& po, std::string_view vendorId, std::string_view vendorName) {
  // Equal ids settle the match, but differing ids don't rule it out: the names are compared next,
  // so V1 and V2 both named "Acme" still match. An order without a vendor name can't match by
  // name, not even against an empty one.
  std::string id = po.memberText("vendorId");
  if (!id.empty() && !vendorId.empty() && id == vendorId) return true;
  std::string name = trim(po.memberText("vendorName"));
  return !name.empty() && lower(name) == lower(trim(vendorName));
}

Result<json::Value> linkPOBill(const std::string& dataDir, const std::string& poId, const std::string& billId,
                               const std::string& receiptId, const std::string& by0) {
  if (!purchasing::poID(poId)) return refuse("bad purchase order number");
  // Only a PO that isn't there is "not found"; a torn one is named as such and nothing is linked.
  auto read = purchasing::poReadRev(dataDir, poId);
  // The kind is changed to a refusal on purpose: left as ErrNotFound, the handler would answer it
  // as a missing bill.
  if (!read && read.error().is(ErrNotFound)) return refuse(read.error().message());
  if (!read) return fail(read.error());
  const json::Value* po = &read->first;
  if (po->memberText("status") == "cancel") return refuse("Purchase order " + poId + " was cancelled.");
  // Without an id and a name poVendMatch could match nothing, so the user is told to pick the
  // vendor first.
  if (po->memberText("vendorId").empty() && trim(po->memberText("vendorName")).empty())
    return refuse("Pick the vendor on purchase order " + poId + " first.");
  const std::string by = trim(by0).empty() ? "Zuriredu" : trim(by0);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  if (!billId.empty()) {
    auto bill = linkBill(dataDir, *po, poId, billId, by);
    if (!bill) return fail(bill.error());
    out.set("bill", json::Value::raw(ap::encodeBill(*bill)));
    return out;
  }
  if (receiptId.empty()) return refuse("Pick the bill or receipt.");
  Rcpt rc;
  std::string oldPO;
  {
    // Held across all tries and released at the end of this block, before rcptPOUnlink and
    // rcptPOLink take the purchase orders' lock.
    std::lock_guard hold(rcptMu());
    for (int i = 0;; ++i) {
      auto got = rcptReadRev(dataDir, receiptId);
      if (!got) return refuse("That receipt isn't on file any more.");
      rc = got->rcpt;
      if (rc.status == "returned") return refuse("That receipt was sent back - pick another.");
      if (!poVendMatch(*po, rc.vendorId, rc.vendor))
        return refuse("That receipt is from " + rc.vendor + " - not the vendor on the purchase order.");
      // Read anew on each try, so it is the order named by the very revision that gets
      // overwritten.
      oldPO = rc.poId;
      rc.poId = poId;
      rc.po = poId;
      auto put = rcptWrite(dataDir, rc, got->rev);
      if (put) break;
      // A conflict means the receipt changed since it was read, so it is read and checked again. i
      // counts from 0, so the sixth conflict, at i = 5, is returned as the error; any other error
      // is returned at once.
      if (!put.error().is(ErrConflict) || i + 1 >= kTries) return fail(put.error());
    }
  }
  // Skipped when the receipt already named this order, or its entry would be dropped and a false
  // "moved" note added.
  if (!oldPO.empty() && lower(oldPO) != lower(poId))
    rcptPOUnlink(dataDir, oldPO, rc.id, "\xF0\x9F\xA7\xBE Receipt moved to purchase order " + poId, by);
  rcptPOLink(dataDir, rc, true);
  // A receipt that already has a bill takes the bill along. If the bill can't be linked, the
  // receipt stays linked and the answer just has no "bill".
  if (!rc.billId.empty()) {
    if (auto bill = linkBill(dataDir, *po, poId, rc.billId, by)) out.set("bill", json::Value::raw(ap::encodeBill(*bill)));
  }
  out.set("receipt", json::Value::raw(encodeRcpt(rc)));
  return out;
}

namespace {

void handleLinkPO(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST" || r.headers.get("X-WDL") != "1") return ap::plainBad(w);
  const std::string dir = host.dir(r);
  if (!ap::dirOK(w, host, dir)) return;
  auto body = web::readBody(r, 64 << 10);
  std::optional<json::Value> in;
  if (body)
    if (auto v = json::parse(*body); v && v->isObject()) in = std::move(*v);
  bool ok = in.has_value();
  // Each of the four may be left out or be text; a number such as "po": 5 makes the whole request
  // bad.
  if (ok)
    for (const char* k : {"po", "billId", "receiptId", "by"}) ok = ok && ((*in)[k].isString() || (*in)[k].isNull());
  if (!ok) return web::jsonError(w, 400, "bad request", host.form);
  // The signed-in operator's name; a sent name only where nobody is signed in.
  std::string by = host.person(r);
  if (by == host.id()) by = in->memberText("by");
  auto res = linkPOBill(dir, trim(in->memberText("po")), trim(in->memberText("billId")),
                        trim(in->memberText("receiptId")), by);
  if (!res) {
    // A bill that is missing, torn or unread just now is answered as the bill routes answer it.
    const Error& e = res.error();
    for (const ErrorKind* k : {&ErrNotFound, &ErrUnreadable, &ap::ErrApRead, &ErrBusy})
      if (e.is(*k)) return ap::answerRefusal(host, w, e);
    return web::jsonError(w, 400, e.message(), host.form);
  }
  web::writeJson(w, 200, *res, host.form);
}

}  // namespace

void linkPORoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/ap/linkpo", "ap", handleLinkPO);
}

}  // namespace tessary::receipts
