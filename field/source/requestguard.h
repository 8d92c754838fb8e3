#pragma once
// The HTTP front every listener of the field program serves: who may talk to the program at all
// (the shop's own networks, never through a public tunnel), the marker header on changing
// requests, the security and caching headers, compressed JSON answers, and the this-PC-only
// wrapper of the setup page.

#include <optional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The connection's peer (IPv4-mapped addresses folded to IPv4); none without one.
std::optional<web::IPAddr> clientIP(const web::Request& r);
// 100.64.0.0/10, the range Tailscale hands out.
bool inCGNAT(const web::IPAddr& a);
// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local or 100.64.0.0/10.
bool shopNetwork(const web::IPAddr& a);
// The request names a client it relays for (X-BW-Client, X-Forwarded-For, Forwarded or Via).
bool relayed(const web::Request& r);

// Loopback peer, not relayed, and a Host of exactly 127.0.0.1:<port> or localhost:<port>.
bool isLocalAdmin(const web::Request& r);
// The handler only for isLocalAdmin; others get 403 with the setup page's sentence.
web::Handler localOnly(web::Handler h);
inline constexpr const char* kLocalOnlyRefusal =
    "The setup page only opens on the PC running Tessary Rovarin.";

// The key the sign-in limits count under: "bw:" + X-BW-Client (1 to 63 characters after
// trimming) for a loopback peer, else the peer address; "" without one.
std::string rateIP(const web::Request& r);

// The request's JSON object body of at most cap bytes; a body that doesn't read or isn't an object
// is empty.
json::Value bodyObject(web::Request& r, int64_t cap);

// The program's JSON answers: Content-Type application/json, <, > and & as they are, a newline after.
inline constexpr web::JsonForm kJsonForm{};
inline constexpr web::JsonOut jsonOut{kJsonForm};
// The same for a document already encoded.
inline constexpr web::JsonOutText jsonOutText{kJsonForm};

// The request guard around next (no web guard, no gzip).
web::Handler guard(web::Handler next);

// The whole chain: web guard (256 MiB bodies) -> guard -> gzip of JSON answers -> routes.
web::Handler front(web::Handler routes);

}  // namespace tessary::field
