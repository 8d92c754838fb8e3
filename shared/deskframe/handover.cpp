/*
 * Talks over HTTP to the copy of a program that holds the port, then tries to take the port over.
 * versionAt and askToQuit each send one request with a client of their own and the same time
 * limit. A failed request shows as "" from the first and not at all from the second, so only
 * listenAgain tells whether the port came free.
 */
#include "shared/deskframe/handover.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "shared/json/json.h"
#include "shared/web/client.h"

namespace tessary::deskframe {
namespace {

constexpr auto kAskTimeout = std::chrono::seconds(3);

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so each char is made unsigned
    // first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string versionAt(const std::string& infoURL, VersionName name) {
  web::Client client;
  web::Client::Request req;
  req.url = infoURL;
  req.timeout = kAskTimeout;
  req.maxResponseBytes = 1 << 20;
  auto res = client.send(req);
  if (!res) return "";
  auto v = json::parse(res->body, {.firstValueOnly = true});
  if (!v || !v->isObject()) return "";
  if (name == VersionName::exact) {
    const json::Value& version = (*v)["version"];
    return version.isString() ? version.str() : "";
  }
  for (const auto& [key, value] : v->object()) {
    // The first match decides: {"VERSION":2,"version":"2.2"} gives "", and the later member isn't
    // tried.
    if (sameLetters(key, "version")) return value.isString() ? value.str() : "";
  }
  return "";
}

void askToQuit(const std::string& quitURL, std::string_view body) {
  web::Client client;
  web::Client::Request req;
  req.method = "POST";
  req.url = quitURL;
  if (!body.empty()) req.body = std::string(body);
  req.headers.set("X-WDL", "1");
  req.timeout = kAskTimeout;
  (void)client.send(req);
}

std::optional<web::Server::ListenerId> listenAgain(web::Server& server, const std::string& address,
                                                   int tries, std::chrono::milliseconds pause) {
  // With the defaults the sleeps add up to 10 seconds (40 times 250 ms) before it gives up.
  for (int i = 0; i < tries; ++i) {
    std::this_thread::sleep_for(pause);
    if (auto id = server.listen(address)) return *id;
  }
  return std::nullopt;
}

}  // namespace tessary::deskframe
