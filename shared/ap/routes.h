#pragma once
// The bill list and the bill actions under /api/ap, and the payroll projection.

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::ap {

// Registers /api/ap, /api/ap/bill, /api/ap/category, /api/ap/pay, /api/ap/unpay and /api/ap/void
// behind the permission key "ap".
void apRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::ap
