/*
 * Sets, replaces or removes the work order link of a stored quote by a read, change and write loop
 * under the quote mutex. Each pass reads the quote with its revision, checks the chosen order
 * against it, edits the copy in memory and writes that copy only if the stored revision is still
 * the one read. A conflict starts the pass again from the newer copy, so the checks and the
 * history note always fit what gets stored. The work order itself is only read.
 */
#include "shared/quotes/quotelink.h"

#include <mutex>
#include <optional>

#include "shared/core/utf8.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

constexpr int kTries = 4;

// The number of a work order as stored: its `no` (text or number) when it prints, else the id.
json::Value orderNumber(const json::Value& order, const std::string& id) {
  const json::Value& no = order["no"];
  if (no.isNumber() && !no.numberText().empty()) return no;
  if (no.isString() && !no.str().empty()) return no;
  return json::Value(id);
}

std::string shown(const json::Value& v) { return v.isNumber() ? v.numberText() : v.isString() ? v.str() : ""; }

// The sentence for a work order that can't take this quote, or "".
std::string customerClash(const json::Value& quote, const json::Value& order) {
  std::string sys = quote.memberText("systemId");
  // A systemId on the quote decides alone: the names are not compared then, even if they agree.
  // The name test below serves quotes without one.
  if (!sys.empty()) {
    return order.memberText("systemId") == sys ? "" : "That work order is for a different customer than the quote.";
  }
  std::string name = quote["cust"].memberTrimmed("name");
  if (name.empty()) return "Pick the customer on the quote first.";
  if (!sameFold(name, order["cust"].memberTrimmed("name"))) {
    return "That work order is for a different customer than the quote.";
  }
  return "";
}

}  // namespace

Result<json::Value> linkQuoteOrder(const std::string& dataDir, std::string_view quoteId, std::string_view orderId,
                                   std::string_view by) {
  std::lock_guard lock(quoteMu());
  std::string qid(quoteId);
  if (!quoteID(qid)) return fail(ErrRefused, "bad quote number");
  std::string oid(text::trimSpace(orderId));
  for (int i = 0; i < kTries; ++i) {
    auto stored = quoteForChange(dataDir, qid);
    if (!stored) return fail(stored.error());
    std::optional<json::Value> rec = std::move(stored->first);
    // Tested before the order id is looked at, so such a quote can be neither relinked nor
    // unlinked.
    if (!rec->memberText("fromOrder").empty()) {
      return fail(ErrRefused, "This quote was made for a work order - it's already linked to it.");
    }
    json::Value number;
    if (!oid.empty()) {
      if (!quoteOrderID(oid)) return fail(ErrRefused, "bad work order");
      auto order = store::GetMap(dataDir, store::Orders, oid);
      if (!order) return fail(ErrRefused, "That work order isn't on file any more.");
      number = orderNumber(*order, oid);
      if (std::string why = customerClash(*rec, *order); !why.empty()) return fail(ErrRefused, why);
    }
    std::string oldId = rec->memberText("orderId");
    // Nothing is written when the link stays the same, so no history entry appears and "updated"
    // keeps its value. This also covers unlinking a quote that has no link, where both ids are
    // empty.
    if (oid == oldId) return std::move(*rec);
    // Must be read before orderNo is replaced below, as the note names the old number: going from
    // 4711 to 5020 gives "Linked to work order #5020 (was #4711)".
    std::string oldNo = shown((*rec)["orderNo"]);
    if (oldNo.empty()) oldNo = oldId;
    std::string note;
    if (!oid.empty()) {
      note = "Linked to work order #" + shown(number);
      if (!oldId.empty()) note += " (was #" + oldNo + ")";
      rec->set("orderId", oid);
      rec->set("orderNo", number);
    } else {
      note = "Unlinked from work order #" + oldNo;
      rec->erase("orderId");
      rec->erase("orderNo");
    }
    std::string actor = trimCut(by, 120);
    std::string now = records::qNow();
    rec->set("updated", now);
    rec->set("updatedBy", actor);
    json::Value entry = json::Value::newObject();
    entry.set("at", now);
    entry.set("by", actor);
    entry.set("status", rec->memberText("status"));
    entry.set("note", note);
    // A missing or malformed history is replaced by a new array, so the push has an array to work
    // on.
    json::Value history = (*rec)["history"].isArray() ? (*rec)["history"] : json::Value::newArray();
    history.push(std::move(entry));
    rec->set("history", std::move(history));
    auto w = records::qPutIf(dataDir, store::Quotes, qid, *rec, stored->second);
    if (w) return std::move(*rec);
    if (!w.error().is(ErrConflict)) return fail(w.error());
    // Written meanwhile by another program: link its newer copy.
  }
  // Reached only when all four passes ended in a conflict.
  return fail(ErrBusy, "Another computer is saving this quote right now. Try again.");
}

}  // namespace tessary::quotes
