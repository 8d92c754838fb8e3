#pragma once
// Process-wide values of the dispatch program, set during start-up.

#include <mutex>
#include <shared_mutex>
#include <string>

#include "shared/core/error.h"
#include "shared/deskframe/state.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "zuriredu/source/datalock.h"

namespace tessary::zuriredu {

inline constexpr const char* kVersion = "3.102";
inline constexpr const char* kBaseVersion = "1.57";
inline constexpr int kBasePort = web::baseport::kDispatch;
// The program's own label: who acts when no session names anyone.
inline constexpr const char* kProgramLabel = "Zuriredu";

// The one data lock: held for the whole of each data handler, never taken twice. Feeds and other
// reads share it (std::shared_lock); a change holds it alone (std::unique_lock), so no change
// interleaves a feed or another change.
DataLock& storeMu();

// The data folder in use, changed only by the data-folder route while it holds storeMu alone; the
// program folder under the user's application data, set once at start-up.
using deskframe::dataDir;
using deskframe::localDir;
using deskframe::setDataDir;
using deskframe::setLocalDir;

// True when the process runs as the system service (set first at start-up, in service.cpp).
bool runningAsService();

// The real port (the fixed one plus TESSARY_PORT_OFFSET) and the page address.
int port();
std::string pageURL();

}  // namespace tessary::zuriredu
