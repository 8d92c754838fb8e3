#pragma once
// The receipt routes (/api/receipt...), mounted by the office and by the phones' program. The
// office also reads a receipt's picture for the bill editor and marks receipts entered, sent back
// or put back; the phones see and fix their technician's own receipts.

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::receipts {

// Every route behind the permission key "receipt"; the office-only ones in the dispatch program.
void rcptRoutes(web::Router& router, const web::Host& host);
// /api/receipt/lists.
void handleRcptLists(const web::Host& host, web::ResponseWriter& w, web::Request& r);
// The spending categories, with the receipts' two added once (written once, never over an
// unreadable file).
std::vector<std::string> rcptCats(const std::string& dataDir);
json::Value rcptPayAccounts(const std::string& dataDir);

}  // namespace tessary::receipts
