/*
 * Serves what the phones need to work out operating costs, and the office's worksheet routes
 * beside it. The data path passes the accounting switch and a reachability check, then ocDataOf
 * gathers pay, money received and owed, receipts, orders, price lists and technicians into one
 * object. Each part is cut to recent days, and the money parts must be built before the orders,
 * because they decide which older invoices are still sent. The worksheet routes are the shared
 * ones, run with a host whose folder, person and permission are replaced here.
 */
#include "field/source/rvopcost.h"

#include <chrono>
#include <set>

#include <date/date.h>

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/host.h"
#include "field/source/paygates.h"
#include "field/source/requestguard.h"
#include "field/source/rvicost.h"
#include "field/source/signin.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/pricedocs/pricedocs.h"
#include "shared/receipts/record.h"
#include "shared/receivables/ar.h"
#include "shared/staff/staff.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

// Receipts, trips and invoices go back this far; payments and open balances use the shorter span
// below.
constexpr int kLongDays = 400;
constexpr int kShortDays = 100;

// Counts back in calendar days from the local date, so month ends and leap days come out right:
// 100 days before 10 March of a leap year is 1 December. The result has the form YYYY-MM-DD, whose
// text order is date order, and the comparisons in ocDataOf rely on that.
std::string dayBack(int days) {
  const timefmt::CivilTime t = timefmt::civil(now(), timefmt::Zone::local());
  date::sys_days d = date::year(t.year) / t.month / t.day;
  d -= date::days(days);
  return date::format("%F", d);
}

// A number written as text counts as 0 here, since only a JSON number is taken over.
json::Value numberOr0(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr && m->isNumber() ? *m : json::Value(0);
}

// A list file's document as stored; {} when it is missing or no JSON.
json::Value storedDoc(const std::string& path) {
  auto b = store::Read(path);
  if (!b) return json::Value::newObject();
  auto v = json::parse(*b);
  return v ? std::move(*v) : json::Value::newObject();
}

json::Value employeesOf(const std::string& dataDir) {
  json::Value out = json::Value::newArray();
  json::Value doc = storedDoc(staff::employeesFile(dataDir));
  const json::Value* list = doc.find("employees");
  if (list == nullptr || !list->isArray()) return out;
  for (const auto& e : list->array()) {
    // Entries without a name are dropped. Only the four members set below leave the office;
    // whatever else an employee's record holds is not sent.
    if (!e.isObject() || text::trimSpace(e.memberText("name")).empty()) continue;
    json::Value row = json::Value::newObject();
    row.set("name", e.memberText("name"));
    row.set("pay", e.memberText("pay"));
    row.set("salary", numberOr0(e, "salary"));
    row.set("rate", numberOr0(e, "rate"));
    out.push(std::move(row));
  }
  return out;
}

void sendErr(web::ResponseWriter& w, int status, const char* text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  jsonOut(w, status, e);
}

}  // namespace

