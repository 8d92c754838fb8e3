#pragma once
// The receivables routes as the dispatch and field programs serve them with this same code:
// /api/ar (the open invoices and, unfiltered, the payments received), /api/ar/promise and the
// statement PDF. The key shop serves /api/ar alone, in its shorter form.

#include <functional>
#include <string>
#include <string_view>

#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::receivables {

// /api/ar behind the permission key "ar"; off the key shop /api/ar/promise behind "accounting"
// and /api/ar/statement.pdf behind "statement". The key shop's list is the shorter form: rows
// without the promise members, no payments received.
void arRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::receivables
