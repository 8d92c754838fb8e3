#pragma once
// The phones' operating cost screen: the worksheet the office edits, and what it works from (pay,
// money received and owed, receipts, trips and invoices, the price and our-cost lists).

#include <functional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/router.h"

namespace tessary::field {

// The bundle of /api/acct/ocdata, with the computer's local day as the cut-offs' today.
json::Value ocDataOf(const std::string& dataDir);

// Registers /api/opcost (the office's worksheet route, saved by "<tech> (<device>)") and
// /api/acct/ocdata behind the accounting switch.
void rvOpcostRoutes(web::Router& router, std::function<std::string()> dataDirOf);

}  // namespace tessary::field
