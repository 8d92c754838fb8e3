#pragma once
// The program's start: service set-up, settings folder and crash log, command line, service
// commands, settings file, the port (with the hand-over), the route table and front, then serving.

#include <string>
#include <vector>

namespace tessary::field {

struct Options {
  bool background = false;
  bool help = false;    // -h or -help
  std::string unknown;  // the first option the program doesn't define
};

// The options before the first word that isn't one (one or two leading dashes).
Options parseOptions(const std::vector<std::string>& args);
// The list of options with their help texts.
std::string usage();

// Runs the program; the exit status.
int run(int argc, char** argv);

}  // namespace tessary::field
