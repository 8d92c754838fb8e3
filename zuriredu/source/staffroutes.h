#pragma once
// The office routes of the staff records: the employees file, time-off decisions and time cards.

#include <functional>
#include <optional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::zuriredu {

// The data folder when it can be reached; otherwise answers 503 and gives nothing.
std::optional<std::string> staffDirOK(web::ResponseWriter& w, const std::function<std::string()>& dirOf);
// A POST body of at most 1 MiB decoded into target; answers the refusal itself and gives false.
bool staffBody(web::ResponseWriter& w, web::Request& r, json::Value& target);
// Who acts on a staff change: the signed-in operator, marked as acting from dispatch.
std::string staffActor(const web::Request& r);

void staffOfficeRoutes(web::Router& router, std::function<std::string()> dirOf);

}  // namespace tessary::zuriredu
