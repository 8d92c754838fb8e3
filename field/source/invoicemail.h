#pragma once
// A work order's invoice e-mailed to the customer from the phone at once over the shop's mail
// account: the PDF (with the paid stamp or a pay link), the picked job photos and documents merged
// in or sent beside it, the shop's invoice text; the order then records the send.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/invoice/email: {id, to, note, att}; answers {ok, to, order (null when the record
// of the send failed)}.
void handleInvoiceEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
