#pragma once
// The route table: every path the dispatch program answers, registered from one list. Paths of
// features that are not built yet are simply absent (the static file server answers 404).

#include <memory>

#include "shared/web/router.h"

namespace tessary::zuriredu {

// The route table with the embedded web app at "/".
std::shared_ptr<web::Router> buildRoutes();

}  // namespace tessary::zuriredu
