#pragma once
// The program's start: command line, own folder and log, the single-instance rule with the
// take-over of an older copy, the two listeners, the background loop and serving.

#include <string>
#include <vector>

namespace tessary::portal {

// "-quiet" or "/quiet" exactly, among the arguments after the program name.
bool quietWord(const std::vector<std::string>& args);

int run(int argc, char** argv);

}  // namespace tessary::portal
