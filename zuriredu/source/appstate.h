#pragma once
// Process-wide values of the dispatch program, set during start-up.

#include <functional>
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

// Both locks of a change that also takes a store lock, released in the reverse order.
struct ChangeLocks {
  store::Unlock held;  // the store lock; none when the folder wasn't reachable
  std::unique_lock<DataLock> data;
  std::string dir;         // the data folder in use while both are held
  bool reachable = false;  // dirReachable(dir) when the data lock was taken
};

// For a change that needs a store lock (lockIn takes it in a given data folder): waits for that
// lock first, without the data lock, so that a record held by another program or computer stalls
// this request only; then takes the data lock alone. When the data folder was switched during
// the wait, locks again in the new one. The error is the store lock's.
Result<ChangeLocks> lockForChange(const std::function<Result<store::Unlock>(const std::string& dir)>& lockIn);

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
