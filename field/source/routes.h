#pragma once
// The route table: every path the field program answers, registered from one list. Routes of
// features not built yet are absent (the phone app's file table answers 404).

#include <memory>

#include "shared/web/router.h"

namespace tessary::field {

std::shared_ptr<web::Router> buildRoutes();

}  // namespace tessary::field
