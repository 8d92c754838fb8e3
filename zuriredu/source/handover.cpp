/*
 * Settles which copy serves the port by comparing the version answering at the page's address with
 * this one.
 */
#include "zuriredu/source/handover.h"

#include "shared/deskframe/handover.h"
#include "shared/platform/svcinstall.h"
#include "shared/platform/window.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/service.h"

namespace tessary::zuriredu {

void openWindow(const std::string& url) { (void)platform::openAppWindow(url); }

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background) {
  std::string url = pageURL();
  std::string version = deskframe::versionAt(url + "api/info");
  // An installed service isn't asked to quit by a copy running outside it, even when the versions
  // differ.
  if (version == kVersion || (platform::serviceInstalled(kServiceName) && !runningAsService())) {
    if (!background) openWindow(url);
    return std::nullopt;
  }
  // The request has to come before listenAgain, because the port is still taken.
  deskframe::askToQuit(url + "api/quit");
  if (auto id = deskframe::listenAgain(server, address)) return id;
  openWindow(url);  // whatever holds the port, also in the background
  return std::nullopt;
}

}  // namespace tessary::zuriredu
