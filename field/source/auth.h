#pragma once
// The gate of every signed-in phone route: a live session, an unlocked app, then the key shop
// role test, in that order.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// 401 {"error": "signin"} without a session, 401 {"error": "locked"} while locked, then the key
// shop role test (403 with perm true), then the handler.
web::Handler requireAuth(web::Handler h);

}  // namespace tessary::field
