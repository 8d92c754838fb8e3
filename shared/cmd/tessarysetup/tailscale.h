#pragma once
// Tailscale on this computer: whether it is here, its state, installing it through winget, and
// starting the sign-in whose login link goes to the page.

#include <chrono>
#include <functional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::setup {

struct TsState {
  bool here = false;
  bool running = false;
  std::string state;
  std::string name;
  std::string ip;
  std::string loginUrl;
  std::string error;
  json::Value toJSON() const;
};

bool tailscaleHere();
std::string tailscaleExe();
TsState tailscaleState();
// Installs Tailscale through winget on PATH; waits up to 20 checks for it to appear.
Status installTailscale();
// Starts "tailscale up" and gives the first login link it prints (empty when already connected).
Result<std::string> startTailscaleLogin();

// Pauses between the checks after winget (tests make them instant).
void setPauseForTests(std::function<void(std::chrono::milliseconds)> pause);
// Forgets the remembered login link (tests).
void forgetLoginForTests();

}  // namespace tessary::setup
