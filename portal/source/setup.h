#pragma once
// The local setup page on the setup port (this computer only), and the public address: what
// Tailscale Funnel (or the shop's own tunnel) publishes, kept in memory and in public.json.

#include <optional>
#include <string>
#include <vector>

#include "shared/core/clock.h"
#include "shared/web/response.h"

namespace tessary::portal {

// Asks Tailscale for its funnels, updates the address state and the other-funnel list, and
// publishes the address in public.json when it changed or the file is over an hour old.
void funnelCheck();
struct FunnelAnswer {
  std::string msg;
  std::string link;
};
FunnelAnswer funnelOn();
// The local settings' publicUrl, trimmed, with a closing "/"; "" when unset.
std::string customURL();

// Writes public.json when its url differs from url or its at is more than an hour old.
void publishAddress(const std::string& dataDir, const std::string& url);

// The setup server's handler: the this-PC guard around the page and its routes. quit is run (on a
// thread of its own, 300 ms after the answer) by /setup/quit.
web::Handler setupHandler(std::function<void()> quit);

}  // namespace tessary::portal
