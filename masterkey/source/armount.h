#pragma once
// The shared receivables list as the key shop serves it: /api/ar in its shorter form (no promises,
// no payments received), behind the desk front's permissions.

#include "shared/web/router.h"

namespace tessary::masterkey {

void mountReceivables(web::Router& router);

}  // namespace tessary::masterkey
