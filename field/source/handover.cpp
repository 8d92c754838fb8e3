#include "field/source/handover.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/front.h"
#include "shared/json/json.h"
#include "shared/platform/svcinstall.h"
#include "shared/platform/window.h"
#include "shared/web/client.h"

namespace tessary::field {
namespace {

constexpr auto kAskTimeout = std::chrono::seconds(3);
constexpr int kListenTries = 40;
constexpr auto kListenPause = std::chrono::milliseconds(250);

std::string base() { return "http://127.0.0.1:" + std::to_string(port()); }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string runningVersion() {
  web::Client client;
  web::Client::Request req;
  req.url = base() + "/api/info";
  req.timeout = kAskTimeout;
  req.maxResponseBytes = 1 << 20;
  auto res = client.send(req);
  if (!res) return "";
  auto v = json::parse(res->body, {.firstValueOnly = true});
  if (!v || !v->isObject()) return "";
  for (const auto& [key, value] : v->object()) {
    if (sameLetters(key, "version")) return value.isString() ? value.str() : "";
  }
  return "";
}

void stopRunning() {
  web::Client client;
  web::Client::Request req;
  req.method = "POST";
  req.url = base() + "/admin/api/quit";
  req.body = "{}";
  req.headers.set("X-WDL", "1");
  req.timeout = kAskTimeout;
  (void)client.send(req);
}

std::optional<web::Server::ListenerId> handOver(web::Server& server, const std::string& address,
                                                bool background) {
  std::string version = runningVersion();
  bool takeOver = !version.empty() && version != kVersion &&
                  (!platform::serviceInstalled(kServiceName) || runningAsService());
  if (takeOver) {
    stopRunning();
    for (int i = 0; i < kListenTries; ++i) {
      std::this_thread::sleep_for(kListenPause);
      if (auto id = server.listen(address)) return *id;
    }
  }
  if (!background) (void)platform::openBrowser(adminURL());
  return std::nullopt;
}

void handleQuit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value ok = json::Value::newObject();
  ok.set("ok", true);
  jsonOut(w, 200, ok);
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(0);
  }).detach();
}

}  // namespace tessary::field
