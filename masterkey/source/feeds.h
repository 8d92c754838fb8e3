#pragma once
// The whole-data feed (/api/data: key systems, specifications, work orders) and the revision
// feed (/api/revs) that the web app polls. Stored records are spliced in as their bytes.

#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {


void handleData(web::ResponseWriter& w, web::Request& r);
void handleRevs(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
