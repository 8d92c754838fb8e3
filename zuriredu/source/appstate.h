#pragma once
// Process-wide values of the dispatch program, set during start-up.

#include <mutex>
#include <string>

namespace tessary::zuriredu {

inline constexpr const char* kVersion = "3.102";
inline constexpr const char* kBaseVersion = "1.57";
inline constexpr int kBasePort = 47322;
// The program's own label: who acts when no session names anyone.
inline constexpr const char* kProgramLabel = "Zuriredu";

// The one data lock: held for the whole of each data handler, never taken twice.
std::mutex& storeMu();

// The data folder in use. Changed only by the data-folder route while it holds storeMu.
std::string dataDir();
void setDataDir(std::string dir);

// The program folder under the user's application data, set once at start-up.
const std::string& localDir();
void setLocalDir(std::string dir);

// True when the process runs as the system service (set first at start-up, in service.cpp).
bool runningAsService();

// The real port (the fixed one plus TESSARY_PORT_OFFSET) and the page address.
int port();
std::string pageURL();

}  // namespace tessary::zuriredu
