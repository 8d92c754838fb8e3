#pragma once
// The paid-invoice routes that the field, dispatch and key shop programs serve with this same code:
// /api/invoice/paidall, /api/invoice/paid, /api/invoice/paid/undo and /api/invoice/checkphoto. Each
// program mounts them with its own wrapper, data folder, acting-name rule and `from` value.

#include <functional>
#include <string>
#include <string_view>

#include "shared/paid/paid.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::paid {

struct PaidMount {
  // Put around every handler (sign-in, app lock, permissions); none when empty.
  std::function<web::Handler(web::Handler)> wrap;
  // The data folder for a request.
  std::function<std::string(web::Request&)> dirOf;
  // The acting name of a request; by is the body's `by` (programs with sessions take the name
  // from the session).
  std::function<std::string(web::Request&, std::string_view by)> who;
  // Stored in the records: "field", "zuriredu" or "bitwell".
  std::string from;
  // Only the office takes a payment off.
  bool office = false;
  AcctNaming naming = AcctNaming::Provider;
  // The program's JSON answer form.
  web::JsonForm form;
};

void invPaidRoutes(web::Router& router, const PaidMount& m);

}  // namespace tessary::paid
