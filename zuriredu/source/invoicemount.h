#pragma once
// The shared invoice PDF routes as the dispatch program serves them: its guard and route
// permissions apply (invoices or accounting, see), the signed-in operator's address on the page.

#include "shared/web/router.h"

namespace tessary::zuriredu {

void mountInvoices(web::Router& router);

}  // namespace tessary::zuriredu
