#pragma once
// /api/scanlayouts: the shop's taught key-sheet layouts, kept whole in scanlayouts.json in the
// data folder. The server only checks the list's shape; the desk app owns what is inside.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

void handleScanLayouts(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
