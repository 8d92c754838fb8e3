/*
 * Lets a newly started program replace a running one of another version on the same port, or else
 * show the running one's admin page. handOver asks the other process to quit, which handleQuit
 * serves there, and then listens on the address itself.
 */
#include "field/source/handover.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/requestguard.h"
#include "shared/deskframe/handover.h"
#include "shared/json/json.h"
#include "shared/platform/svcinstall.h"
#include "shared/platform/window.h"

namespace tessary::field {
namespace {

std::string base() { return "http://127.0.0.1:" + std::to_string(port()); }

}  // namespace

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background) {
  std::string version = deskframe::versionAt(base() + "/api/info", deskframe::VersionName::anyCase);
  // With the service installed, only a process running as the service takes over.
  bool takeOver = !version.empty() && version != kVersion &&
                  (!platform::serviceInstalled(kServiceName) || runningAsService());
  if (takeOver) {
    deskframe::askToQuit(base() + "/admin/api/quit", "{}");
    if (auto id = deskframe::listenAgain(server, address)) return id;
  }
  if (!background) (void)platform::openBrowser(adminURL());
  return std::nullopt;
}

void handleQuit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value ok = json::Value::newObject();
  ok.set("ok", true);
  jsonOut(w, 200, ok);
  // The exit waits 300 ms on its own thread so this handler can return and its answer go out
  // first.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(0);
  }).detach();
}

}  // namespace tessary::field
