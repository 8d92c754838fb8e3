#pragma once
// Purchase orders listed, summed per work order and linked to the work order they are for or the
// work orders a stock PO serves. Every change is written over the revision read, so the office,
// the phones' program and the key shop never overwrite each other's change of a PO.

#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::purchasing {

// Reads the PO with its revision, changes it and writes it over that revision, again from a fresh
// read when another program wrote it meanwhile. change answers whether to write, or a refusal.
// The caller holds poMu.
using POChangeFn = std::function<Result<bool>(json::Value& po)>;
Result<json::Value> poChangeRev(const std::string& dataDir, const std::string& id, const POChangeFn& change);

// a later than b: RFC 3339 moments compared as times, else as texts; anything is after "".
bool poTimeAfter(std::string_view a, std::string_view b);
// Work order id -> {n, open, ordered, receivedAt}.
json::Value poWOStatus(const std::string& dataDir);
// The PO as written (or as it was when nothing changed), or the user's refusal.
Result<json::Value> linkPOOrder(const std::string& dataDir, const std::string& id, const std::string& orderId,
                                const std::string& by);
Result<json::Value> linkPOStockJob(const std::string& dataDir, const std::string& id, const std::string& orderId,
                                   bool add, const std::string& by);
// Appends a history note under poMu; nothing when the PO can't be read or written.
void poHistNote(const std::string& dataDir, const std::string& id, const std::string& by, const std::string& note);

// /api/pos, /api/po/wostatus, /api/po/stockjob and /api/po/link behind the permission key "po".
void poLinkRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::purchasing
