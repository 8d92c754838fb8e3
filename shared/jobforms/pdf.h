#pragma once
// The maintenance report as the customer gets it: a PDF on the shop's letterhead.

#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/jobforms/maint.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::jobforms {

// A plain day "2026-03-05" as "Mar 5, 2026"; "" for anything else.
std::string maintShortDay(std::string_view ymd);
// The date of the work: the invoice's date (an RFC 3339 time or a plain day), else fallback.
std::string maintWorkDate(std::string_view invoiceDate, std::string_view fallback);
// "Maintenance Report <invoice or order number>.pdf", the characters no file name may hold as "_".
std::string maintPDFName(const MaintReport& r);
// A form's PDF as the answer: inline, or an attachment with download=1, under its file name.
void answerPDF(web::ResponseWriter& w, const web::Request& r, const std::string& name, const std::string& bytes);
Result<std::string> buildMaintPDF(const std::string& dataDir, const MaintReport& r, const json::Value& order,
                                  const std::optional<json::Value>& system, const json::Value& info,
                                  std::string_view logo);

}  // namespace tessary::jobforms
