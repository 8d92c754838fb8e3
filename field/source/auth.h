#pragma once
// The gate of every signed-in phone route: a live session, an unlocked app, then the key shop
// role test, in that order.

#include <functional>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The role test: answers and returns false when it refuses the request.
using RoleTest = std::function<bool(web::ResponseWriter&, web::Request&)>;
void setRoleTest(RoleTest test);

// 401 {"error": "signin"} without a session, 401 {"error": "locked"} while locked, then the role
// test, then the handler.
web::Handler requireAuth(web::Handler h);

}  // namespace tessary::field
