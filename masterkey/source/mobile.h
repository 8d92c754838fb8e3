#pragma once
// The mobile companion that serves the shop's phones and iPads: whether it runs, the choice of
// this computer to serve phones, and the Phones & iPads card's route. The companion program is
// built in when the build names one (TESSARY_MOBILE_EXE); without it the card and the service
// commands say it isn't included.

#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/web/baseports.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

inline constexpr const char* kMobileVersion = "1.61";
inline constexpr int kMobileBasePort = web::baseport::kKeyShopMobile;

// The companion program carried by this build; empty when none is.
std::string_view mobileExe();
// Set once, before main, by the program that carries a companion.
void setMobileExe(std::string_view bytes);
bool mobileAvailable();
// 47330 plus the program's port offset.
int mobilePort();
// The running companion's version; "?" when something answers without one; "" when nothing does.
std::string mobileRunning();
// "on", "off" or "" (undecided).
std::string mobileChoice();
// Settles an undecided choice by whether a companion answers now, and stores it.
bool mobileOff();
void handleMobile(web::ResponseWriter& w, web::Request& r);
// Writes bytes into dir as "TessaryBitwellMobile_1.61_<8 hex of its SHA-256>" (owner-only, the
// folder too), reusing a file there only when its content matches, and removes older copies.
// Fewer than 1024 bytes: the not-exist error.
Result<std::string> mobileExtractTo(std::string_view bytes, const std::string& dir);
// mobileExtractTo with this build's companion, into "mobile" of the local folder.
Result<std::string> mobileExtract();
// Starts the companion when this computer serves phones and it doesn't run yet; a short result.
std::string mobileEnsure();
void mobileStop();

// install-mobile-service / remove-mobile-service: prints what happened, gives the exit code.
int runMobileServiceCommand(const std::vector<std::string>& args);

}  // namespace tessary::masterkey
