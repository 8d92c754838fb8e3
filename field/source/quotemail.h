#pragma once
// A technician e-mails a quote from the phone: sent at once from the shop's account with the PDF,
// the logo and the quote's product documents, with Accept / Decline links when the quote can be
// answered online; a draft then becomes sent.

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/quote/email {id, to, note} (behind requireAuth).
void handleQuoteEmail(web::ResponseWriter& w, web::Request& r);

// The stored quote as a save body: its own members, id, base (its `updated`), tax (its `taxable`),
// without the signature, so that saving it changes only what the caller sets on it.
json::Value quoteInFrom(const json::Value& stored);

}  // namespace tessary::field
