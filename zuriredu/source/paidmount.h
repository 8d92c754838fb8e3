#pragma once
// The shared paid-invoice routes as the dispatch program serves them: its own guard and route
// permissions apply, acting as the signed-in operator, the office's rights (it takes payments off).

#include "shared/web/router.h"

namespace tessary::zuriredu {

void mountPaid(web::Router& router);

}  // namespace tessary::zuriredu
