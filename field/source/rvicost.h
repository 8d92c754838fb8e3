#pragma once
// What the phones' invoice cost screen works from: invoiced work orders with their trips and
// history, purchase orders, bills and receipts. The phone works the figures out itself.

#include <functional>
#include <map>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/router.h"

namespace tessary::field {

// A work order's customer name: its own `cust.name`, else its key system's customer and site;
// each key system read once per cache.
class CustNames {
 public:
  explicit CustNames(std::string dataDir) : dir_(std::move(dataDir)) {}
  std::string of(const json::Value& order);

 private:
  std::string dir_;
  std::map<std::string, std::string> bySystem_;
};

// True when the invoice was voided in the office (`void` true or its void mark object).
bool invoiceVoided(const json::Value& invoice);

// The bundle of /api/acct/icdata; ErrApRead when the bills can't be listed.
Result<std::string> invCostJSON(const std::string& dataDir);

// Registers /api/acct/icdata behind the accounting switch.
void rvInvCostRoutes(web::Router& router, std::function<std::string()> dataDirOf);

}  // namespace tessary::field
