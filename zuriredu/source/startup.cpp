/*
 * Brings the program up in a fixed order and then serves until the listener ends. The port is
 * taken first, with an empty handler chain, so a start that gets no listener ends before it
 * touches the data folder. Then the folders are set, the routes and the access steps are built,
 * and the chain is filled in through the pointer shared with the listener. The route table and the
 * permission step also stay in file-wide variables, so the program can run requests through them
 * itself.
 */
#include "zuriredu/source/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "shared/portaloffice/office.h"
#include "shared/deskframe/serve.h"
#include "shared/deskframe/state.h"
#include "shared/paylink/payservice.h"
#include "shared/platform/runvalue.h"
#include "shared/platform/svcinstall.h"
#include "shared/store/seams.h"
#include "shared/web/recorder.h"
#include "shared/web/server.h"
#include "shared/webguard/webguard.h"
#include "zuriredu/source/access/access.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/folders.h"
#include "zuriredu/source/guard.h"
#include "zuriredu/source/handover.h"
#include "zuriredu/source/housekeeping.h"
#include "zuriredu/source/moved.h"
#include "zuriredu/source/remote.h"
#include "zuriredu/source/routes.h"
#include "zuriredu/source/service.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

// Null until run() has built the routes, and so is what appMux() gives before then.
std::shared_ptr<web::Router> gMux;
// The permission step of the chain, for the requests the program runs through gMux itself.
std::function<bool(web::ResponseWriter&, web::Request&)> gPermits;

}  // namespace

bool backgroundWord(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view word = args[i];
    while (word.starts_with('-')) word.remove_prefix(1);
    if (word == "background") return true;
  }
  return false;
}

const web::Router* appMux() { return gMux.get(); }

bool appPermits(web::Request& r) {
  // Takes the answer the permission step writes when it refuses; here only its yes or no counts.
  // An empty gPermits is tested first, as calling it would throw.
  web::Recorder dropped;
  return gPermits && gPermits(dropped, r);
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Before anything reads the application-data folders: the service uses its own profile.
  serviceSetup(args);
  if (platform::serviceCommand(args, serviceSpec(), appDataBase())) return 0;
  platform::startService(kServiceName);
  store::SetProduct("zuriredu");
  installMovedHook();
  webguard::CrashLog(appDataDir() + "/crash.log");
  bool background = runningAsService() || backgroundWord(args);

  // The chain is built once the data folder is chosen; nothing is served before that.
  web::ServerOptions opts;
  opts.readHeaderTimeout = std::chrono::seconds(10);
  webguard::Timeouts(opts);
  auto start = deskframe::listenDesk(port(), opts, [background](web::Server& s, const std::string& a) {
    return handOver(s, a, background);
  });
  // Without a listener there is nothing to serve, and the program ends with status 0, not as a
  // failure.
  if (!start) return 0;
  auto chain = start->chain;

  // Has to come before loadSettings() below, which reads the settings file from this folder.
  setLocalDir(appDataDir());
  setDataDir(chooseDataDir());
  gMux = buildRoutes();
  auto acc = access::makeAccess(
      {.dataDir = [] { return dataDir(); }, .localDir = localDir(), .storeMu = &storeMu()});
  access::addAccessRoutes(*gMux, acc);
  gPermits = access::permissionStep(acc);
  *chain = handlerChain(gMux->handler(), {gPermits, access::changeLogStep(acc)});
  // Copies the shared pointer, not the chain, so each remote request runs whatever chain the
  // pointer holds at that moment.
  auto served = [chain](web::ResponseWriter& w, web::Request& r) { (*chain)(w, r); };
  bool remote = loadSettings().remote;
  // A failure here is only reported: the program goes on serving this computer.
  if (auto st = setRemote(remote, served); !st) {
    std::fprintf(stderr, "TessaryZuriredu: remote access: %s\n", st.error().message().c_str());
  }
  if (!runningAsService()) {
    platform::refreshAutostart(runSpec());
    // Detached, so the start doesn't wait for it.
    std::thread([] { platform::takeOverOldAutostart(runSpec()); }).detach();
  }
  startRemoteUpkeep();
  startIdleWatch();
  paylink::stStartPolling(dataDir());
  portaloffice::portalNotifyLoop([] { return dataDir(); }, "zuriredu");
  // Serving lasts as long as the listener does; the program ends with it.
  return deskframe::serveDesk(*start, "TessaryZuriredu", kVersion, pageURL, openWindow,
                              !deskframe::envSet("WD_NO_WINDOW") && !background);
}

}  // namespace tessary::zuriredu
