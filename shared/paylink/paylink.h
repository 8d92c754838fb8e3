#pragma once
// Card pay links on invoices: how much is still owed on a work order's invoice, and the link of
// the hosted pay service that asks for that amount. Every program that hands an invoice to a
// customer (its PDF, its e-mail) asks here; the link itself is made, reused or replaced by the pay
// service client (payservice.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::paylink {

// A pay link is offered only for at least this many cents.
inline constexpr std::int64_t kMinLinkCents = 100;

struct Owed {
  std::int64_t cents = 0;  // 0 when nothing (or less than kMinLinkCents) is owed
  std::string invoiceNo;   // the invoice's number when it is a text, else ""
};

// What is still owed on a decoded work order's invoice: nothing for no invoice, a cancelled one or
// one with a paid record; the accounting program's payment report can lower it.
Owed payOwed(const std::string& dataDir, const json::Value& order);
// The same for the work order with that id; 0 when it can't be read.
std::int64_t payOwedFor(const std::string& dataDir, std::string_view orderId);
// The pay link address for the work order's invoice, made or replaced when needed: "" without an
// error when no link is to be offered (bad id, pay links off or not ready, nothing owed). An error
// is the pay service's sentence; callers show or log it and still make the document without a link.
Result<std::string> payLink(const std::string& dataDir, std::string_view orderId);
// The company name used in the link's name ("Your Company Name" when the profile has none).
std::string payCompany(const std::string& dataDir);
// A JSON file as an object; none when it is missing or doesn't decode as one.
std::optional<json::Value> payReadMap(const std::string& path);

}  // namespace tessary::paylink
