#pragma once
// GET /api/invoices?id=<customer>: every invoice on the customer's work orders that the technician
// may reach (orderaccess.h), newest first, for the phone's customer screen.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

void handleInvoices(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
