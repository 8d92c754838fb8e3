#pragma once
// The invoice PDF routes as the field, dispatch and key shop programs serve them with this same
// code: /api/invoice.pdf (with job photos and documents appended on request) and, in the field and
// dispatch programs, /api/invoice/atts (what can be appended). Each program mounts them with its
// own wrapper, data folder, sender address and pay link.

#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"

#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::invoicepdf {

enum class Program {
  Field,     // the phones: errors of the list are JSON, no pay link ever
  Dispatch,  // the office: plain-text errors, `atts` null when there is nothing
  KeyShop,   // the desk: the invoice alone with its notes, no list route
};

struct InvoiceMount {
  Program program = Program::Dispatch;
  // Put around every handler (sign-in, permissions); none when empty.
  std::function<web::Handler(web::Handler)> wrap;
  std::function<std::string(web::Request&)> dirOf;
  // The program's data-folder test: "" when the folder can be reached, else its 503 sentence.
  std::function<std::string(const std::string& dataDir)> unreachable;
  // The signed-in person's e-mail for the company block ("" for none).
  std::function<std::string(const web::Request&)> fromEmail;
  // The card pay link of an unpaid invoice for `pay=1` (paylink::payLink's form): "" or an error
  // print no pay button. Unset: no pay button.
  std::function<Result<std::string>(const std::string& dataDir, std::string_view orderID)> payLink;
  // The program's JSON answer form (the field program's list route).
  web::JsonForm form;
};

void invoiceRoutes(web::Router& router, const InvoiceMount& m);

}  // namespace tessary::invoicepdf
