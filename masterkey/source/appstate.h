#pragma once
// Process-wide values of the key shop program, set during start-up.

#include <mutex>
#include <string>

#include "shared/deskframe/state.h"
#include "shared/web/baseports.h"

namespace tessary::masterkey {

inline constexpr const char* kVersion = "3.40";
inline constexpr int kBasePort = web::baseport::kKeyShop;
inline constexpr const char* kProgramName = "TessaryBitwell";

// The data lock: every data handler holds it while it reads or writes the data folder, and the
// data-folder switch holds it while the folder changes.
std::mutex& storeMu();

// The data folder in use, changed at run time only by the data-folder switch; the program's own
// folder under the user's application data, set once at start-up.
using deskframe::dataDir;
using deskframe::localDir;
using deskframe::setDataDir;
using deskframe::setLocalDir;

// The real port (the fixed one plus TESSARY_PORT_OFFSET) and the page address.
int port();
std::string pageURL();

}  // namespace tessary::masterkey
