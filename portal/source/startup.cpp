/*
 * Starts the portal and keeps it running. The public port is the test for another copy: whoever
 * gets it runs, and a copy that finds it taken asks the running one for its version over the setup
 * port, then either leaves it in place or has it quit and takes the port. After that the setup
 * port is opened, a background thread begins its rounds, and both servers serve until the setup
 * page ends, which ends the process.
 */
#include "portal/source/startup.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "portal/source/appstate.h"
#include "portal/source/messages.h"
#include "portal/source/publicsite.h"
#include "portal/source/setup.h"
#include "shared/core/text.h"
#include "shared/deskframe/handover.h"
#include "shared/deskframe/serve.h"
#include "shared/json/json.h"
#include "shared/platform/window.h"
#include "shared/store/seams.h"
#include "shared/web/client.h"
#include "shared/web/server.h"

namespace tessary::portal {
namespace {

constexpr auto kLoopPause = std::chrono::seconds(300);

struct Running {
  std::string version;
  bool autostart = false;
};

Running askRunning() {
  web::Client client;
  web::Client::Request req;
  req.url = setupURL() + "setup/status";
  req.timeout = std::chrono::seconds(20);
  req.maxResponseBytes = 1 << 20;
  auto res = client.send(req);
  if (!res) return {};
  auto v = json::parse(res->body, {.firstValueOnly = true});
  if (!v || !v->isObject()) return {};
  const json::Value& version = (*v)["version"];
  return {version.isString() ? version.str() : "", (*v)["autostart"].asBool()};
}

// The answer isn't looked at: whether the older copy has gone shows in takeOver, by the port
// coming free.
void askToQuit() {
  web::Client client;
  web::Client::Request req;
  req.method = "POST";
  req.url = setupURL() + "setup/quit";
  req.body = "{}";
  req.headers.set("Content-Type", "application/json");
  req.headers.set("X-WCP", "1");
  req.timeout = std::chrono::seconds(5);
  (void)client.send(req);
}

void openSetup() { (void)platform::openBrowser(setupURL()); }

// The public port is taken: keep the running copy, or take over from an older one. The listener
// when this copy took the port.
std::optional<web::Server::ListenerId> takeOver(web::Server& server, const std::string& address) {
  Running old = askRunning();
  // An empty version means no usable answer came, so nothing is known of what holds the port and
  // it is left alone. A copy of the same or a newer version stays: with 1.31 here, 1.30 can give
  // way but 1.31 doesn't. Where the service is installed, a copy not running as the service
  // doesn't take over either.
  if (old.version.empty() || text::compareVersions(old.version, kVersion) >= 0 ||
      (platform::serviceInstalled(kName) && !runningAsService())) {
    openSetup();
    return std::nullopt;
  }
  logLine("version " + old.version + " is running - taking over from it");
  askToQuit();
  if (auto id = deskframe::listenAgain(server, address)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The older copy's automatic start is carried over when it was on; when it was off, nothing is
    // changed.
    if (old.autostart) (void)setAutostart(true);
    return id;
  }
  openSetup();
  return std::nullopt;
}

}  // namespace

bool quietWord(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-quiet" || args[i] == "/quiet") return true;
  }
  return false;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  serviceSetup(args);
  store::SetProduct("portal");
  if (!runningAsService()) std::thread([] { platform::takeOverOldAutostart(runSpec()); }).detach();
  if (platform::serviceCommand(args, serviceSpec(), appDataBase())) return 0;
  platform::startService(kName);
  bool quiet = runningAsService() || quietWord(args);
  openLog();

  web::ServerOptions opts;
  opts.readHeaderTimeout = std::chrono::seconds(15);
  opts.readTimeout = std::chrono::seconds(120);
  opts.writeTimeout = std::chrono::seconds(120);
  opts.idleTimeout = std::chrono::seconds(120);
  opts.maxHeaderBytes = 65536;
  web::Server pub(publicHandler(), opts);
  std::string pubAddress = "127.0.0.1:" + std::to_string(publicPort());
  std::optional<web::Server::ListenerId> pubID;
  if (auto id = pub.listen(pubAddress)) {
    pubID = *id;
  } else if (!(pubID = takeOver(pub, pubAddress))) {
    return 0;
  }

  // _exit skips destructors and exit handlers, which could otherwise run while detached threads
  // still use the objects.
  web::Server setup(setupHandler([] { ::_exit(0); }));
  auto setupID = setup.listen("127.0.0.1:" + std::to_string(setupPort()));
  if (!setupID) {
    logLine("the setup page can't be opened: " + setupID.error().message());
    return 1;
  }

  // The first round comes at once, each later one 300 seconds after the work of the last is done.
  std::thread([] {
    while (true) {
      funnelCheck();
      sweepUploads(dataDir());
      std::this_thread::sleep_for(kLoopPause);
    }
  }).detach();
  // A failure here is only logged, so that the setup page can still be used; the same failure
  // there ends the program.
  if (auto st = pub.serve(*pubID); !st) {
    logLine("the public server stopped: " + st.error().message());
  }
  std::thread([&pub, id = *pubID] {
    if (auto st = pub.wait(id); !st) logLine("the public server stopped: " + st.error().message());
  }).detach();
  if (!quiet) deskframe::afterPause(std::chrono::milliseconds(400), openSetup);
  if (auto st = setup.serve(*setupID); !st) {
    logLine("the setup page stopped: " + st.error().message());
    return 1;
  }
  std::printf("%s %s: customers' app on http://127.0.0.1:%d/, setup page on %s\n", kName, kVersion,
              publicPort(), setupURL().c_str());
  // _exit doesn't write out stdio buffers, so the line could be lost when stdout isn't a terminal.
  std::fflush(stdout);
  auto ended = setup.wait(*setupID);
  logLine("the setup page stopped" + (ended ? std::string() : ": " + ended.error().message()));
  ::_exit(1);
}

}  // namespace tessary::portal
