#pragma once
// One copy of the program serves the port. A second copy of the same version leaves (opening the
// running copy's setup page); a copy of another version asks the running one to quit and takes
// the port, unless the installed service runs and this copy isn't it.

#include <optional>
#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/server.h"

namespace tessary::field {

// After the first listen on address failed: the listener when this copy took the port; nullopt
// when this copy should end (status 0).
std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background);

// POST /admin/api/quit: {"ok": true}, then the process ends 300 ms later with status 0.
void handleQuit(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
