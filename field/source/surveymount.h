#pragma once
// The shared survey routes on the setup page: under /admin/api, every one for this computer only.

#include "shared/web/router.h"

namespace tessary::field {

void mountSurveys(web::Router& router);

}  // namespace tessary::field
