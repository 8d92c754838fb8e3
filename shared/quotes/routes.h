#pragma once
// The quote routes that the field, dispatch and key shop programs serve with this same code:
// /api/quotes, /api/quote, /api/quote/type and /api/quote.pdf. Each program mounts them with its
// own wrapper, data folder, acting-name rule, `from` value and quote drawing.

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
  // The PDF of /api/quote.pdf: the program's drawing of the stored quote for the request, with the
  // sender of the request's session on it. Unset: /api/quote.pdf isn't mounted.
  std::function<Result<std::string>(const web::Request&, const std::string& dataDir, const json::Value& quote)>
      drawPDF;
};

void quoteRoutes(web::Router& router, const QuoteMount& m);

}  // namespace tessary::quotes
