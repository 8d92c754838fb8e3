#pragma once
// The route table: every path the key shop program answers, registered from one list. Paths of
// features that are not built yet are absent (the static file server answers 404).

#include <memory>
#include <string_view>
#include <vector>

#include "shared/web/router.h"

namespace tessary::masterkey {

// The route table with the start page at "/".
std::shared_ptr<web::Router> buildRoutes();

// Every path the table registers, the shared groups' included (read from a table built for it).
std::vector<std::string> routePaths();

}  // namespace tessary::masterkey
