#pragma once
// The customer's work orders: those still open, with the visit's day once it is scheduled, and
// those closed in the last 60 days, each status in the customer's words.

#include <string>
#include <string_view>

#include "portal/source/session.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

std::string statusText(std::string_view status);
// GET /api/schedule.
void handleSchedule(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
