/*
 * Turns the stored orders of one key system into printable rows and serves them as a PDF. The
 * route handler checks the folder, the customer id and the period, then histRows reads every
 * order, filters it and fills one HistRow through the small helpers above it. The helpers share
 * that row, and their order matters: the keys are listed only if the invoice left no lines.
 * buildHistoryPDF draws the finished rows, so all choices of wording and content other than layout
 * are made before it.
 */
#include "zuriredu/source/history.h"

#include <algorithm>
#include <map>

#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/statement.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/static.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/emailtext.h"

namespace tessary::zuriredu {
namespace {

using pdftext::pStr;
using receivables::arShortDate;

std::string trimmed(const json::Value& v, std::string_view key) { return std::string(text::trimSpace(pStr(&v, key))); }

// The order's day in this computer's zone, "" when its `created` gives none.
std::string orderDay(const json::Value& order) {
  // The local day can differ from the stored one: 2026-03-01T02:00:00Z is 2026-02-28 in a zone six
  // hours behind UTC. A value that doesn't parse falls back to its first 10 bytes.
  const std::string& created = order["created"].str();
  if (auto t = timefmt::parseRfc3339(created)) return timefmt::formatDay(*t, timefmt::Zone::local());
  return created.size() >= 10 ? created.substr(0, 10) : "";
}

std::string techsOf(const json::Value& order) {
  std::string out = trimmed(order, "tech");
  for (const json::Value& m : order["moreTechs"].array()) {
    std::string_view name = text::trimSpace(m.str());
    if (name.empty()) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  if (out.empty() && order["bitwell"].asBool()) out = "Key shop";
  if (out.empty() && order["quoteWait"].asBool()) out = "Quotes";
  return out;
}

void invoiceOf(const json::Value& order, HistRow& row) {
  const json::Value& inv = order["invoice"];
  if (!inv.isObject()) return;
  // Any value but null marks the invoice void, even an empty object. Returning here leaves the
  // total and lines empty, so histRows lists the order's keys instead.
  if (const json::Value* v = inv.find("void"); v != nullptr && !v->isNull()) {
    row.invNo = pStr(&inv, "no") + " (void)";
    return;
  }
  row.invNo = pStr(&inv, "no");
  if (inv["total"].isNumber()) row.total = pdftext::pMoney(pdftext::pNum(&inv, "total"));
  for (const json::Value& line : inv["lines"].array()) {
    std::string text = trimmed(line, "text");
    if (text.empty()) continue;
    double qty = pdftext::pNum(&line, "qty");
    // The quantity is shown only when it is a positive number other than 1. Text "Trip" with qty 1
    // stays "Trip"; "Rekey" with qty 2 and no "K1" becomes "Rekey x 2 (#K1)".
    if (line["qty"].isNumber() && qty != 1 && qty > 0) text += " x " + pdftext::pQty(qty);
    if (std::string no = trimmed(line, "no"); !no.empty()) text += " (#" + no + ")";
    row.lines.push_back(std::move(text));
  }
}

// Names a key by its symbol, else by its description; a key with neither is left out. A quantity
// that is missing, not a number, zero or negative prints as 1.
void keysOf(const json::Value& order, HistRow& row) {
  for (const json::Value& k : order["keys"].array()) {
    std::string what = trimmed(k, "symbol");
    if (what.empty()) what = trimmed(k, "desc");
    if (what.empty()) continue;
    double qty = k["qty"].isNumber() ? pdftext::pNum(&k, "qty") : 0;
    row.lines.push_back(pdftext::pStrFloat(qty > 0 ? qty : 1) + " x key " + what);
  }
}

std::string safeTodayName(const std::string& customer) {
  return receivables::arSafeFileName("Work order history - " + customer + " - " +
                                     timefmt::formatDay(tessary::now(), timefmt::Zone::local()) + ".pdf");
}

}  // namespace

std::string histStatus(std::string_view status) {
  // The transparent std::less<> lets find take the string_view without building a string first.
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"new", "New"},
      {"scheduled", "Scheduled"},
      {"dispatched", "Sent to technician"},
      {"enroute", "On the way"},
      {"onsite", "On site"},
      {"hold", "Needs follow-up"},
      {"sent", "Sent to key shop"},
      {"progress", "In progress"},
      {"ready", "Ready for pickup / delivery"},
      {"done", "Completed"},
      {"cancel", "Cancelled"}};
  auto it = labels.find(status);
  return it != labels.end() ? it->second : std::string(status);
}

