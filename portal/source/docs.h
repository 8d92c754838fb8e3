#pragma once
// What the customer's document screens share: the address offered for e-mailing a document, a PDF
// answer, a job left for the office's outbox runner, the short list of product documents on a
// quote or survey, and a whole-file JSON read where null counts as missing.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// The file read and decoded as one JSON object (numbers kept as their text); a file holding null
// is ErrNotFound like a missing one.
Result<json::Value> readJSONMap(const std::string& path);
// The first non-empty sigCard.contact.email of the account's own key systems, in order; "".
std::string acctEmail(const std::string& dir, const portalfolder::Account& a);
// 200 application/pdf, inline or (download=1) attachment, the name without double quotes, never
// kept in a cache.
void pdfOut(web::ResponseWriter& w, const web::Request& r, std::string_view pdf, std::string name);
// Leaves a job for the outbox runner: zuriredu/portal/outbox/<20 hex>.json; its id, or "" when
// it couldn't be written.
std::string portalJob(const std::string& dir, std::string_view kind, std::string_view ref, std::string_view to,
                      std::string_view by);
// The outbox folder.
std::string outboxDir(const std::string& dir);
// 200 {<member>: the views newest date first, email: the address offered for e-mailing}.
void listOut(web::ResponseWriter& w, std::string_view member, std::vector<json::Value> views, const std::string& email);
// {id, name, ext, size, note} of each product document on the record that still reads, in order.
json::Value prodBrief(const std::string& dir, const json::Value& record);

}  // namespace tessary::portal
