#pragma once
// Process-wide values a desk program sets at start-up and reads from every handler.

#include <cstdlib>
#include <string>

namespace tessary::deskframe {

// The data folder in use; changed at run time only by the program's data-folder switch, while it
// holds the program's data lock alone. Safe to read and set from any thread.
std::string dataDir();
void setDataDir(std::string dir);

// The program's own folder under the user's application data, set once at start-up before
// serving begins.
const std::string& localDir();
void setLocalDir(std::string dir);

// The environment switch name is on: set and not empty (tests turn the window off this way).
inline bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The page address of a program on this computer's loopback port.
inline std::string loopbackURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

}  // namespace tessary::deskframe
