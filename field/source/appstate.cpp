/*
 * Holds the base port and service flag in plain globals without a lock, so set them before other
 * threads start reading.
 */
#include "field/source/appstate.h"

#include "shared/web/port.h"

namespace tessary::field {
namespace {

int gBase = kDefaultPort;
bool gAsService = false;

}  // namespace

int port() { return gBase + web::portOffset(); }

void setPortFromSettings(int configured) { gBase = configured > 0 ? configured : kDefaultPort; }

std::string adminURL() { return "http://127.0.0.1:" + std::to_string(port()) + "/admin/"; }

bool runningAsService() { return gAsService; }
void setRunningAsService(bool on) { gAsService = on; }

std::mutex& writeMu() {
  // Created on first use, so start-up order between files doesn't matter.
  static std::mutex mu;
  return mu;
}

}  // namespace tessary::field
