#pragma once
// The three housekeeping routes (/api/heartbeat, /api/info, /api/quit) and the idle watch that
// ends the program when no office window has been open for ten minutes.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

void handleHeartbeat(web::ResponseWriter& w, web::Request& r);
void handleInfo(web::ResponseWriter& w, web::Request& r);
void handleQuit(web::ResponseWriter& w, web::Request& r);

// Starts the idle watch in a thread of its own.
void startIdleWatch();

}  // namespace tessary::zuriredu
