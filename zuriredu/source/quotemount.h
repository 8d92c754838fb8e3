#pragma once
// The shared quote routes as the dispatch program serves them.

#include <string>

#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::zuriredu {

// Who acts on a quote: the signed-in operator's name followed by " (dispatch)"; "zuriredu"
// without one. A name sent in the body is never taken.
std::string quoteActor(const web::Request& r);

// Mounts /api/quotes, /api/quote, /api/quote/type and /api/quote.pdf (the program's guard and permissions apply).
void mountQuotes(web::Router& router);

}  // namespace tessary::zuriredu
