#pragma once
// Start-up steps that involve other copies of the program: the hand-off to a newer installed
// Setup, taking the page port from a running copy, administrator rights and the app window.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shared/web/server.h"

namespace tessary::setup {

// The path this program runs from.
std::string selfPath();

// The version the installed copy (installDir()/TessarySetup) prints for -version within the
// limit; "" when there is none, it is this program itself, it failed or ran over (then killed).
std::string installedSetupVersion(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Starts the installed copy with args when it is newer than this one; true when it was started.
bool handOff(const std::vector<std::string>& args, const std::string& startedAs);

// Listens on the page port; when a copy holds it, asks it to quit and tries again (tries times,
// pause apart). nullopt when the port could not be had.
std::optional<web::Server::ListenerId> takePort(
    web::Server& server, int tries = 20, std::chrono::milliseconds pause = std::chrono::milliseconds(250));

// Administrator rights: the superuser here stands in for Windows' administrators.
bool elevated();
// Asks for a new elevated copy; fails when the user can't be asked on this system.
Status relaunchElevated();

// Opens the page in an app window; failures are ignored.
void openWindow(const std::string& url);

}  // namespace tessary::setup
