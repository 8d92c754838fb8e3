#pragma once
// Service requests from the customers' app: a request becomes a new numbered work order on the
// office's board at once, with the customer's pictures as its job photos.

#include <string>

#include "portal/source/session.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// POST /api/request.
void handleRequest(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
// The order's notes as the customer wrote them: an app request loses the header line.
std::string custText(const json::Value& order);
// Forgets the request spacing (tests).
void resetRequestSpacingForTest();

}  // namespace tessary::portal
