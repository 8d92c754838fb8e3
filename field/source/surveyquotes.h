#pragma once
// Quotes and the work orders and surveys they belong to: a quote linked to a work order from a
// phone (/api/quote/link), a survey's quotes added or taken off (/api/survey/quotes), and the
// quote loop's automatic links of quotes to the surveys that share their work order.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The survey's quote ids after adding add and taking off remove (either may be ""), or the
// sentence for the user. A survey lists at most 10 quotes; quotesOff keeps 50 earlier entries.
Result<std::vector<std::string>> svQuoteLink(const std::string& dataDir, std::string_view surveyId,
                                             std::string_view add, std::string_view remove);
// Adds every live quote to the surveys that share its work order, unless taken off by hand.
void svQuoteAutoLink(const std::string& dataDir);

// POST /api/quote/link {id, orderId} as the signed-in technician (behind requireAuth).
void handleQuoteLink(web::ResponseWriter& w, web::Request& r);
// POST /api/survey/quotes {id, add, remove} (behind requireAuth).
void handleSurveyQuotes(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
