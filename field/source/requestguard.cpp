/*
 * Decides which requests reach the routes and under which headers. A request passes the web guard,
 * then the network, secure-gate and marker-header checks, and only then the gzip layer and the
 * routes. The setup page adds a stricter check through localOnly, around its own handlers. All of
 * these judge the sender by the connection's peer; relay headers can only narrow access or name a
 * client for counting.
 */
#include "field/source/requestguard.h"

#include "field/source/appstate.h"
#include "field/source/secure.h"
#include "shared/core/utf8.h"
#include "shared/web/gzip.h"
#include "shared/web/jsonio.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr const char* kForbidden = "forbidden";

bool inV4(const web::IPAddr& a, uint8_t b0, uint8_t b1, int bits) {
  if (!a.v4()) return false;
  uint32_t addr =
      (uint32_t(a.bytes[0]) << 24) | (uint32_t(a.bytes[1]) << 16) | (uint32_t(a.bytes[2]) << 8) | a.bytes[3];
  uint32_t net = (uint32_t(b0) << 24) | (uint32_t(b1) << 16);
  uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
  return (addr & mask) == (net & mask);
}

}  // namespace

std::optional<web::IPAddr> clientIP(const web::Request& r) { return r.peer; }

bool inCGNAT(const web::IPAddr& a) { return inV4(a, 100, 64, 10); }

bool shopNetwork(const web::IPAddr& a) {
  if (a.loopback() || inCGNAT(a)) return true;
  if (a.v4()) {
    return inV4(a, 10, 0, 8) || inV4(a, 172, 16, 12) || inV4(a, 192, 168, 16) || inV4(a, 169, 254, 16);
  }
  if ((a.bytes[0] & 0xfe) == 0xfc) return true;              // fc00::/7
  return a.bytes[0] == 0xfe && (a.bytes[1] & 0xc0) == 0x80;  // fe80::/10
}

bool relayed(const web::Request& r) {
  for (const char* name : {"X-BW-Client", "X-Forwarded-For", "Forwarded", "Via"}) {
    if (r.headers.has(name)) return true;
  }
  return false;
}

bool isLocalAdmin(const web::Request& r) {
  auto ip = clientIP(r);
  // A relay on this PC also connects from loopback, so the peer address alone doesn't show that
  // the browser is here.
  if (!ip || !ip->loopback() || relayed(r)) return false;
  std::string p = ":" + std::to_string(port());
  return r.host == "127.0.0.1" + p || r.host == "localhost" + p;
}

web::Handler localOnly(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (!isLocalAdmin(r)) return web::error(w, kLocalOnlyRefusal, 403);
    h(w, r);
  };
}

std::string rateIP(const web::Request& r) {
  auto ip = clientIP(r);
  if (!ip) return "";
  if (ip->loopback()) {
    std::string header = r.headers.get("X-BW-Client");
    std::string_view relayedFor = text::trimSpace(header);
    if (!relayedFor.empty() && relayedFor.size() < 64) return "bw:" + std::string(relayedFor);
  }
  return ip->str();
}

web::Handler guard(web::Handler next) {
  return [next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
    auto ip = clientIP(r);
    if (!ip || !shopNetwork(*ip) || webguard::Proxied(r)) return web::error(w, kForbidden, 403);
    // True ends the request here, without running next.
    if (secureGate(w, r)) return;
    if (r.method != "GET" && r.method != "HEAD" && r.headers.get("X-WDL") != "1") {
      return web::error(w, kForbidden, 403);
    }
    auto& h = w.header();
    h.set("X-Frame-Options", "DENY");
    h.set("X-Content-Type-Options", "nosniff");
    h.set("Referrer-Policy", "no-referrer");
    // The survey photo handler sets its own caching for what it serves.
    bool photoRead = r.path == "/api/survey/photo" && (r.method == "GET" || r.method == "HEAD");
    // The photo exception covers reads only; a POST to the same path still gets no-store.
    if ((r.path.starts_with("/api/") && !photoRead) || r.path.starts_with("/admin")) {
      h.set("Cache-Control", "no-store");
    }
    next(w, r);
  };
}

web::Handler front(web::Handler routes) {
  // The outermost wrapper runs first, so a refusal by guard never enters the gzip layer.
  return webguard::Wrap(guard(web::gzipJson()(std::move(routes))), webguard::kBodyLimit);
}

json::Value bodyObject(web::Request& r, int64_t cap) {
  // The cap has to be set before the body is read.
  r.limitBody(cap);
  auto body = r.readAll();
  if (!body) return json::Value::newObject();
  auto v = json::parse(*body);
  return v && v->isObject() ? *v : json::Value::newObject();
}

}  // namespace tessary::field
