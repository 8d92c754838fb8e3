#pragma once
// The secure listener on the main port plus one: the same front chain over HTTPS, with the office
// leaf or the Tailscale certificate chosen per handshake by the name the phone asks for, the
// Tailscale certificate fetched and refreshed in the background, and the plain-English reasons
// why the Tailscale address isn't available.

#include <chrono>
#include <string>

#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::field {

// The secure port: the main port plus one.
int securePort();

// Makes the office leaf, opens and serves the secure port with h, and starts the office leaf task
// (every 10 minutes) and the Tailscale task; returns at once.
void startTailscaleHTTPS(web::Handler h);

// One attempt to fetch and load the Tailscale certificate; true when one was loaded.
bool tsRefresh();
// The wait before the next attempt: 12 hours once any attempt has worked, else 10 minutes.
std::chrono::minutes tsRefreshWait(bool everLoaded);
void tsSetStatus(std::string text);
// The status sentence for a failed `status --json` that said this.
std::string tsWhyNot(std::string_view said);
std::string tsWhyNotFor(std::string_view said, bool connected, bool asService);
// This computer has an address in 100.64.0.0/10.
bool tsConnected();

// {"on", "url", "status"}: the Tailscale secure address once it is in use.
json::Value tsHTTPSInfo();

// The secure port is open.
bool tsListening();
// Why the secure port didn't open; "" when it did (or hasn't been tried).
std::string tsListenErr();
// A Tailscale certificate is loaded.
bool tsHaveCert();

}  // namespace tessary::field
