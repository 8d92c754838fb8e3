#pragma once
// Key systems that the daily backups still hold but that are no longer on file (/api/deleted),
// so the web app can bring one back by saving the copy as a new record.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

void handleDeleted(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
