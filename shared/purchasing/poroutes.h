#pragma once
// The purchase order routes every program mounts (/api/po) and the office's vendors route.

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::purchasing {

// /api/po (behind the permission key "po"), /api/po.pdf (behind "po.pdf") and, in the office,
// /api/vendors (behind "vendors"). Who acts comes from the host's session rule, never the body;
// the phones' purchase orders name the technician and carry the company's own address.
void poRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::purchasing
