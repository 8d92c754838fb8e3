#pragma once
// Remote access for phones, iPads and Macs: the same handler chain served a second time over
// TLS on port 47323 of every interface (with the office leaf or the Tailscale certificate, by
// the name the device asks for), the device set-up page on port 47324, /api/remote that turns
// it on and off from this computer, and the upkeep that renews both certificates.

#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

bool remoteOn();
// The request came over TLS, from another computer, or through a relay.
bool isRemote(const web::Request& r);
// The peer is this computer, the office network, a link-local address or the tailnet.
bool remoteClientOK(const web::Request& r);
// The Host header names this computer.
bool remoteHostOK(const web::Request& r);
bool isOwnIP(const web::IPAddr& ip);

// Turns remote access on or off; a given handler replaces the one served over TLS.
Status setRemote(bool on, std::optional<web::Handler> handler = std::nullopt);
// Starts the upkeep loop in a thread of its own.
void startRemoteUpkeep();
// One attempt to get and load the Tailscale certificate.
void tsRefreshOnce();

// The status object of /api/remote, encoded.
std::string remoteStatus(const web::Request& r);
void handleRemote(web::ResponseWriter& w, web::Request& r);
void handleSetupPage(web::ResponseWriter& w, web::Request& r);
void handleOfficeCAProfile(web::ResponseWriter& w, web::Request& r);

// "8-4-4-4-12" from the first 32 characters of t, padded with "0".
std::string uuidFrom(std::string t);

}  // namespace tessary::zuriredu
