#pragma once
// Whose e-mail goes on documents made at the key shop: the signed-in desk person's, else the
// person chosen for this computer (`docOperator`, /api/docemail); and the shop-wide e-mail texts
// as the send dialog reads them (/api/emailtext; the key shop never writes them).

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

// The operator e-mail of the request's desk person, else of the person chosen for this computer;
// "" when that person has no valid address. With no request: always the chosen person's.
std::string reqFromEmail(const web::Request* r);

// GET the choice; POST {"pick"} stores it. Both answer {pick, email, operators}.
void handleDocEmail(web::ResponseWriter& w, web::Request& r);

// Any method: {"data": the texts as stored ({} when missing or not JSON), "rev"}.
void handleEmailText(web::ResponseWriter& w, web::Request& r);

// The texts file's revision as the key shop gives it: its modification time in UTC as
// YYYYMMDDhhmmss, a point and nine digits of nanoseconds; "" when the file can't be stated.
std::string emailTextRev(const std::string& path);

}  // namespace tessary::masterkey
