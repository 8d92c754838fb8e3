/*
 * Hands out the one process-wide data mutex and works out the port and page address on each call.
 */
#include "masterkey/source/appstate.h"

#include "shared/deskframe/state.h"
#include "shared/web/port.h"

namespace tessary::masterkey {

std::mutex& storeMu() {
  static std::mutex mu;
  return mu;
}

int port() { return web::port(kBasePort); }

std::string pageURL() { return deskframe::loopbackURL(port()); }

}  // namespace tessary::masterkey
