#pragma once
// The shared invoice PDF route as the key shop serves it: the invoice with its notes, behind the
// desk front's "invoices" permission.

#include "shared/web/router.h"

namespace tessary::masterkey {

void mountInvoices(web::Router& router);

}  // namespace tessary::masterkey
