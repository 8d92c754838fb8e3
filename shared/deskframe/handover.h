#pragma once
// The hand-over of the port between two copies of a program: asking the running copy its version
// and to quit, then listening again while it ends. Which copy gives way, which quit route it is
// asked on and which page opens after are each program's own.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shared/web/server.h"

namespace tessary::deskframe {

// How the member "version" is looked for in the running copy's answer.
enum class VersionName {
  exact,    // the member "version" only
  anyCase,  // the first member whose name is "version" in any letter case
};

// The version the running copy tells at infoURL (a JSON object); "" when it tells none.
std::string versionAt(const std::string& infoURL, VersionName name = VersionName::exact);

// Asks the running copy to quit with a POST to quitURL carrying the header the copies check
// (X-WDL: 1) and body when not empty; the answer is not looked at.
void askToQuit(const std::string& quitURL, std::string_view body = "");

// Listens on address again while the running copy ends: tries times, sleeping pause before each
// try. The listener, or nullopt when the port stayed taken.
std::optional<web::Server::ListenerId> listenAgain(web::Server& server, const std::string& address,
                                                   int tries = 40,
                                                   std::chrono::milliseconds pause = std::chrono::milliseconds(250));

}  // namespace tessary::deskframe
