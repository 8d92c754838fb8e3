#pragma once
// The invoice of a work order as a Letter PDF, drawn the same way by every program that prints,
// mails or serves invoices: logo and company block, the INVOICE facts, bill-to (and job-site)
// addresses, the lines, totals with sales tax, an optional pay button, the customer's signature,
// the cancellation notice and the PAID stamp.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::invoicepdf {

inline constexpr std::string_view kNoInvoice = "this work order has no invoice";

struct InvoiceLook {
  // The key shop prints the invoice's notes under the signature.
  bool notes = false;
};

// The PDF's bytes. order is the work order with what the caller adds in memory: `_paid` (the paid
// record), `_payUrl` (a card pay link) and `_fromEmail` (the sender for the company block).
// customer is the order's key-system record, or null. logo is the print logo's JPEG bytes (may be
// empty); profile the company profile. The only error of its own is kNoInvoice.
Result<std::string> buildInvoicePDF(const json::Value& order, const json::Value& customer,
                                    std::string_view logo, const json::Value& profile, InvoiceLook look = {});

}  // namespace tessary::invoicepdf
