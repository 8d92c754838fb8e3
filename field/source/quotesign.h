#pragma once
// The quote laid out like the printed one, for the customer to read and sign on the phone.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// GET /api/quote/doc?id= (behind requireAuth): {html} of the quote document, with the print logo
// inline and the signed-in technician as sender. Writes nothing.
void handleQuoteDoc(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
