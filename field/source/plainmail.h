#pragma once
// Plain e-mail typed on a phone or on the setup page, sent at once from the shop's mail account.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// POST {to, subject, body}: the addresses split at blanks, commas, semicolons and line feeds (1 to
// 10, each one checked), the subject on one line ("From " and the shop's name when empty, at most
// 250 characters), the message's first 20,000 bytes. 409 with code "nomail" while mail isn't set
// up, 502 when the mail server refuses; 200 {ok, to, from}. Nothing is recorded.
void handleMailCompose(web::ResponseWriter& w, web::Request& r);

inline constexpr const char* kComposeNoMail =
    "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
    "Technician Setup page.";

}  // namespace tessary::field
