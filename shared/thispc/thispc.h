#pragma once
// Pages that set a program up answer only this computer: the Host must name this computer on the
// page's own port, changing requests must come from the page's own origin, and nothing relayed
// (by a tunnel or one of the suite's own relays) counts as this computer.

#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::thispc {

// "host:port" names this computer on exactly this port: 127.0.0.1, ::1 or localhost (any letter
// case, one trailing dot allowed), the port written exactly as its decimal form.
bool localAddr(std::string_view hostPort, int port);

// The request's Host passes localAddr for the port.
bool LocalHost(const web::Request& r, int port);

// No Origin header, or an Origin "http(s)://host:port" with an empty path or "/" whose host and
// port pass localAddr.
bool SameOrigin(const web::Request& r, int port);

// The request carries a header that only a relay adds (X-BW-Client, X-Forwarded-For, Forwarded, Via).
bool Relayed(const web::Request& r);

// Guards a whole page server: a foreign or relayed Host gets 403 "forbidden - open this page at
// http://127.0.0.1:<port>/"; a changing request from another origin gets 403 "forbidden".
web::Handler ThisPC(int port, web::Handler next);

}  // namespace tessary::thispc
