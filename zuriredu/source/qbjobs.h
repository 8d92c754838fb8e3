#pragma once
// The dispatch program's side of the accounting exchange: its own files there (the posting
// settings, the customer links, the log of queued invoices), the combined revision of the folder,
// and the invoice and payment jobs built from work orders.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/billto/billto.h"
#include "shared/core/error.h"
#include "shared/exchange/exchange.h"
#include "shared/json/json.h"

namespace tessary::zuriredu {

// A member as text: a text trimmed, a number in shortest decimal form without exponent, else ""
// (found in any letter case, as invoices were written by older programs).
std::string qStr(const json::Value& obj, std::string_view name);
// A member as a number: a number, or a text that reads as one; none otherwise.
std::optional<double> qNum(const json::Value& obj, std::string_view name);
// A line's amount in cents from its quantity and price in cents, rounded on the decimal value of
// the product (taken to 9 decimals first) with halves away from zero: 0.57 x 1250 is 713, where the
// binary product 712.4999... would round to 712.
double qbLineCents(double qty, double priceCents);

// Paths inside the exchange folder of a data folder.
std::string qbPath(const std::string& dataDir, std::string_view rel);
std::string qbSettingsFile(const std::string& dataDir);

// A customer key: "sys:", "order:" or "billto:" and a record id.
bool qbKeyOK(std::string_view key);
// The key of a work order's customer: its key system's, else the order's own.
std::string qbLinkKey(const json::Value& order, const std::string& orderID);

// The settings as stored (an empty object when missing or undecodable).
json::Value qbLoadSettings(const std::string& dataDir);
// The links as stored (none when missing or undecodable).
std::map<std::string, billto::QbLink> qbLoadLinks(const std::string& dataDir);
json::Value qbLinksJSON(const std::map<std::string, billto::QbLink>& links);

// The folder's combined revision: its files, the paid records and the three job folders.
std::string qbRev(const std::string& dataDir);

// The sales tax key of a rate: percent, to at most three decimals ("8.25" for 0.0825).
std::string qbTaxKey(double rate);
// A {listID, fullName} reference, members left out when empty; null when both are.
json::Value qbRefOf(const json::Value& ref);
// The reference of a link.
json::Value qbLinkRef(const billto::QbLink& link);
// An address in the exchange's form; null when it has none of its parts.
json::Value qbAddr(const json::Value& addr);
using exchange::qbDollars;
// The payment method the ledger most likely uses for a way of paying; null when none fits.
json::Value qbPayMethodGuess(const std::string& dataDir, std::string_view method);
// The payment part of a job from a paid record, or the sentence why it can't be built.
Result<json::Value> qbBuildPayment(const std::string& dataDir, const json::Value& rec, const std::string& label,
                                   const json::Value& settings);
// The invoice job of a work order, or the sentence why it can't be posted.
Result<json::Value> qbBuildInvoice(const std::string& dataDir, const std::string& id,
                                   const std::map<std::string, billto::QbLink>& links, const json::Value& settings);

}  // namespace tessary::zuriredu
