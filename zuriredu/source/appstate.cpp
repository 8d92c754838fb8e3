#include "zuriredu/source/appstate.h"

#include "shared/deskframe/state.h"
#include "shared/web/port.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {

DataLock& storeMu() {
  static DataLock mu;
  return mu;
}

Result<ChangeLocks> lockForChange(
    const std::function<Result<store::Unlock>(const std::string& dir)>& lockIn) {
  for (;;) {
    ChangeLocks c;
    c.dir = dataDir();
    // A missing folder is never locked: the lock would make it again.
    bool reachable = dirReachable(c.dir);
    if (reachable) {
      auto held = lockIn(c.dir);
      if (!held) return fail(held.error());
      c.held = std::move(*held);
    }
    c.data = std::unique_lock(storeMu(), std::try_to_lock);
    bool waited = !c.data.owns_lock();
    if (waited) c.data.lock();
    // Looked at again only after a wait: else the folder was there a moment ago, and the record's
    // lock was just taken in it.
    c.reachable = reachable && !waited ? true : dirReachable(c.dir);
    // Same folder, and not one that came back during the wait without its store lock.
    if (dataDir() == c.dir && (reachable || !c.reachable)) return c;
  }
}

int port() { return web::port(kBasePort); }

std::string pageURL() { return deskframe::loopbackURL(port()); }

}  // namespace tessary::zuriredu
