#pragma once
// Purchase orders and vendors as the dispatch program serves them.

#include "shared/web/router.h"

namespace tessary::zuriredu {

// Mounts /api/po, /api/po.pdf and /api/vendors.
void mountPurchasing(web::Router& router);

}  // namespace tessary::zuriredu
