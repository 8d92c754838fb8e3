#include "field/source/passkeyhost.h"

#include <algorithm>

namespace tessary::field {

std::string rpID(const web::Request& r) {
  std::string h = r.host;
  if (!h.empty() && h.front() == '[') {
    // [v6]:port or [v6]
    auto close = h.find(']');
    h = close == std::string::npos ? h.substr(1) : h.substr(1, close - 1);
  } else if (auto colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
    h = h.substr(0, colon);
  }
  while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.erase(0, 1);
  while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.pop_back();
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  return h;
}

bool rpOK(const web::Request& r) {
  if (!r.tls) return false;
  std::string id = rpID(r);
  return !id.empty() && !web::IPAddr::parse(id) && id.find('.') != std::string::npos;
}

}  // namespace tessary::field
