#pragma once
// Receipts on purchase orders: each PO keeps a short entry per receipt attached to it, refreshed
// at every change of the receipt, and the POs still waiting for a receipt are offered to a new one.
// Lock order: rcptMu, then poMu; nothing takes rcptMu while it holds poMu.

#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/receipts/record.h"

namespace tessary::receipts {

// Enters or refreshes the receipt's entry on its PO (add off: only refreshes). Best effort: a
// failure is logged and the entry catches up at the receipt's next change.
void rcptPOLink(const std::string& dataDir, const Rcpt& r, bool add);
// Removes the receipt's entries from that PO.
void rcptPOUnlink(const std::string& dataDir, const std::string& poId, const std::string& rcptId,
                  const std::string& note = "", const std::string& by = "");
json::Value rcptOpenPOs(const std::string& dataDir);

}  // namespace tessary::receipts
