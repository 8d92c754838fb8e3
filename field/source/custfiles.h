#pragma once
// A key system's signature-card pictures and customer documents, read-only for the phones.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// GET/HEAD /api/image?id=: a JPEG or PNG picture, privately cacheable for 5 minutes.
void handleImage(web::ResponseWriter& w, web::Request& r);
// GET/HEAD /api/doc?id=&ext=[&name=][&download=1]: a document streamed under its ending's type.
void handleDoc(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
