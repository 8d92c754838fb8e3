#pragma once
// The phone's emergency service authorization: the technician's own orders only, and
// POST /api/emauth/email, which sends the saved form as a PDF.

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// "" when the work order is the signed-in technician's, else the sentence of the 403.
std::string emAuthForTech(const web::Request& r, const std::string& dir, const std::string& id);
void handleEmAuthEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
