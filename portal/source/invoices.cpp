/*
 * Turns stored work orders into the invoices a signed-in customer may see, their PDF and a card
 * pay link. Each handler starts from accountOrders, which keeps only the orders of the account's
 * key systems, so that call is also the ownership check. The list and single views then go through
 * invoiceOut, and the PDF route uses it as a test, so a PDF exists only where a view does. Whether
 * an invoice is paid is worked out afresh per request from the shop's paid records and the
 * accounting report. The parsed orders in orderRows are the one thing shared between requests.
 */
#include "portal/source/invoices.h"

#include <algorithm>
#include <chrono>

#include "portal/source/appstate.h"
#include "portal/source/brand.h"
#include "portal/source/sites.h"
#include "portal/source/sysrows.h"
#include "shared/company/company.h"
#include "shared/core/timefmt.h"
#include "shared/exchange/exchange.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/keptrows/keptrows.h"
#include "shared/paylink/paylink.h"
#include "shared/paylink/payservice.h"
#include "shared/pdftext/pdftext.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/records.h"

namespace tessary::portal {
namespace {

// Given alike for an id that doesn't exist and one that belongs to another account, so the answer
// doesn't tell them apart.
constexpr const char* kNotFound = "That invoice wasn't found.";

struct Term {
  const char* key;
  const char* label;
  int days;
};
// A key that isn't in this table, the empty one included, means due on receipt: dueDay adds 0 days
// and termsLabel says so.
constexpr Term kTerms[] = {{"net10", "Net 10", 10}, {"net15", "Net 15", 15}, {"net30", "Net 30", 30}, {"net45", "Net 45", 45}};
const Term* termOf(std::string_view terms) {
  for (const auto& t : kTerms) {
    if (terms == t.key) return &t;
  }
  return nullptr;
}

// Drops whatever follows the leading words, so "Key order - rush" goes out as "Key order". Other
// types pass unchanged.
std::string typeOut(const std::string& type) {
  return type.size() > 8 && type.starts_with("Key order") ? "Key order" : type;
}

// The id is checked before it names a record. A bad id, a missing record and one that isn't an
// object all give none, which callers take as "no payment recorded".
std::optional<json::Value> paidRecord(const std::string& dir, const std::string& id) {
  if (!portalfolder::okID(id)) return std::nullopt;
  auto rec = store::GetMap(dir, store::Paid, id);
  if (!rec || !rec->isObject()) return std::nullopt;
  return std::move(*rec);
}

// Headers have to be set before writeHeader sends the status.
void plain(web::ResponseWriter& w, int status, std::string_view text) {
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(status);
  (void)w.write(text);
}

// The account's work order with that id, when it has an invoice view.
std::optional<json::Value> orderWithInvoice(const std::string& dir, const Session& s, const std::string& id) {
  json::Value payments = acctPayments(dir);
  for (auto& o : accountOrders(dir, s.account)) {
    if (o.memberTextOrWhole("id") != id) continue;
    // invoiceOut serves only as the test here and its view is thrown away; the caller gets the
    // whole stored order, which the PDF needs. The move is fine because the list is a temporary of
    // this loop.
    if (invoiceOut(dir, o, {.payments = &payments})) return std::move(o);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// A work order that names a key system, noted by that system, in the order of the file names
// (the order List gives).
std::optional<keptrows::Row> orderRow(const store::Rec& rec) {
  auto v = json::parse(rec.Data);
  if (!v || !v->isObject()) return std::nullopt;
  std::string sys = v->memberText("systemId");
  if (sys.empty()) return std::nullopt;
  // The suffix matters to the order: "a-1.json" sorts before "a.json", while the bare id "a" would
  // sort before "a-1".
  return keptrows::Row{rec.ID + ".json", json::encode(*v), std::move(sys)};
}

// The orders of every customer, kept from one request to the next by each order's revision: a
// request reads only the orders changed since the one before, not every order of the shop.
keptrows::Rows& orderRows() {
  // Never deleted, so no destructor at exit can take the rows from a request still running. The
  // language makes the first initialisation thread-safe.
  static auto* rows = new keptrows::Rows;  // used until the process ends
  return *rows;
}

}  // namespace

std::vector<json::Value> accountOrders(const std::string& dir, const portalfolder::Account& a) {
  // Orders of systems outside the account's set are dropped here; a caller that read the store
  // directly would lose that check.
  return systemsRows(orderRows(), dir, store::Orders, orderRow, accountSysSet(dir, a));
}

json::Value acctPayments(const std::string& dir) {
  // Read from disk on each call, so callers load it once and pass a pointer to it through
  // InvoiceContext instead of reading it per order.
  if (auto report = paylink::payReadMap(exchange::folderOf(dir) + "/payments.json")) return std::move(*report);
  return json::Value::newObject();
}

std::string termsLabel(std::string_view terms) {
  const Term* t = termOf(terms);
  return t ? t->label : "Due on Receipt";
}

std::string dueDay(std::string_view invoiceDate, std::string_view terms) {
  auto at = timefmt::parseRfc3339(invoiceDate);
  if (!at) return "";
  // The day is the shop's, not UTC's: an invoice made at 03:00 UTC on March 1 still counts from
  // the last day of February.
  auto c = timefmt::civil(*at, timefmt::Zone::chicago());
  const Term* t = termOf(terms);
  using namespace std::chrono;
  // Adding to sys_days carries over month ends: January 31 with net30 gives March 2 in a common
  // year.
  sys_days day = sys_days(year{c.year} / month{static_cast<unsigned>(c.month)} / static_cast<unsigned>(c.day)) +
                 days{t ? t->days : 0};
  year_month_day ymd(day);
  char out[16];
  // The zero padding is what lets invoiceOut compare due days as plain text.
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return out;
}

// The view holds either "paid" or the open side (payable, balance, terms, due, overdue), never
// both. Members that don't apply are left out rather than set to false.
std::optional<json::Value> invoiceOut(const std::string& dir, const json::Value& order, const InvoiceContext& c) {
  const json::Value& inv = order["invoice"];
  if (!inv.isObject()) return std::nullopt;
  // Any value other than null voids the invoice, whatever its type.
  if (const json::Value* v = inv.find("void"); v != nullptr && !v->isNull()) return std::nullopt;
  std::string id = order.memberTextOrWhole("id");
  auto out = json::Value::newObject();
  out.set("id", id);
  out.set("no", inv.memberTextOrWhole("no"));
  out.set("date", inv.memberTextOrWhole("date"));
  out.set("total", inv["total"]);
  out.set("orderNo", order.memberTextOrWhole("no"));
  out.set("site", c.site);
  out.set("po", order.memberTextOrWhole("po"));
  // The conditional yields a temporary on either side, and the reference keeps it alive to the end
  // of the function. Without payments the state is a default value, so neither status below
  // matches.
  const json::Value& state = c.payments ? (*c.payments)[id] : json::Value();
  std::optional<json::Value> paid;
  // The shop's own record is asked first because it has the date and method to show.
  if (auto rec = paidRecord(dir, id)) {
    auto p = json::Value::newObject();
    p.set("date", rec->memberTextOrWhole("date"));
    p.set("method", rec->memberTextOrWhole("method"));
    paid = std::move(p);
  } else if (state["status"].str() == "paid" || !inv["total"].isNumber() ||
             inv["total"].storedCents().value_or(0) <= 0) {
    // Paid without a record: the report says so, or there is nothing to collect because the total
    // is missing, not a number, or zero or less. Date and method stay empty.
    auto p = json::Value::newObject();
    p.set("date", "");
    p.set("method", "");
    paid = std::move(p);
  }
  if (paid) {
    out.set("paid", std::move(*paid));
  } else {
    paylink::StSettings pay = paylink::stLoad(dir);
    if (pay.on && pay.ready) out.set("payable", true);
    // The ledger reports dollars: its decimal text becomes whole cents.
    if (state["status"].str() == "partly paid" && state["balance"].isNumber()) {
      // A balance of 80.5 goes out as 8050. One that can't be converted, or isn't above zero, is
      // left out.
      if (auto cents = state["balance"].dollarsAsCents(); cents && *cents > 0) out.set("balance", *cents);
    }
    out.set("terms", termsLabel(c.terms));
    if (std::string due = dueDay(inv.memberTextOrWhole("date"), c.terms); !due.empty()) {
      out.set("due", due);
      // Strictly later, so on the due day itself the invoice isn't overdue yet.
      out.set("overdue", timefmt::chicagoToday() > due);
    }
  }
  // Set only when one invoice is asked for, which keeps the list answer small.
  if (c.full) {
    out.set("lines", inv["lines"]);
    out.set("subtotal", inv["subtotal"]);
    out.set("tax", inv["tax"]);
    out.set("taxExempt", inv["taxExempt"]);
    out.set("notes", inv.memberTextOrWhole("notes"));
    out.set("type", typeOut(order.memberTextOrWhole("type")));
  }
  return out;
}

// Serves both the list and, with an id in the query, one invoice with its lines and the shop's
// name and phone.
void handleInvoices(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto labels = siteLabels(dir, s.account);
  std::map<std::string, std::string> terms;
  for (const auto& site : accountSites(dir, s.account)) terms[site.id] = site.terms;
  json::Value payments = acctPayments(dir);
  auto want = r.queryValue("id");
  std::vector<json::Value> views;
  for (const auto& o : accountOrders(dir, s.account)) {
    if (want && o.memberTextOrWhole("id") != *want) continue;
    std::string sys = o.memberText("systemId");
    // contains is asked first because operator[] on a map would insert an entry for an unknown
    // system. Such an order gets no site name and the terms of due on receipt.
    InvoiceContext c{.site = labels.contains(sys) ? labels[sys] : "",
                     .terms = terms.contains(sys) ? terms[sys] : "",
                     .payments = &payments,
                     .full = want.has_value()};
    if (auto v = invoiceOut(dir, o, c)) views.push_back(std::move(*v));
  }
  auto answer = json::Value::newObject();
  if (want) {
    if (views.empty()) {
      jsonError(w, 404, kNotFound);
      return;
    }
    ShopInfo shop = shopInfo(dir);
    auto company = json::Value::newObject();
    company.set("name", shop.name);
    company.set("phone", shop.phone);
    answer.set("invoice", std::move(views.front()));
    answer.set("company", std::move(company));
    jsonOut(w, 200, answer);
    return;
  }
  // Newest first by the text of the date, which is time order as long as the dates share one
  // format and zone. Invoices with equal dates come in no set order.
  std::sort(views.begin(), views.end(),
            [](const json::Value& a, const json::Value& b) { return a["date"].str() > b["date"].str(); });
  auto list = json::Value::newArray();
  for (auto& v : views) list.push(std::move(v));
  answer.set("invoices", std::move(list));
  jsonOut(w, 200, answer);
}

void handleInvoicePDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto order = orderWithInvoice(dir, s, r.query("id"));
  if (!order) {
    plain(w, 404, kNotFound);
    return;
  }
  json::Value customer;
  std::string sys = order->memberText("systemId");
  // The system id is about to name a record, so one with a slash, backslash or dot is not looked
  // up. The PDF is then built with a null customer instead of being refused.
  if (!sys.empty() && sys.find_first_of("/\\.") == std::string::npos) {
    if (auto rec = store::GetMap(dir, store::Systems, sys)) customer = std::move(*rec);
  }
  json::Value doc = *order;
  // The payment travels inside this copy of the order, under "_paid", because the PDF builder
  // takes no separate argument for it.
  if (auto rec = paidRecord(dir, order->memberTextOrWhole("id"))) doc.set("_paid", std::move(*rec));
  auto pdf = invoicepdf::buildInvoicePDF(doc, customer, company::companyPrintLogo(dir), company::companyInfo(dir));
  if (!pdf) {
    plain(w, 500, pdf.error().message());
    return;
  }
  w.header().set("Content-Type", "application/pdf");
  w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                            "; filename=\"" + pdftext::invoicePDFName(doc) + "\"");
  w.header().set("Cache-Control", "private, no-store");
  (void)w.write(*pdf);
}

void handlePay(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string id = r.query("id");
  bool mine = false;
  for (const auto& o : accountOrders(dir, s.account)) mine = mine || o.memberTextOrWhole("id") == id;
  // The empty id is refused separately, since an order without an id would otherwise match a
  // request that names none.
  if (!mine || id.empty()) {
    jsonError(w, 404, kNotFound);
    return;
  }
  // Three outcomes: an error means the link couldn't be made (502), an empty link means nothing is
  // payable (409), and any other text is the address to open.
  auto url = paylink::payLink(dir, id);
  if (!url) {
    jsonError(w, 502, "Paying online isn't working right now - please call us, or try again later.");
    return;
  }
  if (url->empty()) {
    jsonError(w, 409, "There's nothing to pay on this invoice online.");
    return;
  }
  auto v = json::Value::newObject();
  v.set("url", *url);
  jsonOut(w, 200, v);
}

}  // namespace tessary::portal
