/*
 * Parses the command line and brings the program up in a fixed order, ending in the serving loop.
 * Service set-up comes first because it decides which folders are used; the settings then give the
 * port, and only the copy that gets the port starts the background loops and builds the routes.
 * The server is created around a shared handler that is filled in last, just before the secure
 * listener and the serving loop use it. A run that only prints help, carries out a service command
 * or finds another copy serving returns early.
 */
#include "field/source/startup.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/dmailout.h"
#include "field/source/folders.h"
#include "field/source/requestguard.h"
#include "field/source/handover.h"
#include "field/source/mailcfg.h"
#include "field/source/opsync.h"
#include "field/source/phonefiles.h"
#include "field/source/quotelinks.h"
#include "field/source/invremind.h"
#include "field/source/quoteauto.h"
#include "field/source/routes.h"
#include "field/source/service.h"
#include "field/source/signin.h"
#include "field/source/tailscale.h"
#include "shared/deskframe/serve.h"
#include "shared/platform/runvalue.h"
#include "shared/platform/svcinstall.h"
#include "shared/platform/window.h"
#include "shared/store/seams.h"
#include "shared/web/server.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

struct OptionText {
  const char* name;
  const char* help;
};

// Both the parser and the usage text read this table, so a new option is accepted and listed
// together. The service options are merely recognised by the parser; run() hands the raw arguments
// to the platform calls that act on them.
constexpr OptionText kOptions[] = {
    {"background", "start without opening the setup page"},
    {"install-service", "install this program as a Windows service on this computer, and start it"},
    {"remove-service", "stop and remove this program's Windows service"},
    {"service", "run as a Windows service (Windows starts it this way)"},
};

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-' || a == "--") break;  // options end at the first other word
    // One or two dashes go, so "-background" and "--background" are the same word. A third dash
    // would stay and make the option unknown.
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    if (a == "h" || a == "help") {
      o.help = true;
      return o;
    }
    bool known = false;
    for (const auto& opt : kOptions) known = known || a == opt.name;
    if (!known) {
      o.unknown = std::string(a);
      // Parsing stops here but keeps what came before: "-background --nope" gives background set
      // and unknown "nope".
      return o;
    }
    if (a == "background") o.background = true;
  }
  return o;
}

std::string usage() {
  std::string out = "Usage of TessaryRovarin:\n";
  for (const auto& opt : kOptions) out += std::string("  -") + opt.name + "\n    \t" + opt.help + "\n";
  return out;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // First of all: the service uses its own profile's application-data folders.
  setRunningAsService(platform::serviceSetup(args));
  store::SetProduct("field");
  std::string dir = appDir();
  webguard::CrashLog(dir + "/crash.log");

  Options opts = parseOptions(args);
  if (opts.help || !opts.unknown.empty()) {
    if (!opts.unknown.empty())
      std::fprintf(stderr, "flag provided but not defined: -%s\n", opts.unknown.c_str());
    std::fputs(usage().c_str(), stderr);
    // Asking for help is a success; an unknown option exits with 2.
    return opts.help ? 0 : 2;
  }
  // A handled service command ends the run before the settings are loaded or the port is claimed.
  if (platform::serviceCommand(args, serviceSpec(), appDataBase())) return 0;
  platform::startService(kServiceName);
  bool background = opts.background || runningAsService();

  loadConfig();
  {
    std::lock_guard lock(cfgMu());
    setPortFromSettings(static_cast<int>(cfg().port));
  }

  // The server needs a handler now, but the routes come much later. Both lambdas hold this shared
  // pointer and read through it at each request, so filling it once serves the plain and the
  // secure listener alike.
  auto chain = std::make_shared<web::Handler>();
  web::ServerOptions serverOpts;
  serverOpts.readHeaderTimeout = std::chrono::seconds(15);
  webguard::Timeouts(serverOpts);
  web::Server server([chain](web::ResponseWriter& w, web::Request& r) { (*chain)(w, r); }, serverOpts);
  std::string address = ":" + std::to_string(port());
  std::optional<web::Server::ListenerId> listener;
  // If the port can't be opened, handOver gets a chance to obtain it. An empty result means
  // another copy goes on serving, which counts as a normal exit.
  if (auto id = server.listen(address)) {
    listener = *id;
  } else if (!(listener = handOver(server, address, background))) {
    std::printf("TessaryRovarin: another copy serves port %d; its setup page is %s\n", port(),
                adminURL().c_str());
    std::fflush(stdout);
    return 0;
  }

  // A service is started by Windows, so the autostart entry is left alone then.
  if (!runningAsService()) {
    platform::refreshAutostart(runSpec());
    std::thread([] { platform::takeOverOldAutostart(runSpec()); }).detach();
  }
  // A PIN changed at the office a moment ago counts at the next sign-in.
  setBeforeSignIn(rvOpsSync);
  startOpsLoop();
  startMailServices();
  // The phones' secure address goes into the outbox status for the office programs.
  std::thread([] { zurireduMailLoop({.secureUrl = [] { return tsHTTPSInfo()["url"].str(); }}); }).detach();
  startQuotePublic();
  startQuoteAutoLoop();
  startInvRemindLoop();
  loadStatic(phoneAppFiles());
  auto routes = buildRoutes();
  *chain = front(routes->handler());
  startTailscaleHTTPS([chain](web::ResponseWriter& w, web::Request& r) { (*chain)(w, r); });
  if (!background)
    deskframe::afterPause(std::chrono::milliseconds(300), [] { (void)platform::openBrowser(adminURL()); });
  return deskframe::serveToEnd(server, *listener, "TessaryRovarin", "on port " + std::to_string(port()), [] {
    return std::string("TessaryRovarin ") + kVersion + " on port " + std::to_string(port()) +
           "; setup page " + adminURL();
  });
}

}  // namespace tessary::field