std::vector<HistRow> histRows(const std::string& dataDir, std::string_view systemId, bool withCancelled,
                              std::string_view from, std::string_view to) {
  std::vector<HistRow> rows;
  auto listed = store::List(dataDir, store::Orders);
  if (!listed) return rows;
  for (const store::Rec& rec : *listed) {
    auto parsed = json::parse(rec.Data);
    // One unreadable record is passed over so that it doesn't cost the customer the whole history.
    if (!parsed || !parsed->isObject()) continue;
    const json::Value& order = *parsed;
    if (order["systemId"].str() != systemId) continue;
    std::string status = pStr(&order, "status");
    // Compares the raw key, so this has to use status and not the label that histStatus makes of
    // it.
    if (status == "cancel" && !withCancelled) continue;
    std::string day = orderDay(order);
    // Both ends are inclusive. Days written YYYY-MM-DD sort as text in calendar order, so no date
    // arithmetic is needed.
    if (!day.empty() && ((!from.empty() && day < from) || (!to.empty() && day > to))) continue;

    HistRow row;
    row.no = pStr(&order, "no");
    row.typ = pStr(&order, "type");
    if (row.typ == "Key order - duplicate keys" || row.typ == "Key order - new keys / additional keys")
      row.typ = "Key order";
    row.status = histStatus(status);
    // The number breaks ties between orders created at the same moment. The key is compared as
    // text, highest first, and stable_sort keeps the listed order for equal keys.
    row.sortKey = order["created"].str() + row.no;
    row.date = day.empty() ? "" : arShortDate(day);
    row.techs = techsOf(order);
    invoiceOf(order, row);
    if (row.lines.empty()) keysOf(order, row);
    // The follow-up goes in after the keysOf test above; added earlier, it would make lines
    // non-empty and hide the keys.
    if (const json::Value& f = order["followUp"]; status == "hold" && f.isObject()) {
      std::string text = "Return visit needed";
      if (std::string d = trimmed(f, "date"); !d.empty()) text += " " + arShortDate(d);
      if (std::string why = trimmed(f, "reason"); !why.empty()) text += ": " + why;
      row.lines.push_back(std::move(text));
    }
    if (std::string po = trimmed(order, "po"); !po.empty()) row.lines.push_back("PO / job #: " + po);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const HistRow& a, const HistRow& b) { return a.sortKey > b.sortKey; });
  return rows;
}

void mountHistory(web::Router& router) {
  router.handle("/api/history.pdf", [](web::ResponseWriter& w, web::Request& r) {
    std::string dir = dataDir();
    // Answered before histRows runs, because a listing that fails there yields no rows, which the
    // PDF words as no work orders on file.
    if (!dirReachable(dir)) return web::error(w, "data folder not reachable", 503);
    std::string sys(text::trimSpace(r.query("sys")));
    if (!text::recordIDOK(sys)) return web::error(w, "bad customer", 400);
    auto customer = store::GetMap(dir, store::Systems, sys);
    if (!customer) return web::error(w, "That customer isn't on file.", 404);
    // A bound that isn't a valid day becomes "", which means no bound: from=03/05/2026 gives the
    // full history and no period line, not an error.
    auto day = [&](const char* name) {
      std::string v(text::trimSpace(r.query(name)));
      return timefmt::parseDay(v) ? v : std::string();
    };
    std::string from = day("from"), to = day("to");
    std::string period = !from.empty() && !to.empty() ? arShortDate(from) + " - " + arShortDate(to)
                         : !from.empty()              ? "Since " + arShortDate(from)
                         : !to.empty()                ? "Through " + arShortDate(to)
                                                      : "";
    auto rows = histRows(dir, sys, r.query("cancelled") == "1", from, to);
    json::Value doc = mailtext::docFrom(*customer, reqFromEmail(r));
    auto pdf = buildHistoryPDF(doc, rows, period, company::companyPrintLogo(dir), company::companyInfo(dir));
    if (!pdf) return web::error(w, pdf.error().message(), 500);
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Cache-Control", "no-store");
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + safeTodayName(customer->memberText("customer")) +
                                              "\"");
    web::serveContent(w, r, *pdf);
  });
}

}  // namespace tessary::zuriredu
