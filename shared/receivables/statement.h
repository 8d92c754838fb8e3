#pragma once
// The customer statement: one PDF of a customer's open invoices, a cover listing them with the
// totals followed by each invoice in full. The dispatch and field programs serve it; the merge of
// PDFs into one Letter document is shared with the survey report.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/receivables/ar.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::receivables {

// "2025-03-05" as "Mar 5, 2025" / "March 5, 2025"; anything else comes back unchanged.
std::string arShortDate(std::string_view day);
std::string arLongDate(std::string_view day);

// "City, ST ZIP" of an address object: city and state joined by ", " without stray commas or
// blanks at the ends, then the zip.
std::string arCityLine(const json::Value& addr);

// The open invoices whose custKey is exactly key, in aging order, with the as-of day.
ArList arStatementRows(const std::string& dataDir, std::string_view key);

// The cover pages. sys is the first read order's key-system record (null for none), order that
// order with the sender address attached (null for none); logo JPEG bytes may be empty.
Result<std::string> arStatementCover(const std::vector<ArRow>& rows, std::string_view asOf, const json::Value& sys,
                                     const json::Value& order, std::string_view logo, const json::Value& profile);

// Every page of every document, in order, each stretched over a Letter page.
Result<std::string> arMergePDFs(const std::vector<std::string>& docs, std::string_view title);

struct Statement {
  std::string pdf;
  std::vector<ArRow> rows;
  std::string asOf;
  int status = 200;
  std::string error;
};
Statement arStatementBuild(const std::string& dataDir, std::string_view key, std::string_view fromEmail);

namespace testing {
// Runs after the statement's rows were taken, before their work orders are read (tests only).
inline std::function<void()> afterStatementRows;
}  // namespace testing

// "Open invoices - <customer> - <as-of>.pdf" without characters a file name can't hold.
std::string arStatementFileName(const std::vector<ArRow>& rows, std::string_view asOf);
// Drops \ / : * ? " < > | and control characters.
std::string arSafeFileName(std::string_view name);

// GET /api/ar/statement.pdf?key=&download=: the host's unreachable sentence as plain text, the
// sender of the request's documents on the statement.
web::Handler arStatementPDFHandler(const web::Host& host);

}  // namespace tessary::receivables
