#pragma once
// The invoice PDF routes as the field, dispatch and key shop programs serve them with this same
// code: /api/invoice.pdf (with job photos and documents appended on request) and, in the field and
// dispatch programs, /api/invoice/atts (what can be appended). Each program mounts them with its
// host.

#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"

#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::invoicepdf {

// The card pay link of an unpaid invoice for `pay=1` (paylink::payLink's form): "" or an error
// print no pay button.
using PayLink = std::function<Result<std::string>(const std::string& dataDir, std::string_view orderID)>;

// /api/invoice.pdf behind the permission key "invoice" and, off the key shop, /api/invoice/atts
// behind the same key. The phones' list errors are JSON and they never get a pay link; the
// office's are plain text with `atts` null when there is nothing; the key shop draws the invoice
// alone with its notes, without the list route.
void invoiceRoutes(web::Router& router, const web::Host& host);
// The same with the pay link given (tests stand in for the pay service).
void invoiceRoutes(web::Router& router, const web::Host& host, PayLink payLink);

}  // namespace tessary::invoicepdf
