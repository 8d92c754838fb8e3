#include "zuriredu/source/appstate.h"

#include "shared/web/port.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

std::mutex dirMu;  // guards the text only; storeMu orders the handlers
std::string gDataDir;
std::string gLocalDir;

}  // namespace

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
    c.data = std::unique_lock(storeMu());
    c.reachable = dirReachable(c.dir);
    // Same folder, and not one that came back during the wait without its store lock.
    if (dataDir() == c.dir && (reachable || !c.reachable)) return c;
  }
}

std::string dataDir() {
  std::lock_guard lock(dirMu);
  return gDataDir;
}

void setDataDir(std::string dir) {
  std::lock_guard lock(dirMu);
  gDataDir = std::move(dir);
}

const std::string& localDir() { return gLocalDir; }
void setLocalDir(std::string dir) { gLocalDir = std::move(dir); }

int port() { return web::port(kBasePort); }

std::string pageURL() { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

}  // namespace tessary::zuriredu
