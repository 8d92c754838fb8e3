#pragma once
// The mail routes of the office programs: /api/mail/send (queue a job with attachments fetched
// from the program's own routes), /api/mail/ready, /api/mail/status and /api/mail/cancel, and in
// the office /api/po/email (a purchase order drawn and queued for its vendor).

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::mailqueue {

// The office's five routes.
void mailRoutes(web::Router& router, const web::Host& host);
// The key shop's four (no purchase order mail of its own).
void sendMailRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::mailqueue
