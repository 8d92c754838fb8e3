#pragma once
// Purchase orders as the field program serves them to signed-in phones.

#include "shared/web/router.h"

namespace tessary::field {

// Mounts /api/po behind the phone sign-in (its "pos" rights checked there).
void mountPurchasing(web::Router& router);

}  // namespace tessary::field
