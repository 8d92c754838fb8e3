#pragma once
// Linking a quote to a work order made on its own, changing that link or taking it off: the one
// rule every program's /api/quote/link calls.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::quotes {

// Links quote id to work order orderId ("" unlinks) as by (cut to 120 characters); gives the quote
// after the change, or an error whose text is the sentence for the user. A quote written meanwhile
// by another program gets the change again on its newer copy.
Result<json::Value> linkQuoteOrder(const std::string& dataDir, std::string_view quoteId, std::string_view orderId,
                                   std::string_view by);

}  // namespace tessary::quotes
