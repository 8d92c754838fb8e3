// TessarySetup: the set-up page on 127.0.0.1:47399 (the default), or -version.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "shared/cmd/tessarysetup/backup.h"
#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/os_linux.h"
#include "shared/cmd/tessarysetup/updater.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/web/server.h"

using namespace tessary;

int main(int argc, char** argv) {
#ifdef TESSARY_SETUP_TEST_KEY
  // The test-only build: releases signed with the tests' own key.
  setup::setPublisherKeyForTest(TESSARY_SETUP_TEST_KEY);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  auto flags = setup::parseFlags(args);
  if (!flags) {
    std::fprintf(stderr, "%s", flags.error().message().c_str());
    return 2;
  }
  if (flags->version) {
    std::printf("%s\n", setup::kVersion);
    return 0;
  }
  if (flags->backup) {
    if (auto st = setup::runBackup(flags->keep); !st) {
      std::string line = "backup failed: " + st.error().message();
      std::fprintf(stderr, "%s\n", line.c_str());
      setup::logLine(line);
      return 1;
    }
    return 0;
  }
  if (flags->updater) setup::runUpdater();
  if (!flags->nowindow && setup::handOff(args, argv[0])) return 0;
  if (!setup::elevated()) {
    if (auto st = setup::relaunchElevated(); st) return 0;
    // Without administrator rights the operations that need them report their own errors.
  }

  // A route may run for minutes (installing, setting PostgreSQL up), so no request time-outs.
  web::ServerOptions opts;
  opts.readTimeout = std::chrono::hours(24 * 365);
  opts.writeTimeout = std::chrono::hours(24 * 365);
  opts.readHeaderTimeout = std::chrono::hours(24 * 365);
  opts.idleTimeout = std::chrono::hours(24 * 365);
  web::Server server(setup::pageHandler([] {
    setup::finishRemoveSelf();
    ::_exit(0);
  }), opts);
  auto id = setup::takePort(server);
  if (!id) {
    setup::openWindow(setup::pageURL());
    return 0;
  }
  if (!flags->nowindow) {
    std::string url = setup::pageURL() + (flags->uninstall ? "?uninstall=1" : "");
    std::thread([url] { setup::openWindow(url); }).detach();
  }
  if (auto st = server.serve(*id); !st) {
    std::fprintf(stderr, "the page can't be served: %s\n", st.error().message().c_str());
    return 1;
  }
  std::printf("TessarySetup %s on %s\n", setup::kVersion, setup::pageURL().c_str());
  std::fflush(stdout);
  auto ended = server.wait(*id);
  return ended ? 0 : 1;
}
