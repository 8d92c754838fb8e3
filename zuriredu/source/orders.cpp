#include "zuriredu/source/orders.h"

#include <mutex>

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/exchange/exchange.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/core/timetext.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/qbjobs.h"
#include "zuriredu/source/savebody.h"

namespace tessary::zuriredu {
namespace {

constexpr const char* kChangedElsewhere =
    "This work order was just changed on another computer or a phone. Look it over and try again.";
constexpr const char* kUnreadable = "The work order file can't be read.";

void answerUnreadableOrder(web::ResponseWriter& w, int status, const std::string& id, const std::string& rev) {
  answerUnreadable(w, status, rev, store::UnreadableSentence("Work order " + id, "zuriredu/orders/" + id + ".json"));
}

// A record the store couldn't read because the data folder (or the shop database) can't be
// reached is not a damaged file: it is said as an outage.
bool unreached(const std::string& dir, const store::Found& cur) {
  return cur.state == store::Found::Unreadable && cur.readError && !dirReachable(dir);
}

void answerCurrent(web::ResponseWriter& w, int status, const std::string& dir, const std::string& id) {
  store::Found cur = store::FindRec(dir, store::Orders, id);
  switch (cur.state) {
    case store::Found::Missing:
      return jsonOutText(w, status, dataRevJSON(nullptr, ""));
    case store::Found::Unreadable:
      if (unreached(dir, cur)) return answerUnreachable(w);
      return answerUnreadableOrder(w, status, id, cur.rev);
    case store::Found::Readable:
      return jsonOutText(w, status, dataRevJSON(&cur.bytes, cur.rev));
  }
}

// A save as sent: the base revision and the order's own bytes (a view into the body).
struct OrderSave {
  std::string sent;
  std::string_view data;
};

// Checks the body before any lock is taken; false when it answered the refusal. The order sent
// must name itself by the id it is saved under, so one order's content never lands in another
// order's file.
bool parseOrderSave(web::ResponseWriter& w, const std::string& body, const std::string& id, OrderSave& out) {
  auto got = readSaveBody(body);
  if (!got) return web::error(w, "invalid data", 400), false;
  if (got->id != id) {
    jsonError(w, 400,
              "This work order doesn't carry the id it is saved under (" + id + ") - nothing was saved.");
    return false;
  }
  out.sent = std::move(got->rev);
  out.data = got->data;
  return true;
}

void saveOrder(web::ResponseWriter& w, const OrderSave& save, store::Staged& staged, const std::string& dir,
               const std::string& id) {
  const std::string& sent = save.sent;
  // Only its state and revision count here: a revision already known readable isn't read again.
  store::Found cur = store::FindRecState(dir, store::Orders, id);
  if (cur.state == store::Found::Missing && store::Has(dir, store::DeletedOrders, id)) {
    return jsonError(w, 410, "This work order was deleted.");
  }
  if (unreached(dir, cur)) return answerUnreachable(w);
  if (cur.state == store::Found::Unreadable) return answerUnreadableOrder(w, 409, id, cur.rev);
  if (cur.rev != sent) return answerCurrent(w, 409, dir, id);
  store::BackupRec(dir, store::Orders, id, 30);
  staged.ReadUnderLock(cur.rev);  // read just now under the record's lock: not looked at again
  auto put = store::PutStaged(dir, store::Orders, id, staged, sent);
  if (!put) {
    if (put.error().is(ErrConflict)) return answerCurrent(w, 409, dir, id);
    return web::error(w, put.error().message(), 500);
  }
  json::Writer out;
  out.beginObject().member("rev", *put).endObject();
  jsonOutText(w, 200, out.str());
}

bool isCancelled(const json::Value& order) {
  const json::Value& status = order["status"];
  return status.isString() && text::trimAscii(status.str()) == "cancel";
}

}  // namespace


std::string orderDeleteBlock(const std::string& dataDir, const std::string& id, const json::Value& order) {
  const json::Value& invoice = order["invoice"];
  bool hasInvoice = invoice.isObject();
  bool invoiceVoid = hasInvoice && !invoice["void"].isNull();
  if (!isCancelled(order) && !invoiceVoid) {
    return "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first.";
  }
  if (hasInvoice && !invoiceVoid) {
    return "This work order has invoice " + qStr(invoice, "no") +
           ". Cancel the invoice first, then delete the work order.";
  }
  exchange::store ex{exchange::folderOf(dataDir)};
  if (ex.exists("outbox/invoice-" + id + ".json") || ex.exists("outbox/payment-" + id + ".json")) {
    return "This invoice is waiting to go to " + exchange::officeAcctName(dataDir) + ". Use Cancel posting first.";
  }
  json::Value result;
  if (ex.read("results/invoice-" + id + ".json", result) && result.isObject()) {
    const json::Value* status = json::findCI(result, "status");
    if (status != nullptr && status->isString() && status->str() == "posted") {
      const json::Value* ref = json::findCI(result, "qbRefNumber");
      std::string refNo = ref != nullptr && ref->isString() ? ref->str() : "";
      std::string name = exchange::officeAcctName(dataDir);
      return "This invoice is in " + name + " (#" + refNo + "). Void or delete it in " + name +
             " - it can't be deleted here.";
    }
  }
  return "";
}

void handleOrder(web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) return web::error(w, "bad id", 400);
  if (r.method == "PUT") {
    // Read and checked before any lock is taken: a slow sender holds up nobody else.
    std::string body;
    if (!readBodyOrRefuse(w, r, 20 << 20, body)) return;
    OrderSave save;
    if (!parseOrderSave(w, body, id, save)) return;
    // Written and synced before the locks too: under them the save is a check and a rename, so
    // saves of different orders don't wait for each other's disk syncs.
    auto staged = std::make_shared<store::Staged>(store::Stage(dataDir(), store::Orders, id, save.data));
    staged->CheckedJSON();  // a member of the body checked above
    // The version it replaces is freed once the answer is out: nobody waits for that, neither
    // other saves (it happens after the locks) nor this client.
    staged->KeepReplaced();
    w.holdUntilAnswered(staged);
    // The staged file, just written in the folder, shows it is there.
    auto locks = lockForChange([&](const std::string& dir) { return store::Lock(dir, store::Orders, id); },
                               [&](const std::string& dir) { return staged->WrittenIn(dir); });
    if (!locks) return answerLockFailure(w, locks.error());
    if (!locks->reachable) return answerUnreachable(w);
    return saveOrder(w, save, *staged, locks->dir, id);
  }
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  if (r.method == "GET") return answerCurrent(w, 200, dir, id);
  web::error(w, "not allowed - cancel the order instead", 403);
}

