#pragma once
// The purchase order as a Letter PDF: logo and company block, number and date, vendor and order
// details, the table of parts and keys, notes, and the request to quote the PO number.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/purchasing/porecord.h"

namespace tessary::purchasing {

// The document's bytes. profile is the company profile; vendor may be null; logo is JPEG bytes
// or empty. The order's `_fromEmail` replaces the profile's e-mail in the company block.
Result<std::string> buildPOPDF(const json::Value& order, const Vendor* vendor, const json::Value& profile,
                               std::string_view logo);
// "PO-25-1001.pdf", or "Purchase order.pdf" when the id isn't a PO id.
std::string poPDFName(const json::Value& order);
// Ten digits (eleven with a leading 1) as "(512)555-0100"; anything else unchanged.
std::string poPhone(std::string_view phone);
// A moment as its America/Chicago day "Tue, Mar 5"; other text through pYMDShort.
std::string pDayShort(std::string_view moment);
// A day's first 10 characters as "Tue, Mar 5"; unchanged when they are no day.
std::string pYMDShort(std::string_view day);

}  // namespace tessary::purchasing
