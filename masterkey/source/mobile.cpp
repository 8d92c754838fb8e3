#include "masterkey/source/mobile.h"

#include <cstdio>
#include <thread>

#include "masterkey/source/settings.h"
#include "shared/web/client.h"
#include "shared/web/jsonio.h"
#include "shared/web/port.h"

namespace tessary::masterkey {
namespace {

constexpr size_t kMinExe = 1024;
constexpr auto kTimeout = std::chrono::seconds(2);

std::string base() { return "http://127.0.0.1:" + std::to_string(mobilePort()); }

const web::Client& mobileHTTP() {
  static const web::Client client;
  return client;
}

// A call under /admin/api/; an answer that can't be read gives null.
json::Value mobileAdmin(const std::string& path, const json::Value* body, size_t maxBytes = 1 << 20) {
  web::Client::Request req{.url = base() + path, .timeout = kTimeout, .maxResponseBytes = maxBytes};
  req.headers.set("X-WDL", "1");
  auto res = body ? mobileHTTP().postJson(req, *body) : mobileHTTP().getJson(req);
  return res ? res->body : json::Value();
}

json::Value state() {
  json::Value out = json::Value::newObject();
  std::string running = mobileRunning();
  out.set("on", !mobileOff());
  out.set("embedded", kMobileVersion);
  out.set("running", running);
  out.set("url", base() + "/admin/");
  out.set("available", mobileAvailable());
  if (!running.empty()) {
    json::Value st = mobileAdmin("/admin/api/status", nullptr);
    out.set("autostart", st["autostart"]);
    out.set("autostartSupported", st["autostartSupported"]);
  }
  return out;
}

}  // namespace

std::string_view mobileExe() { return {}; }

bool mobileAvailable() { return mobileExe().size() >= kMinExe; }

int mobilePort() { return web::port(kMobileBasePort); }

std::string mobileRunning() {
  web::Client::Request req{.url = base() + "/api/info", .timeout = kTimeout, .maxResponseBytes = 64 << 10};
  auto res = mobileHTTP().send(req);
  if (!res) return "";
  auto v = json::parse(res->body);
  if (!v || !(*v)["version"].isString() || (*v)["version"].str().empty()) return "?";
  return (*v)["version"].str();
}

std::string mobileChoice() {
  LocalSettings s = loadSettings();
  if (s.mobile == "on" || s.mobile == "off") return s.mobile;
  return s.mobileOff ? "off" : "";
}

bool mobileOff() {
  std::string choice = mobileChoice();
  if (choice.empty()) {
    choice = mobileRunning().empty() ? "off" : "on";
    LocalSettings s = loadSettings();
    s.mobile = choice;
    (void)saveSettings(s);
  }
  return choice == "off";
}

void handleMobile(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "POST") {
    std::string body;
    char buf[1024];
    auto n = r.read(buf, sizeof buf);
    if (n) body.assign(buf, *n);
    json::Value in = json::parse(body).value_or(json::Value());
    if (in["on"].isBool()) {
      bool on = in["on"].asBool();
      LocalSettings s = loadSettings();
      s.mobile = on ? "on" : "off";
      s.mobileOff = false;
      if (auto st = saveSettings(s); !st) return web::jsonError(w, 500, st.error().message());
      if (!on) {
        json::Value off = json::Value(json::Object{{"on", false}});
        json::Value none = json::Value::newObject();
        (void)mobileAdmin("/admin/api/autostart", &off);
        (void)mobileAdmin("/admin/api/quit", &none);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    if (in["autostart"].isBool() && !mobileRunning().empty()) {
      json::Value a = json::Value(json::Object{{"on", in["autostart"].asBool()}});
      (void)mobileAdmin("/admin/api/autostart", &a);
    }
  }
  web::writeJson(w, 200, state());
}

int runMobileServiceCommand(const std::vector<std::string>&) {
  std::printf("error: Bitwell Mobile isn't built into this copy: the companion program is not included\n");
  std::fflush(stdout);
  return 1;
}

}  // namespace tessary::masterkey