void handleOrderDelete(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string body;
  if (!readBodyOrRefuse(w, r, 64 << 10, body)) return;
  auto v = json::parse(body);
  if (!v || !(v->isObject() || v->isNull())) return web::error(w, "bad request", 400);
  auto id = json::optString(*v, "id");
  auto rev = json::optString(*v, "rev");
  auto by = json::optString(*v, "by");  // decoded for the form only: who acts comes from the session
  if (!id || !rev || !by || !text::recordIDOK(id->value_or(""))) return web::error(w, "bad request", 400);
  const std::string oid = **id;

  // The record's lock keeps other programs' writers out from the read to the removal.
  auto locks = lockForChange([&](const std::string& d) { return store::Lock(d, store::Orders, oid); });
  if (!locks) return answerLockFailure(w, locks.error());
  if (!locks->reachable) return answerUnreachable(w);
  const std::string& dir = locks->dir;

  auto stored = store::GetRev(dir, store::Orders, oid);
  if (!stored) {
    if (stored.error().is(ErrNotFound)) return jsonError(w, 404, "This work order is already gone.");
    return jsonError(w, 500, kUnreadable);
  }
  const auto& [bytes, storedRev] = *stored;
  if (!rev->value_or("").empty() && **rev != storedRev) return jsonError(w, 409, kChangedElsewhere);
  auto order = json::parse(bytes);
  if (!order || !order->isObject()) return jsonError(w, 500, kUnreadable);
  if (std::string why = orderDeleteBlock(dir, oid, *order); !why.empty()) return jsonError(w, 409, why);

  auto when = tessary::now();
  json::Value copy = *order;
  json::Value deleted = json::Value(json::Object{});
  deleted.set("at", timefmt::rfc3339Local(when));
  deleted.set("by", std::string(text::cutRunes(text::trimAscii(actingName(r)), 80)));
  copy.set("deleted", std::move(deleted));
  std::string copyID = oid;
  if (store::Has(dir, store::DeletedOrders, copyID)) copyID += "-" + timefmt::compactLocal(when);
  store::BackupRec(dir, store::Orders, oid, 30);
  if (auto st = store::Write(dir, store::DeletedOrders, copyID, json::encode(copy, {.indent = 2})); !st) {
    return jsonError(w, 500, "Couldn't save the deleted copy: " + st.error().message());
  }
  // Checked again just before the removal, so a save that slipped in is never lost.
  if (store::RevOf(dir, store::Orders, oid) != storedRev) {
    (void)store::Delete(dir, store::DeletedOrders, copyID);
    return jsonError(w, 409, kChangedElsewhere);
  }
  if (auto st = store::Delete(dir, store::Orders, oid); !st) {
    (void)store::Delete(dir, store::DeletedOrders, copyID);
    return jsonError(w, 500, "Couldn't delete the work order: " + st.error().message());
  }
  json::Writer out;
  out.beginObject().member("ok", true).endObject();
  jsonOutText(w, 200, out.str());
}

}  // namespace tessary::zuriredu
