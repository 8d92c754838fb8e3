#pragma once
// The switches in front of the invoice-paid and receivables routes. Each wrapper runs the
// sign-in gate first, then its own test.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The paid routes answer only for an order the technician may reach (orderaccess.h), the same
// 403 as the order actions otherwise; /api/invoice/paidall keeps only those orders' records. A POST
// to /api/invoice/paid then needs acceptPay for the technician's own order, and markPaid or
// accounting for anybody else's; the body is read (at most 12 MiB) and handed on unchanged.
web::Handler payWrap(web::Handler h);
// Every customer's receivables (no sys and no name) need accounting.
web::Handler arWrap(web::Handler h);
// The accounting routes: the technician's accounting switch must be on.
web::Handler acctWrap(web::Handler h);
// The statement routes: the same two checks (the receivables switch alone doesn't admit).
web::Handler acctOrARWrap(web::Handler h);

}  // namespace tessary::field
