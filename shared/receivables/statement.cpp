/*
 * Builds a customer's open-invoice statement as one PDF and answers the request for it. The
 * handler checks the host and the key, then the build takes the rows once, renders the work order
 * behind each row as an invoice, draws the cover and merges the documents. Status and error text
 * travel in the Statement, and the handler passes them on as they are. The rows and the as-of day
 * stay in the result because the file name is made from them.
 */
#include "shared/receivables/statement.h"

#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/arrows.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/static.h"

namespace tessary::receivables {
namespace {

constexpr std::size_t kKeyMax = 200;

std::string dateAs(std::string_view day, bool full) {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  // Text in the right form but without a real day, such as "2026-02-30", is also given back as it
  // came.
  auto d = timefmt::parseDay(day);
  if (!d) return std::string(day);
  std::string month = names[d->month - 1];
  if (!full) month = month.substr(0, 3);
  return month + " " + std::to_string(d->day) + ", " + std::to_string(d->year);
}

}  // namespace

std::string arShortDate(std::string_view day) { return dateAs(day, false); }
std::string arLongDate(std::string_view day) { return dateAs(day, true); }

std::string arCityLine(const json::Value& a) {
  std::string joined = pdftext::pStr(&a, "city") + ", " + pdftext::pStr(&a, "state");
  // Stripping blanks and commas from both ends copes with a missing half: "Austin" with an empty
  // state joins to "Austin, " and ends as "Austin". With both empty nothing but separators is
  // left, and substr must not be called with npos.
  std::size_t b = joined.find_first_not_of(", ");
  std::size_t e = joined.find_last_not_of(", ");
  joined = b == std::string::npos ? "" : joined.substr(b, e - b + 1);
  return std::string(text::trimSpace(joined + " " + pdftext::pStr(&a, "zip")));
}

ArList arStatementRows(const std::string& dataDir, std::string_view key) {
  std::string k(key);
  return arRowsOf(dataDir, true, &k);
}

Statement arStatementBuild(const std::string& dataDir, std::string_view key, std::string_view fromEmail) {
  Statement s;
  ArList list = arStatementRows(dataDir, key);
  s.asOf = list.asOf;
  s.rows = std::move(list.rows);
  // Moves s out, so each call has to be returned at once. Rows and as-of day already taken go
  // along with the error.
  auto fail = [&](int status, std::string text) {
    s.status = status;
    s.error = std::move(text);
    return std::move(s);
  };
  if (s.rows.empty()) return fail(404, "This customer has no open invoices.");
  if (testing::afterStatementRows) testing::afterStatementRows();
  std::string logo = company::companyPrintLogo(dataDir);
  json::Value profile = company::companyInfo(dataDir);
  // Slot 0 is held for the cover, which needs the first order read and so can be drawn only after
  // the loop.
  std::vector<std::string> docs(1);
  json::Value firstOrder, firstSys;
  bool kept = false;
  for (const ArRow& r : s.rows) {
    auto order = store::GetMap(dataDir, store::Orders, r.id);
    if (!order) continue;  // deleted since: listed on the cover, no pages
    json::Value sys;
    // An id that recordIDOK refuses is not looked up; sys then stays null, as it does when no
    // record is found.
    if (std::string id = order->memberText("systemId"); text::recordIDOK(id))
      if (auto rec = store::GetMap(dataDir, store::Systems, id)) sys = std::move(*rec);
    json::Value doc = mailtext::docFrom(*order, fromEmail);
    auto pdf = invoicepdf::buildInvoicePDF(doc, sys, logo, profile);
    // Unlike a deleted order, an invoice that can't be drawn ends the whole statement, since the
    // cover would list it without its pages.
    if (!pdf) return fail(500, "Invoice " + r.invoiceNo + ": " + pdf.error().message());
    docs.push_back(std::move(*pdf));
    // Moved only after the invoice was drawn from them. This is the first order read, not always
    // the first row's.
    if (!kept) firstOrder = std::move(doc), firstSys = std::move(sys), kept = true;
  }
  auto cover = arStatementCover(s.rows, s.asOf, firstSys, firstOrder, logo, profile);
  if (!cover) return fail(500, cover.error().message());
  docs[0] = std::move(*cover);
  auto merged = arMergePDFs(docs, "Open invoices - " + s.rows.front().customer);
  if (!merged) return fail(500, merged.error().message());
  s.pdf = std::move(*merged);
  return s;
}

std::string arSafeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Without the cast, bytes of UTF-8 letters could be negative where char is signed and would be
    // dropped as control characters. "A/B: Co" becomes "AB Co".
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      continue;
    out += c;
  }
  return out;
}

std::string arStatementFileName(const std::vector<ArRow>& rows, std::string_view asOf) {
  std::string customer = rows.empty() ? "" : rows.front().customer;
  return arSafeFileName("Open invoices - " + customer + " - " + std::string(asOf) + ".pdf");
}

web::Handler arStatementPDFHandler(const web::Host& host) {
  // The host is copied into the handler, which is called after this function has returned.
  return [m = host](web::ResponseWriter& w, web::Request& r) {
    std::string dir = m.dir(r);
    if (std::string why = m.unreachableText(dir); !why.empty()) return web::error(w, why, 503);
    std::string key(text::trimSpace(r.query("key")));
    if (key.empty() || key.size() > kKeyMax) return web::error(w, "bad customer", 400);
    Statement s = arStatementBuild(dir, key, m.from(r));
    if (s.status != 200) return web::error(w, s.error, s.status);
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Cache-Control", "no-store");
    // The name stands between quotes; arSafeFileName has already taken out quotes, backslashes and
    // line breaks, which would end or break the header value.
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + arStatementFileName(s.rows, s.asOf) + "\"");
    web::serveContent(w, r, s.pdf);
  };
}

}  // namespace tessary::receivables
