#pragma once
// The shared invoice PDF routes as the field program serves them, behind the technician sign-in.
// Its PDF never carries a pay button.

#include "shared/web/router.h"

namespace tessary::field {

void mountInvoices(web::Router& router);

}  // namespace tessary::field
