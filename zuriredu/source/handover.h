#pragma once
// One copy of the program owns the port: a second copy of the same version hands over to the
// running one (opening its window), another version asks the running copy to quit and takes
// the port.

#include <optional>
#include <string>

#include "shared/web/server.h"

namespace tessary::zuriredu {

// Runs the hand-over after the first listen on address failed. Gives the listener when this
// copy took the port; nullopt when this copy should end (status 0).
std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background);

// Shows the page in the app window (nothing when WD_NO_WINDOW is set); failures are silent.
void openWindow(const std::string& url);

}  // namespace tessary::zuriredu
