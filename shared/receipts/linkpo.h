#pragma once
// A purchase order linked to the bill or the receipt that paid for it (the office's
// /api/ap/linkpo): the bill or receipt names the PO, and each side gets a note.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::receipts {

// The PO's vendor is the given one: by id when both have one, else by trimmed name ignoring case.
bool poVendMatch(const json::Value& po, std::string_view vendorId, std::string_view vendorName);
// {ok, bill?, receipt?}, or the user's refusal; a bill that is missing, torn or unread just now,
// and a torn PO, keep the kind of the read's error (ErrNotFound, ErrUnreadable, ErrApRead). Never holds two of the bills', receipts' and POs'
// locks at once.
Result<json::Value> linkPOBill(const std::string& dataDir, const std::string& poId, const std::string& billId,
                               const std::string& receiptId, const std::string& by);
// /api/ap/linkpo behind the permission key "ap" (the office only).
void linkPORoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::receipts
