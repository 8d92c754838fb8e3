#pragma once
// /api/nextno: work-order and invoice numbers for the office app.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleNextNo(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
