#pragma once
// The receivables statement mailed from a phone (behind the technician's accounting switch, like
// the shared receivables routes' statement).

#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::field {

// POST /api/ar/statement/email {key, id, to, note}: the statement mailed at once.
void handleARStatementEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
