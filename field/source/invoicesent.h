#pragma once
// The invoice's sent mark set or cleared by hand from the phone, when the invoice reached the
// customer another way than by e-mail. An e-mail mark is never replaced by a hand mark.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/invoice/sent: {id (work order), sent (bool)}; answers {order} as written.
void handleInvoiceSent(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
