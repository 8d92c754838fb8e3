#pragma once
// A quote or survey e-mailed to the customer: the request checked and counted, a job left for the
// office's outbox runner, and a short wait for its result.

#include <chrono>
#include <string>

#include "portal/source/session.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// POST /api/doc/email.
void handleDocEmail(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

// Tests: the result is looked for `tries` times, `pause` apart (40 × 500 ms otherwise); the
// counter of accepted requests forgotten.
void setDocEmailWaitForTest(int tries, std::chrono::milliseconds pause);
void resetEmailTriesForTest();

}  // namespace tessary::portal
