#include "zuriredu/source/appstate.h"

#include "shared/deskframe/state.h"
#include "shared/web/port.h"

namespace tessary::zuriredu {

DataLock& storeMu() {
  static DataLock mu;
  return mu;
}

int port() { return web::port(kBasePort); }

std::string pageURL() { return deskframe::loopbackURL(port()); }

}  // namespace tessary::zuriredu
