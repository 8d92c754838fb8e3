#pragma once
// The quote routes that the field, dispatch and key shop programs serve with this same code:
// /api/quotes, /api/quote, /api/quote/type and /api/quote.pdf (drawn in the key shop's layout
// there, in the office's elsewhere). Each program mounts them with its host; the routes carry no
// permission key of their own beyond the host's sign-in.

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::quotedoc {

void quoteRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::quotedoc
