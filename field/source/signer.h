#pragma once
// Who signed an invoice or a quote on the phone, typed in or corrected afterwards; an empty name
// takes it off. Each change leaves a history note.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/invoice/signer and /api/quote/signer: {id, name}.
void handleInvoiceSigner(web::ResponseWriter& w, web::Request& r);
void handleQuoteSigner(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
