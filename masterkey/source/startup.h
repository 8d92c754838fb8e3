#pragma once
// The program's start: service set-up, local folder and crash log, the companion's service
// commands, the port (with the hand-over), the data folder, the routes, the watchdog, the window,
// then serving.

#include <string>
#include <vector>

#include "shared/web/router.h"

namespace tessary::masterkey {

// The companion service command among the arguments ("install-mobile-service" looked for first,
// then "remove-mobile-service", each with any run of "-" and "/" in front); "" for none.
std::string mobileServiceCommand(const std::vector<std::string>& args);

// Runs the program; the exit status.
int run(int argc, char** argv);

// The route table in use, for requests the program runs through it in-process.
const web::Router* appMux();

}  // namespace tessary::masterkey
