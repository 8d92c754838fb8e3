/*
 * Takes the program from its arguments to serving, in an order that matters. A companion service
 * command ends the run before a port is opened, and the port is settled before the data folder is
 * chosen and the routes are built. The router is then kept for the life of the process, so
 * requests run in-process use the same table as those from outside.
 */
#include "masterkey/source/startup.h"

#include <chrono>
#include <memory>
#include <thread>

#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/folders.h"
#include "masterkey/source/guard.h"
#include "masterkey/source/handover.h"
#include "masterkey/source/mobile.h"
#include "masterkey/source/process.h"
#include "masterkey/source/routes.h"
#include "shared/deskframe/serve.h"
#include "shared/deskframe/state.h"
#include "shared/platform/svcinstall.h"
#include "shared/store/seams.h"
#include "shared/web/server.h"
#include "shared/webguard/webguard.h"

namespace tessary::masterkey {
namespace {

// Null until run has built the routes, and so is what appMux gives before then.
std::shared_ptr<web::Router> gMux;

}  // namespace

const web::Router* appMux() { return gMux.get(); }

std::string mobileServiceCommand(const std::vector<std::string>& args) {
  // The words form the outer loop, so "remove-mobile-service /install-mobile-service" still gives
  // the install command. Arguments start at 1 to skip the program's own path.
  for (const char* word : {"install-mobile-service", "remove-mobile-service"}) {
    for (size_t i = 1; i < args.size(); ++i) {
      std::string_view a = args[i];
      while (a.starts_with('-') || a.starts_with('/')) a.remove_prefix(1);
      if (a == word) return word;
    }
  }
  return "";
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Before anything reads the application-data folders: the service uses its own profile.
  platform::serviceSetup(args);
  store::SetProduct("bitwell");
  std::string local = appDataDir();
  webguard::CrashLog(local + "/crash.log");
  if (std::string word = mobileServiceCommand(args); !word.empty()) return runMobileServiceCommand(args);

  web::ServerOptions opts;
  opts.readHeaderTimeout = std::chrono::seconds(10);
  opts.readTimeout = std::chrono::minutes(10);
  opts.writeTimeout = std::chrono::minutes(10);
  opts.idleTimeout = std::chrono::minutes(2);
  opts.maxHeaderBytes = 64 << 10;
  webguard::Timeouts(opts);
  auto start = deskframe::listenDesk(port(), opts, [](web::Server& s, const std::string& a) { return handOver(s, a); });
  // Without a listener there is nothing to serve; this counts as a normal end, with status 0.
  if (!start) return 0;

  // Set first because splitLegacy below is given localDir().
  setLocalDir(appDataDir());
  setDataDir(chooseDataDir());
  (void)splitLegacy(localDir());  // a failure is logged and shown in the data-folder answer
  gMux = buildRoutes();
  *start->chain = handlerChain(gMux->handler());
  // The desk program ends once its window stops beating; make run and the tests keep it running.
  if (!deskframe::envSet("WD_NO_IDLE_EXIT")) startWatchdog(watchdogTimes());
  // Runs on its own thread, so serving does not wait for the companion; the result is dropped.
  if (!deskframe::envSet("WDL_NO_MOBILE")) std::thread([] { (void)mobileEnsure(); }).detach();
  return deskframe::serveDesk(*start, kProgramName, kVersion, pageURL, openWindow, !deskframe::envSet("WD_NO_WINDOW"));
}

}  // namespace tessary::masterkey
