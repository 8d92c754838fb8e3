#pragma once
// The time clock and time off from the phone: the summary the time clock screen shows, the
// punches, and the time-off requests with their withdrawal.

#include <functional>
#include <string>

#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::field {

// The 18-member summary of the person's time card and time off, encoded.
std::string tcSummary(const std::string& dataDir, const std::string& name);

// /api/tc, /api/tc/punch, /api/tc/vacation and /api/tc/vacation/cancel behind the permission key
// "staff", for the host's person, the changes recorded as the technician with the phone.
void staffPhoneRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::field
