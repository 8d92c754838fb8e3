#include "shared/platform/window.h"

#include <cstdlib>

#include "shared/platform/process.h"

namespace tessary::platform {

namespace {

bool windowsOff() {
  const char* v = std::getenv("WD_NO_WINDOW");
  return v != nullptr && v[0] != '\0';
}

// Only web addresses are opened: anything else handed to xdg-open could run a local file, and
// a value starting with "-" would be read as an option.
Status checkUrl(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return failMsg("not a web address: \"" + url + "\"");
  }
  return ok();
}

Status launch(std::vector<std::string> argv) {
  auto pid = start(argv);
  if (!pid) return fail(pid.error());
  return ok();
}

}  // namespace

Status openAppWindow(const std::string& url) {
  if (auto st = checkUrl(url); !st) return st;
  if (windowsOff()) return ok();
  if (auto chromium = findOnPath("chromium"); !chromium.empty()) {
    return launch({chromium.string(), "--app=" + url});
  }
  return launch({"xdg-open", url});
}

Status openBrowser(const std::string& url) {
  if (auto st = checkUrl(url); !st) return st;
  if (windowsOff()) return ok();
  return launch({"xdg-open", url});
}

}  // namespace tessary::platform
