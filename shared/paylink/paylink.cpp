/*
 * Decides what an invoice still owes by reading the order, its paid record and the accounting
 * program's payment report, in that order. payLink() adds the settings check and then hands over
 * to the pay service client, which calls payOwed() again for the amount to ask. Amounts are whole
 * cents throughout, and nothing here writes a file.
 */
#include "shared/paylink/paylink.h"

#include <algorithm>
#include <cmath>

#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/exchange/exchange.h"
#include "shared/paylink/payservice.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::paylink {

std::optional<json::Value> payReadMap(const std::string& path) {
  auto bytes = store::Read(path);
  if (!bytes) return std::nullopt;
  auto v = json::parse(*bytes);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

Owed payOwed(const std::string& dataDir, const json::Value& order) {
  const json::Value& invoice = order["invoice"];
  if (!invoice.isObject()) return {};
  if (const json::Value* v = invoice.find("void"); v != nullptr && !v->isNull()) return {};
  Owed out;
  if (invoice["no"].isString()) out.invoiceNo = invoice["no"].str();
  // The id finds both the paid record and the report entry, so the order must carry it;
  // payOwedFor() fills it in for orders stored without one.
  const std::string& id = order["id"].str();
  // Whether a paid record exists is all that counts: one that can't be read still says paid.
  if (store::Has(dataDir, store::Paid, id)) return out;
  std::int64_t total = invoice["total"].storedCents().value_or(0);
  std::int64_t owed = total;
  if (auto report = payReadMap(exchange::folderOf(dataDir) + "/payments.json")) {
    const json::Value& entry = (*report)[id];
    const std::string& status = entry["status"].str();
    if (status == "paid") return out;
    const json::Value& balance = entry["balance"];
    // The ledger reports dollars; the invoice holds cents.
    if (status == "partly paid" && balance.isNumber()) {
      // A balance of 40.00 on a total of 10000 leaves 4000 owed, and 140.00 is held to 10000.
      // Zero, a negative or an unconvertible balance leaves the whole total owed.
      if (auto cents = balance.dollarsAsCents(); cents && *cents > 0) owed = std::min(*cents, total);
    }
  }
  if (owed >= kMinLinkCents) out.cents = owed;
  return out;
}

std::int64_t payOwedFor(const std::string& dataDir, std::string_view orderId) {
  auto order = store::GetMap(dataDir, store::Orders, std::string(orderId));
  if (!order) return 0;
  if (!(*order)["id"].isString() || (*order)["id"].str().empty()) order->set("id", std::string(orderId));
  return payOwed(dataDir, *order).cents;
}

Result<std::string> payLink(const std::string& dataDir, std::string_view orderId) {
  // The id becomes part of a file name in stPayLink(), so it is checked before anything is read.
  if (!text::recordIDOK(orderId)) return std::string();
  StSettings s = stLoad(dataDir);
  if (!s.on || !s.ready) return std::string();
  return stPayLink(dataDir, orderId);
}

std::string payCompany(const std::string& dataDir) {
  return company::companyName(company::companyInfo(dataDir));
}

}  // namespace tessary::paylink
