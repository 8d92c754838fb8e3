#pragma once
// The dispatch guard and the handler chain around the route table:
//   web guard -> dispatch guard -> permission check -> change-log step -> route table.
// The program passes the permission check and the change-log step of access/ in; tests may leave
// either out.

#include <cstdint>
#include <functional>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// Answers a refused request itself and returns false; true lets the request go on.
using PermCheck = std::function<bool(web::ResponseWriter&, web::Request&)>;
// Runs the route table and records what its rules name.
using AuditStep = std::function<void(const web::Handler& routes, web::ResponseWriter&, web::Request&)>;

struct ChainSteps {
  PermCheck permCheck;  // empty: every request goes on
  AuditStep audit;      // empty: the route table runs unrecorded
};

// The dispatch guard around the inner steps (no web guard).
web::Handler dispatchGuard(web::Handler routes, ChainSteps steps = {});

// The complete chain that every listener serves: the web guard around dispatchGuard.
web::Handler handlerChain(web::Handler routes, ChainSteps steps = {});

}  // namespace tessary::zuriredu
