#pragma once
// The office's price list and cost documents: GET and PUT /api/parts and /api/costs, each saved
// as sent with a revision check under the data lock and the file's store lock.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleParts(web::ResponseWriter& w, web::Request& r);
void handleCosts(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
