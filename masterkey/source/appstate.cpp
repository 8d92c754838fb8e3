#include "masterkey/source/appstate.h"

#include "shared/deskframe/state.h"
#include "shared/web/port.h"

namespace tessary::masterkey {
namespace {

deskframe::SharedText gDataDir;
std::string gLocalDir;

}  // namespace

std::mutex& storeMu() {
  static std::mutex mu;
  return mu;
}

std::string dataDir() { return gDataDir.get(); }
void setDataDir(std::string dir) { gDataDir.set(std::move(dir)); }

const std::string& localDir() { return gLocalDir; }
void setLocalDir(std::string dir) { gLocalDir = std::move(dir); }

int port() { return web::port(kBasePort); }

std::string pageURL() { return deskframe::loopbackURL(port()); }

}  // namespace tessary::masterkey
