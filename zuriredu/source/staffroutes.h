#pragma once
// The office routes of the staff records: the employees file, time-off decisions and time cards.

#include <functional>
#include <optional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::zuriredu {

// The data folder when it can be reached; otherwise answers 503 and gives nothing.
std::optional<std::string> staffDirOK(web::ResponseWriter& w, const std::string& dir);
// A POST body of at most 1 MiB decoded into target; answers the refusal itself and gives false.
bool staffBody(web::ResponseWriter& w, web::Request& r, json::Value& target);
// /api/staff, /api/vacation/decide, /api/timecard, /api/timecard/punch and /api/timecard/remove,
// acting as the host's actor.
void staffOfficeRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::zuriredu
