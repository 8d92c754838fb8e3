/*
 * Wraps a handler so that each request passes one guard. Wrap caps the body and sets the headers
 * first, then runs the handler; a failure is logged with its stack and answered through answer500.
 * staticType and Proxied judge a request by its path or headers, and Timeouts fills in server
 * limits.
 */
#include "shared/webguard/webguard.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "shared/web/mimetypes.h"
#include "shared/webguard/backtrace.h"

namespace tessary::webguard {

namespace {

// The extensions the guard types (the type itself comes from the web layer's table); nothing
// else gets a type from it.
constexpr std::string_view kTypedExtensions[] = {
    ".html", ".htm", ".js",  ".mjs",  ".css",  ".json",  ".webmanifest", ".svg", ".png", ".jpg",
    ".jpeg", ".gif", ".ico", ".webp", ".woff", ".woff2", ".wasm",        ".pdf", ".txt",
};

std::string typeName(const std::type_info* t) {
  if (!t) return "unknown failure";
  int status = 0;
  char* dem = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
  std::string out = status == 0 && dem ? dem : t->name();
  std::free(dem);
  return out;
}

// The handler may have set a length and type for its own body; both would be wrong for this text.
void answer500(web::ResponseWriter& w) {
  web::Headers& h = w.header();
  h.del("Content-Length");
  h.set("Content-Type", "text/plain; charset=utf-8");
  h.set("X-Content-Type-Options", "nosniff");
  w.writeHeader(500);  // ignored when the answer was begun: the text then ends the body begun
  (void)w.write("something went wrong - it's in the program's crash log\n");
}

}  // namespace

std::string_view staticType(std::string_view path) {
  std::string ext(web::extensionOf(path));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // The list is checked before the table, so an extension the table knows but the list lacks, such
  // as .gz in the tests, stays untyped.
  bool typed = std::ranges::find(kTypedExtensions, std::string_view(ext)) != std::end(kTypedExtensions);
  return typed ? web::typeForExtension(ext) : std::string_view{};
}

// An empty header counts as absent.
bool Proxied(const web::Request& r) {
  return !r.headers.get("Cf-Connecting-Ip").empty() || !r.headers.get("Cf-Ray").empty() ||
         !r.headers.get("Tailscale-Funnel-Request").empty();
}

web::Handler Wrap(web::Handler h, int64_t limit) {
  return [h = std::move(h), limit](web::ResponseWriter& w, web::Request& r) {
    try {
      if (r.hasBody()) r.limitBody(limit);
      // Set before the handler runs, so it can still override them and they are in place if it
      // begins its answer.
      web::Headers& hd = w.header();
      hd.set("X-Frame-Options", "SAMEORIGIN");
      hd.set("Content-Security-Policy", "frame-ancestors 'self'");
      hd.set("X-Content-Type-Options", "nosniff");
      hd.set("Referrer-Policy", "same-origin");
      // The match is case-sensitive: /api/list.json gets no type here, /API/list.json does.
      if (!r.path.starts_with("/api/"))
        if (auto t = staticType(r.path); !t.empty()) hd.set("Content-Type", t);
      h(w, r);
    } catch (const web::AbortHandler&) {
      throw;  // the handler gave up its answer on purpose: the server drops the connection
    } catch (const std::exception& e) {
      // Empty when the recorded throw was of another object; the stack of this catch is then
      // logged instead.
      std::string stack = throwStack(&e);
      logRequestFailure(r, e.what(), stack.empty() ? stackTrace() : stack);
      answer500(w);
    } catch (...) {
      // There is no object to match with a recorded throw here, so the type's name stands in for
      // the message and the stack is this catch's.
      logRequestFailure(r, typeName(abi::__cxa_current_exception_type()), stackTrace());
      answer500(w);
    }
  };
}

// Zero means unset, so a zero chosen on purpose is replaced too.
void Timeouts(web::ServerOptions& o) {
  if (o.readHeaderTimeout.count() == 0) o.readHeaderTimeout = web::kDefaultReadHeaderTimeout;
  if (o.readTimeout.count() == 0) o.readTimeout = web::kDefaultReadTimeout;
  if (o.writeTimeout.count() == 0) o.writeTimeout = web::kDefaultWriteTimeout;
  if (o.idleTimeout.count() == 0) o.idleTimeout = web::kDefaultIdleTimeout;
  if (o.maxHeaderBytes == 0) o.maxHeaderBytes = web::kDefaultMaxHeaderBytes;
}

void Timeouts(web::Server& srv) { Timeouts(srv.options()); }

}  // namespace tessary::webguard
