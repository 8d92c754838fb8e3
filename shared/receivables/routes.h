#pragma once
// The receivables routes as the dispatch and field programs serve them with this same code:
// /api/ar (the open invoices and, unfiltered, the payments received) and /api/ar/promise. The key
// shop serves /api/ar alone, in its shorter form.

#include <functional>
#include <string>
#include <string_view>

#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::receivables {

struct ArMount {
  // Put around /api/ar and /api/ar/promise (sign-in, switches); none when empty.
  std::function<web::Handler(web::Handler)> wrap;
  std::function<web::Handler(web::Handler)> promiseWrap;
  std::function<std::string(web::Request&)> dirOf;
  // The program's data-folder test: "" when the folder can be reached, else its 503 sentence.
  std::function<std::string(const std::string& dataDir)> unreachable;
  // Who records a promise, from the request's session (the program's own label without one).
  std::function<std::string(const web::Request&)> who;
  web::JsonForm form;
  // The key shop's form: rows without the promise members, no payments received, no promise route.
  bool keyShop = false;
};

void arRoutes(web::Router& router, const ArMount& m);

}  // namespace tessary::receivables
