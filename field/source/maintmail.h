#pragma once
// POST /api/maint/email: the phone sends a work order's saved maintenance report as a PDF.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

void handleMaintEmail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
