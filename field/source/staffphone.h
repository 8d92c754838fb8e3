#pragma once
// The time clock and time off from the phone: the summary the time clock screen shows, the
// punches, and the time-off requests with their withdrawal.

#include <functional>
#include <string>

#include "shared/web/router.h"

namespace tessary::field {

// The 18-member summary of the person's time card and time off, encoded.
std::string tcSummary(const std::string& dataDir, const std::string& name);

// /api/tc, /api/tc/punch, /api/tc/vacation and /api/tc/vacation/cancel, each behind wrap.
void staffPhoneRoutes(web::Router& router, const web::Middleware& wrap,
                      std::function<std::string()> dirOf, std::function<std::string(const web::Request&)> techOf,
                      std::function<std::string(const web::Request&)> whoOf);

}  // namespace tessary::field
