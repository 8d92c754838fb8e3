#pragma once
// The shared paid-invoice routes as the field program serves them: signed-in phones only, with the
// payment switches in front of a save, acting as the session's technician; phones don't take
// payments off.

#include "shared/web/router.h"

namespace tessary::field {

void mountPaid(web::Router& router);

}  // namespace tessary::field
