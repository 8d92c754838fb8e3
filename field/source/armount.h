#pragma once
// Receivables on the phones: /api/ar behind the receivables gate, promises and the statement (PDF
// and e-mail) behind the technician's accounting switch.

#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::field {

void mountReceivables(web::Router& router);
// POST /api/ar/statement/email {key, id, to, note}: the statement mailed at once.
void handleARStatementEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
