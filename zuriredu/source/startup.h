#pragma once
// The program's start: crash log, command line, the port (with the hand-over), the data folder,
// the handler chain, the idle watch and the window, then serving.

#include <chrono>
#include <string>
#include <vector>

#include "shared/web/router.h"
#include "shared/web/server.h"

namespace tessary::zuriredu {

// True when a word after the program name reads "background" once its leading "-" are removed.
bool backgroundWord(const std::vector<std::string>& args);

// Runs the program; the exit status.
int run(int argc, char** argv);

// The route table in use, for requests the program runs through it in-process.
const web::Router* appMux();
// The permission step of the chain on such a request; false when it refuses (or before start).
bool appPermits(web::Request& r);

}  // namespace tessary::zuriredu
