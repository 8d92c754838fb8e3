/*
 * Goes through the stored work orders on each request and keeps those whose systemId equals the
 * asked id and whose invoice is an object. Orders the technician may not reach are left out before
 * anything of them is copied into the answer. The kept entries are sorted by invoice date and sent
 * as one list, empty when none match.
 */
#include "field/source/invoicelist.h"

#include <algorithm>

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/orderaccess.h"
#include "field/source/orderrec.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/store/records.h"

namespace tessary::field {

void handleInvoices(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  json::Value e = json::Value::newObject();
  if (!reachable(dir)) {
    e.set("error", kOfficeUnreachable);
    return jsonOut(w, 503, e);
  }
  std::string id = r.query("id");
  if (!text::recordIDOK(id)) {
    e.set("error", "bad id");
    return jsonOut(w, 400, e);
  }
  struct Found {
    std::string date;
    json::Value entry;
  };
  std::vector<Found> found;
  std::string tech = sessionTech(r);
  // Asked once for the whole list; only a technician without that right needs ordersByMe order by
  // order.
  bool all = seesEveryOrder(tech);
  if (auto recs = store::List(dir, store::Orders)) {
    for (const auto& rec : *recs) {
      auto order = store::DecodeMap(rec.Data);
      if (!order) continue;
      const json::Value& sys = (*order)["systemId"];
      const json::Value& inv = (*order)["invoice"];
      if (!sys.isString() || sys.str() != id || !inv.isObject() ) continue;
      if (!all && !ordersByMe(*order, tech)) continue;
      json::Value entry = json::Value::newObject();
      entry.set("orderId", str(*order, "id"));
      const json::Value* no = order->find("no");
      // The number is copied as stored, whatever its JSON type, unlike the members read as text
      // through str.
      entry.set("orderNo", no != nullptr ? *no : json::Value());
      for (const char* member : {"type", "status", "po", "tech"}) entry.set(member, str(*order, member));
      entry.set("invoice", inv);
      found.push_back({str(inv, "date"), std::move(entry)});
    }
  }
  // Newest first; invoices without a date last.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // Dates are compared as text, which for ISO dates of one form is their order in time:
    // 2026-03-02 comes before 2026-02-28. Two without a date count as equal and keep the order
    // they were read in.
    if (a.date.empty() != b.date.empty()) return b.date.empty();
    return a.date > b.date;
  });
  json::Value list = json::Value::newArray();
  for (auto& f : found) list.push(std::move(f.entry));
  json::Value out = json::Value::newObject();
  out.set("invoices", std::move(list));
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
