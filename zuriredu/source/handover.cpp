#include "zuriredu/source/handover.h"

#include <chrono>
#include <thread>

#include "shared/json/json.h"
#include "shared/platform/svcinstall.h"
#include "shared/platform/window.h"
#include "shared/web/client.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/service.h"

namespace tessary::zuriredu {
namespace {

constexpr auto kAskTimeout = std::chrono::seconds(3);
constexpr int kListenTries = 40;
constexpr auto kListenPause = std::chrono::milliseconds(250);

}  // namespace

void openWindow(const std::string& url) { (void)platform::openAppWindow(url); }

std::string runningVersion(const std::string& url) {
  web::Client client;
  web::Client::Request req;
  req.url = url + "api/info";
  req.timeout = kAskTimeout;
  req.maxResponseBytes = 1 << 20;
  auto res = client.send(req);
  if (!res) return "";
  auto v = json::parse(res->body, {.firstValueOnly = true});
  if (!v || !v->isObject()) return "";
  const json::Value& version = (*v)["version"];
  return version.isString() ? version.str() : "";
}

void askToQuit(const std::string& url) {
  web::Client client;
  web::Client::Request req;
  req.method = "POST";
  req.url = url + "api/quit";
  req.headers.set("X-WDL", "1");
  req.timeout = kAskTimeout;
  (void)client.send(req);
}

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background) {
  std::string url = pageURL();
  std::string version = runningVersion(url);
  if (version == kVersion || (platform::serviceInstalled(kServiceName) && !runningAsService())) {
    if (!background) openWindow(url);
    return std::nullopt;
  }
  askToQuit(url);
  for (int i = 0; i < kListenTries; ++i) {
    std::this_thread::sleep_for(kListenPause);
    if (auto id = server.listen(address)) return *id;
  }
  openWindow(url);  // whatever holds the port, also in the background
  return std::nullopt;
}

}  // namespace tessary::zuriredu
