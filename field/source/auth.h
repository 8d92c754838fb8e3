#pragma once
// Who a phone request acts for. Phones sign in with their PIN (the session store); until a
// request carries a valid session it acts for nobody and the signed-in routes refuse it.

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The signed-in technician of the request; "" without a session.
std::string sessionTech(const web::Request& r);

// The route only for a signed-in phone; 401 {"error": "signin"} otherwise.
web::Handler requireAuth(web::Handler h);

}  // namespace tessary::field
