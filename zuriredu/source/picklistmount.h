#pragma once
// The pick lists of typed-in names as the dispatch program serves them.

#include "shared/web/router.h"

namespace tessary::zuriredu {

// Mounts /api/fieldparts, /api/customtasks and /api/customtasks/delete.
void mountPickLists(web::Router& router);

}  // namespace tessary::zuriredu
