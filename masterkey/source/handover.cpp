#include "masterkey/source/handover.h"

#include <chrono>
#include <thread>

#include "masterkey/source/appstate.h"
#include "shared/json/json.h"
#include "shared/platform/window.h"
#include "shared/web/client.h"

namespace tessary::masterkey {
namespace {

constexpr auto kAskTimeout = std::chrono::seconds(3);
constexpr int kListenTries = 40;
constexpr auto kListenPause = std::chrono::milliseconds(250);

void askToQuit(const std::string& url) {
  web::Client client;
  web::Client::Request quit;
  quit.method = "POST";
  quit.url = url + "api/quit";
  quit.headers.set("X-WDL", "1");
  quit.timeout = kAskTimeout;
  (void)client.send(quit);
  web::Client::Request again;
  again.url = url + "api/quit";
  again.timeout = kAskTimeout;
  (void)client.send(again);
}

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

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address) {
  std::string url = pageURL();
  if (runningVersion(url) == kVersion) {
    openWindow(url);
    return std::nullopt;
  }
  askToQuit(url);
  for (int i = 0; i < kListenTries; ++i) {
    std::this_thread::sleep_for(kListenPause);
    if (auto id = server.listen(address)) return *id;
  }
  openWindow(url);  // whatever holds the port answers it
  return std::nullopt;
}

}  // namespace tessary::masterkey
