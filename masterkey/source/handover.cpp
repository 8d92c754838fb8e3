#include "masterkey/source/handover.h"

#include <chrono>

#include "masterkey/source/appstate.h"
#include "shared/deskframe/handover.h"
#include "shared/platform/window.h"
#include "shared/web/client.h"

namespace tessary::masterkey {
namespace {

// The quit request, then its GET form for copies that only know that one.
void askToQuit(const std::string& url) {
  deskframe::askToQuit(url + "api/quit");
  web::Client client;
  web::Client::Request again;
  again.url = url + "api/quit";
  again.timeout = std::chrono::seconds(3);
  (void)client.send(again);
}

}  // namespace

void openWindow(const std::string& url) { (void)platform::openAppWindow(url); }

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address) {
  std::string url = pageURL();
  if (deskframe::versionAt(url + "api/info") == kVersion) {
    openWindow(url);
    return std::nullopt;
  }
  askToQuit(url);
  if (auto id = deskframe::listenAgain(server, address)) return id;
  openWindow(url);  // whatever holds the port answers it
  return std::nullopt;
}

}  // namespace tessary::masterkey
