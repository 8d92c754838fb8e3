#pragma once
// The three process routes (/api/heartbeat, /api/info, /api/quit) and the heartbeat watchdog
// that ends the program once no app window has called for a while.

#include <chrono>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

void handleHeartbeat(web::ResponseWriter& w, web::Request& r);
void handleInfo(web::ResponseWriter& w, web::Request& r);
void handleQuit(web::ResponseWriter& w, web::Request& r);

struct WatchdogTimes {
  std::chrono::milliseconds check{5000};
  std::chrono::milliseconds limit{240000};
};

// The watchdog's times: 5 s checks and a 240 s limit, or the limit in milliseconds from
// TESSARY_HEARTBEAT_LIMIT_MS (tests), checked four times as often.
WatchdogTimes watchdogTimes();

// Starts the watchdog in a thread of its own: exit 0 once more than limit passed since the last
// heartbeat (the program's start counts as one).
void startWatchdog(WatchdogTimes t);

}  // namespace tessary::masterkey
