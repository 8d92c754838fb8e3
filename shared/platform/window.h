#pragma once
// Opening the programs' pages for the user. On Windows the suite opens its own app window
// (the browser in app mode) or the default browser; here Chromium's --app mode or xdg-open
// take those parts. With WD_NO_WINDOW set (always in tests) nothing is opened.

#include <string>

#include "shared/core/error.h"

namespace tessary::platform {

// Opens url in an app window: `chromium --app=URL` when chromium is on PATH, else xdg-open.
Status openAppWindow(const std::string& url);

// Opens url in the user's default browser (xdg-open).
Status openBrowser(const std::string& url);

}  // namespace tessary::platform
