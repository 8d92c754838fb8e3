#pragma once
// The maps settings routes and the address look-up as the dispatch program serves them.

#include "shared/web/router.h"

namespace tessary::zuriredu {

void mountMaps(web::Router& router);

}  // namespace tessary::zuriredu
