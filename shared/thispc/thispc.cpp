/*
 * Decides from a request's headers whether it was made on this computer, and wraps a handler so
 * that others get a 403. LocalHost and SameOrigin both end in localAddr, one with the Host and the
 * other with the authority cut out of the Origin. ThisPC puts the checks in order in front of the
 * wrapped handler.
 */
#include "shared/core/text.h"
#include "shared/thispc/thispc.h"

#include <string>

namespace tessary::thispc {
namespace {

}  // namespace

bool localAddr(std::string_view hostPort, int port) {
  std::string_view s = text::trimAscii(hostPort);
  std::string_view host, portText;
  if (s.starts_with('[')) {
    auto close = s.find(']');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    portText = s.substr(close + 2);
  } else {
    auto colon = s.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = s.substr(0, colon);
    portText = s.substr(colon + 1);
    // An unbracketed IPv6 address does not split into host and port.
    if (host.find(':') != std::string_view::npos) return false;
  }
  // Compared as text, not as a number, so a leading zero, a sign or an empty port fails.
  if (portText != std::to_string(port)) return false;
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string h(host);
  for (auto& c : h) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return h == "127.0.0.1" || h == "::1" || h == "localhost";
}

bool LocalHost(const web::Request& r, int port) { return localAddr(r.host, port); }

bool SameOrigin(const web::Request& r, int port) {
  if (!r.headers.has("Origin")) return true;
  std::string origin = r.headers.get("Origin");
  std::string_view o = origin;
  std::string_view rest;
  std::string lower(o.substr(0, 8));
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.starts_with("http://")) {
    rest = o.substr(7);
  } else if (lower.starts_with("https://")) {
    rest = o.substr(8);
  } else {
    return false;
  }
  auto slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes all of rest as the authority.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos && rest.substr(slash) != "/") return false;
  // No user info, query or fragment in an origin.
  if (authority.find_first_of("@?#") != std::string_view::npos) return false;
  return localAddr(authority, port);
}

bool Relayed(const web::Request& r) {
  for (auto name : {"X-BW-Client", "X-Forwarded-For", "Forwarded", "Via"}) {
    if (r.headers.has(name)) return true;
  }
  return false;
}

web::Handler ThisPC(int port, web::Handler next) {
  return [port, next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
    if (!LocalHost(r, port) || Relayed(r)) {
      web::error(w, "forbidden - open this page at http://127.0.0.1:" + std::to_string(port) + "/", 403);
      return;
    }
    // Reads skip the Origin check but not the Host and relay checks above, so the wrapped handler
    // must not change anything on GET or HEAD.
    if (r.method == "GET" || r.method == "HEAD") {
      next(w, r);
      return;
    }
    if (!SameOrigin(r, port)) {
      web::error(w, "forbidden", 403);
      return;
    }
    next(w, r);
  };
}

}  // namespace tessary::thispc
