#pragma once
// The work order history of one customer as a PDF: every work order of a key system, when, what
// kind of call, who went, how it stands, the invoice and what was done on it - never the office's
// own notes on the call. Served at /api/history.pdf.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/router.h"

namespace tessary::zuriredu {

struct HistRow {
  std::string no, date, typ, techs, status, invNo, total, sortKey;
  std::vector<std::string> lines;
};

// A status key's label; one not in the table comes back as it is.
std::string histStatus(std::string_view status);

// The work orders of the key system, newest first. from and to ("YYYY-MM-DD" or "") bound the
// order's local day; orders without a day stay.
std::vector<HistRow> histRows(const std::string& dataDir, std::string_view systemId, bool withCancelled,
                              std::string_view from, std::string_view to);

// The PDF. customer is the key-system record with the sender attached (`_fromEmail`).
Result<std::string> buildHistoryPDF(const json::Value& customer, const std::vector<HistRow>& rows,
                                    std::string_view period, std::string_view logo, const json::Value& profile);

void mountHistory(web::Router& router);

}  // namespace tessary::zuriredu
