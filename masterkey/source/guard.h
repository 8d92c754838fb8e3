#pragma once
// The front every request passes before the route table: the web guard, the Host check, the
// X-WDL check of changing requests and the no-store mark.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

// The front without the web guard.
web::Handler front(web::Handler routes);

// The complete chain that the listener serves: the web guard (256 MiB bodies) around front.
web::Handler handlerChain(web::Handler routes);

}  // namespace tessary::masterkey
