#pragma once
// A customer's contact, phones and billing corrected from the phone: only what the technician
// changed is applied, on the newest copy of the record, each edit noted on it.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST /api/customer/contact
void handleCustomerContact(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
