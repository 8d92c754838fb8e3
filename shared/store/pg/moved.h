#pragma once
// The moved state of a shop database: the setup program sets the info value "moved" when the
// shop's server is packed up for a move. While it is set, every change through the managed data
// folder is refused with a read-only error; reading goes on.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/store/pg/pool.h"

namespace tessary::store::pg {

// The value of the info key "moved".
struct MovedInfo {
  TimePoint at{};                           // when the server was packed up
  std::string from;                         // host name of that server
  std::string file;                         // the move file's full path, once written
  std::map<std::string, std::string> kept;  // values set aside to undo the move
};

// The JSON form the setup program stores (file and kept left out when empty).
std::string encodeMovedInfo(const MovedInfo& m);

// The moved marker, or nullopt when the shop has not moved (no row, or an empty value). A value
// that is not JSON or has no time still counts: it gives a marker whose time is now.
Result<std::optional<MovedInfo>> ReadMoved(Pool& pool);

// "the shop's server moved to a new computer (Mar 5 3:04 PM) - nothing can be saved here any
// more. ..." with the time in this computer's local zone.
std::string MovedMessage(const MovedInfo& m);

// A refused change: kind ErrReadOnly, text "Tessary is read-only: " followed by why.
Error ReadOnlyError(const std::string& why);

// The cached check of the moved marker for one managed mount: at most one query per keep period
// while reads succeed; a failed read lets the change go ahead and is tried again next time.
class MovedGate {
 public:
  // Times come from tessary::now() (the process clock, which tests may replace).
  explicit MovedGate(std::shared_ptr<Pool> pool, std::chrono::nanoseconds keep = std::chrono::seconds(5));
  // No failure, or the ReadOnlyError of the marker.
  Status check();

 private:
  std::shared_ptr<Pool> pool_;
  std::chrono::nanoseconds keep_;
  std::mutex mu_;  // held for the whole check, the query included
  std::optional<TimePoint> at_;
  Status err_;
};

}  // namespace tessary::store::pg
