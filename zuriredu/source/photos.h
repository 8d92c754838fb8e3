#pragma once
// Job photos that technicians took with the field program, shown read-only in the office.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// /api/jobphotos?id=<order>: {"photos": the order's photo list}.
void handleJobPhotos(web::ResponseWriter& w, web::Request& r);
// /api/jobphoto?id=<order>&p=<photo>[&t=1][&download=1]: the photo's bytes.
void handleJobPhoto(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::zuriredu
