#pragma once
// The quote routes that the field, dispatch and key shop programs serve with this same code:
// /api/quotes, /api/quote and /api/quote/type. Each program mounts them with its own wrapper, data
// folder, acting-name rule and `from` value.

#include <functional>
#include <string>
#include <string_view>

#include "shared/quotes/quote.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::quotes {

struct QuoteMount {
  // Put around every handler (sign-in, app lock, permissions); none when empty.
  std::function<web::Handler(web::Handler)> wrap;
  // The data folder for a request.
  std::function<std::string(web::Request&)> dirOf;
  // The acting name of a request; by is the body's `by` (programs with sessions take the name
  // from the session).
  std::function<std::string(web::Request&, std::string_view by)> who;
  // Stored in new quotes and steering the technician rule: "field", "zuriredu" or "bitwell".
  std::string from;
  // The program's JSON answer for an encoded document; a plain JSON answer with a newline when empty.
  std::function<void(web::ResponseWriter&, int, std::string_view)> jsonOut;
  // The program's number claim for kind "q".
  ClaimNo claim;
};

void quoteRoutes(web::Router& router, const QuoteMount& m);

}  // namespace tessary::quotes
