#pragma once
// /api/info: the program's version and what the phone app needs to know before anything else.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

void handleInfo(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
