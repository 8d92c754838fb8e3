#pragma once
// The shop's e-mail texts document (zuriredu/emailtext.json) as the office app reads and saves
// it, and the sender address of a request: the signed-in operator's own e-mail.

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// GET {"data", "rev"}; PUT {"rev", "data"} with a revision check, the day's backup and the
// document written as sent (only who saved is set from the session).
void handleEmailText(web::ResponseWriter& w, web::Request& r);

// The signed-in operator's e-mail address, trimmed, when it is one valid address; else "".
std::string reqFromEmail(const web::Request& r);

}  // namespace tessary::zuriredu
