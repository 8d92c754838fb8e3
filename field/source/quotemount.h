#pragma once
// The shared quote routes as the field program serves them: signed-in phones only, acting as the
// session's technician (a name in the body is never taken), new quotes marked "field".

#include "shared/web/router.h"

namespace tessary::field {

void mountQuotes(web::Router& router);

}  // namespace tessary::field
