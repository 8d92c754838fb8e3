#pragma once
// The outermost layer of every HTTP server of the suite: caps request bodies, sets the security
// headers and the type of static files, and turns a failing handler into a crash-log entry and a
// plain 500 answer, so one failing request never ends the program.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/server.h"

namespace tessary::webguard {

// The body limit every program passes to Wrap: 256 MiB.
inline constexpr int64_t kBodyLimit = 268435456;

// Puts the guard around h with the given request body limit in bytes.
web::Handler Wrap(web::Handler h, int64_t limit);

// Fills in the server limits still zero with the server's built-in values (header, whole request,
// write, idle keep-alive, header size). Limits already set stay.
void Timeouts(web::ServerOptions& opts);
void Timeouts(web::Server& srv);

// Sets the crash log file (mode 0600, appended) and sends the process's fatal-failure report
// (uncaught exception, fatal signal) there as well. Call once, first thing at start-up.
void CrashLog(const std::string& path);

// The Content-Type the guard gives a static file path ("" when its extension has no row).
std::string_view staticType(std::string_view path);

// The request came through a public tunnel: a non-empty Cf-Connecting-Ip, Cf-Ray or
// Tailscale-Funnel-Request header.
bool Proxied(const web::Request& r);

// Appends one dated entry to the crash log (standard error when there is none or it can't be opened).
void logCrash(std::string_view text);
// The entry for a request whose handler failed: the request, what failed, then the stack.
void logRequestFailure(const web::Request& r, std::string_view what, std::string_view stack);

}  // namespace tessary::webguard
