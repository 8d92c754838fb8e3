/*
 * Tries the loopback port first and lets that decide what the process becomes: the running
 * service, a second start that just opens the browser at the running copy, or a failure that names
 * the port. Requests pass the framing guard, the exception catcher and the ThisPC check before the
 * router picks a handler; the page's own routes pass localOnly() as well. Once the port is held,
 * run() starts the sync work, opens the page if set-up is incomplete, and serves until the end.
 */
#include "accountingsync/source/startup.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "accountingsync/source/config.h"
#include "accountingsync/source/forms.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/icon.h"
#include "accountingsync/source/oauth.h"
#include "accountingsync/source/page.h"
#include "accountingsync/source/pass.h"
#include "accountingsync/source/qbwc.h"
#include "accountingsync/source/shopdata.h"
#include "shared/deskframe/handover.h"
#include "shared/deskframe/serve.h"
#include "shared/platform/window.h"
#include "shared/thispc/thispc.h"
#include "shared/web/client.h"
#include "shared/web/response.h"
#include "shared/web/router.h"
#include "shared/web/server.h"

namespace tessary::acctsync {
namespace {

void handleQuit(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return;
  }
  (void)w.write(std::string(kName) + " stopped.");
  // The pause gives the answer time to reach the browser before _exit ends the process without
  // running destructors or exit handlers.
  deskframe::afterPause(std::chrono::milliseconds(300), [] { ::_exit(0); });
}

void openPage() { (void)platform::openBrowser(pageURL("/")); }

// Whether what holds the port is this program's other copy: its page answers under our name.
// Anything else (another program, or nothing that answers in time) is not.
bool otherCopyHolds() {
  web::Client client;
  web::Client::Request req;
  req.url = pageURL("/");
  req.timeout = std::chrono::seconds(3);
  req.maxResponseBytes = 1 << 20;
  auto res = client.send(req);
  return res && res->status == 200 && res->body.find("<title>" + std::string(kName)) != std::string::npos;
}

}  // namespace

web::Handler caught(web::Handler next) {
  return [next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
    try {
      next(w, r);
    } catch (const std::exception& e) {
      logf("request " + r.method + " " + r.path + " failed: " + e.what());
      web::error(w, "internal error", 500);
    } catch (...) {
      logf("request " + r.method + " " + r.path + " failed");
      web::error(w, "internal error", 500);
    }
  };
}

web::Handler routes() {
  // Built at the first call and kept until the process ends, so the router outlives the handlers
  // taken from it.
  static web::Router router = [] {
    web::Router rt;
    rt.handle("/favicon.ico", serveFavicon);
    rt.handle("/qbwc", handleQBWC);
    // Routes in this table get localOnly(); the two registered above do not. A new page or form
    // belongs here, or it goes without that check.
    const std::pair<const char*, web::Handler> page[] = {
        {"/", handlePage},
        {"/setup", handleSetup},
        {"/joindb", handleJoinDB},
        {"/provider", handleProvider},
        {"/deposit", handleDeposit},
        {"/sage50", handleSage50},
        {"/syncnow", handleSyncNow},
        {"/disconnect", handleDisconnect},
        {"/Tessary_Accounting_Sync.qwc", handleQWC},
        {"/autostart", handleAutostart},
        {"/quit", handleQuit},
        {"/oauth/start", handleOAuthStart},
        {"/oauth/callback", handleOAuthCallback},
    };
    for (const auto& [path, h] : page) rt.handle(path, localOnly(h));
    return rt;
  }();
  // No answer may be shown in another site's frame: a click laid over it would pass the Origin test.
  return web::refuseFraming(caught(thispc::ThisPC(port(), router.handler())));
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string first = args.size() > 1 ? args[1] : "";
  web::ServerOptions opts;
  opts.readTimeout = std::chrono::seconds(300);
  opts.writeTimeout = std::chrono::seconds(300);
  web::Server server(routes(), opts);
  std::string address = "127.0.0.1:" + std::to_string(port());
  auto id = server.listen(address);
  // The copy that started this one may not have let go of the port yet, so after a restart a
  // failed first try isn't final.
  if (!id && first == "-restarted") {
    if (auto again = deskframe::listenAgain(server, address, 20, std::chrono::milliseconds(500))) id = *again;
  }
  // Has to come before the error below: a port held by our own other copy is a normal second
  // start, which shows the page and ends with 0.
  if (!id && otherCopyHolds()) {
    openPage();
    return 0;
  }
  if (!id) {
    std::string why = "Port " + std::to_string(port()) + " is in use by another program, so " +
                      kName + " can't start - close that program, then start " + kName + " again.";
    logf(why + " (" + id.error().message() + ")");
    std::fprintf(stdout, "%s\n", why.c_str());
    std::fflush(stdout);
    return 1;
  }
  logf(std::string(kName) + " " + kVersion + " started");
  startDirectSync();
  Config c = loadConfig();
  // Providers other than qbd get a first pass three seconds after the start.
  if (!c.provider.empty() && c.provider != "qbd") {
    deskframe::afterPause(std::chrono::seconds(3), [] { passWake(false); });
  }
  // Set-up counts as incomplete without a data folder setting, a provider or, for qbd, a password
  // hash. "-setup" opens the page regardless.
  if (c.dataDir.empty() || c.provider.empty() || (c.provider == "qbd" && c.passHash.empty()) ||
      first == "-setup") {
    deskframe::afterPause(std::chrono::milliseconds(500), openPage);
  }
  return deskframe::serveToEnd(server, *id, kName, "on " + address, [&] {
    return std::string(kName) + " " + kVersion + ": " + pageURL("/");
  });
}

}  // namespace tessary::acctsync