json::Value ocDataOf(const std::string& dataDir) {
  json::Value out = json::Value::newObject();
  out.set("employees", employeesOf(dataDir));
  // The cuts are inclusive: a record dated exactly on the cut day is kept, because only smaller
  // texts are dropped.
  const std::string longCut = dayBack(kLongDays), shortCut = dayBack(kShortDays);

  // Ids of orders whose invoice was paid lately or is still owed. The next two loops fill it and
  // the orders loop reads it, so it has to be complete by then.
  std::set<std::string> recentMoney;
  json::Value received = json::Value::newArray();
  for (const auto& r : receivables::arReceived(dataDir)) {
    if (r.paid < shortCut) continue;
    json::Value row = json::Value::newObject();
    row.set("id", r.row.id);
    row.set("paid", r.paid);
    row.set("amount", json::Value(r.amount));
    received.push(std::move(row));
    recentMoney.insert(r.row.id);
  }
  out.set("received", std::move(received));
  json::Value owed = json::Value::newArray();
  for (const auto& r : receivables::arBuild(dataDir).rows) {
    // Settled rows and credits have a balance of 0 or less and are left out, as are those dated
    // before the short cut.
    if (r.date < shortCut || r.balance <= 0) continue;
    json::Value row = json::Value::newObject();
    row.set("id", r.id);
    row.set("date", r.date);
    row.set("balance", json::Value(r.balance));
    owed.push(std::move(row));
    recentMoney.insert(r.id);
  }
  out.set("owed", std::move(owed));

  json::Value receipts = json::Value::newArray();
  for (const auto& r : receipts::rcptList(dataDir)) {
    // Leaves out what can't count as a cost: returned purchases, amounts below 1, receipts before
    // the long cut and those without a category.
    if (r.status == "returned" || r.amount < 1 || r.date < longCut || text::trimSpace(r.category).empty()) continue;
    json::Value row = json::Value::newObject();
    row.set("id", r.id);
    row.set("date", r.date);
    row.set("tech", r.tech);
    row.set("by", r.by);
    row.set("amount", json::Value(r.amount));
    row.set("category", r.category);
    row.set("vendor", r.vendor);
    row.set("status", r.status);
    receipts.push(std::move(row));
  }
  out.set("receipts", std::move(receipts));

  CustNames names(dataDir);
  json::Value orders = json::Value::newArray();
  if (auto recs = store::List(dataDir, store::Orders)) {
    for (const auto& rec : *recs) {
      auto o = json::parse(rec.Data);
      if (!o || !o->isObject()) continue;
      json::Value trips = json::Value::newArray();
      if (const json::Value* t = o->find("trips"); t != nullptr && t->isArray()) {
        for (const auto& trip : t->array()) {
          // A time stamp that begins with the cut day is longer than the cut and sorts after it,
          // so a trip on that very day is kept. A trip without an arrival has an empty text and
          // drops out.
          if (trip.isObject() && trip.memberText("arrived") >= longCut) trips.push(trip);
        }
      }
      const json::Value* inv = o->find("invoice");
      bool counts = false;
      if (inv != nullptr && inv->isObject() && !invoiceVoided(*inv)) {
        const json::Value* d = inv->find("date");
        // The day of the last update stands in only when the invoice has no date member at all.
        const std::string day = d != nullptr ? inv->memberText("date") : o->memberText("updated");
        // An invoice from 500 days ago is outside the long span, but if it was paid last week its
        // id is in recentMoney and it still counts.
        counts = day >= longCut || recentMoney.contains(o->memberText("id"));
      }
      // Either reason keeps an order: a recent trip or an invoice that counts.
      if (trips.size() == 0 && !counts) continue;
      json::Value row = json::Value::newObject();
      // Hands the member on with the type it was stored in, or null when it is missing.
      auto asStored = [&](std::string_view k) {
        const json::Value* m = o->find(k);
        return m != nullptr ? *m : json::Value();
      };
      row.set("id", asStored("id"));
      row.set("no", asStored("no"));
      row.set("custName", names.of(*o));
      row.set("trips", std::move(trips));
      row.set("updated", asStored("updated"));
      // An order kept only for its recent trips goes out without an invoice, so its old billing
      // isn't taken for recent income.
      if (counts) {
        json::Value invoice = json::Value::newObject();
        for (const char* k : {"date", "subtotal", "total", "lines"}) {
          const json::Value* m = inv->find(k);
          invoice.set(k, m != nullptr ? *m : json::Value());
        }
        row.set("invoice", std::move(invoice));
      }
      orders.push(std::move(row));
    }
  }
  out.set("orders", std::move(orders));
  // Both lists are sent whole as stored, or as {} when there is no readable file.
  out.set("parts", storedDoc(pricedocs::partsFile(dataDir)));
  out.set("costs", storedDoc(pricedocs::costsFile(dataDir)));
  json::Value techs = json::Value::newArray();
  for (const auto& t : zurireduTechs(dataDir)) techs.push(t);
  out.set("techs", std::move(techs));
  return out;
}

void rvOpcostRoutes(web::Router& router, std::function<std::string()> dataDirOf) {
  // The office's worksheet route, as the phones reach it: the accounting switch in front, the
  // technician with the device as who saved it.
  web::Host h = host();
  // `h` is a copy, so these replacements don't touch the host that other modules use. They must
  // all be made before opcostRoutes gets it.
  h.dataDir = [dataDirOf](const web::Request&) { return dataDirOf(); };
  h.person = whoLabel;
  // The name of the right asked for is ignored: whichever one a worksheet route names, it gets the
  // accounting switch. Behind the switch come the reachability check, the no-store header for
  // reads, and then the route's own handler.
  h.permit = [dataDirOf](std::string_view) -> web::Middleware {
    return [dataDirOf](web::Handler next) {
      return acctWrap([dataDirOf, next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
        if (!reachable(dataDirOf())) return sendErr(w, 503, kOfficeUnreachable);
        if (r.method == "GET") w.header().set("Cache-Control", "no-store");
        next(w, r);
      });
    };
  };
  pricedocs::opcostRoutes(router, h);
  router.handle("/api/acct/ocdata", acctWrap([dataDirOf](web::ResponseWriter& w, web::Request&) {
    // The folder is asked for once, so the check and the reading below work on the same one.
    const std::string dir = dataDirOf();
    if (!reachable(dir)) return sendErr(w, 503, kOfficeUnreachable);
    w.header().set("Cache-Control", "no-store");
    jsonOut(w, 200, ocDataOf(dir));
  }));
}

}  // namespace tessary::field
