#pragma once
// The drawing behind /api/quote.pdf as a program mounts it with the shared quote routes.

#include <functional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"

namespace tessary::quotedoc {

enum class QuoteLayout { Office, KeyShop };

using QuotePDFDrawer =
    std::function<Result<std::string>(const web::Request&, const std::string& dataDir, const json::Value& quote)>;

// Draws a stored quote for a request: a copy carrying the sender address of the request's
// session (sender, the program's own rule; never a value from the request or the stored record),
// the customer on file, and the data folder's company profile and print logo.
QuotePDFDrawer quotePDFDrawer(std::function<std::string(const web::Request&)> sender, QuoteLayout layout);
// The same drawing with the sender address given (the program's rule already applied).
Result<std::string> drawStoredQuote(const std::string& dataDir, const json::Value& quote, const std::string& sender,
                                    QuoteLayout layout);

}  // namespace tessary::quotedoc
