/*
 * Copies a parsed head into a Request, checking it on the way. The target is sorted into one of
 * three forms (a path, an absolute URL, or "*" for OPTIONS), which decides where the host comes
 * from, and the path is then split and decoded. After a refusal r is left partly filled and should
 * not be dispatched.
 */
#include "shared/web/request_head.h"

namespace tessary::web {

const char* requestFromHead(const HeadParser& parser, Request& r) {
  auto& m = parser.get();
  r.method = std::string(m.method_string());
  r.target = std::string(m.target());
  r.version = m.version() >= 11 ? 11 : 10;
  size_t fields = 0, hosts = 0;
  for (const auto& f : m) {
    ++fields;
    hosts += equalFold(f.name_string(), "Host") ? 1 : 0;
  }
  r.headers.reserve(fields);  // one allocation, not one per doubling
  for (const auto& f : m) r.headers.add(f.name_string(), f.value());
  // Two Host headers could name two different sites; which one a proxy in front used is unknown.
  if (hosts > 1) return "400 Bad Request: too many Host headers";
  std::string_view t = r.target;
  std::string_view pathPart;
  if (t.starts_with('/')) {
    pathPart = t;
    r.host = r.headers.get("Host");
  } else if (t.starts_with("http://") || t.starts_with("https://")) {
    t.remove_prefix(t.find("//") + 2);
    size_t slash = t.find('/');
    r.host = std::string(t.substr(0, slash));
    pathPart = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
  } else if (t == "*" && r.method == "OPTIONS") {
    pathPart = "*";
    r.host = r.headers.get("Host");
  } else {
    return "400 Bad Request";
  }
  // The query is cut off before decoding, so an escaped "%3F" stays in the path instead of
  // starting a query.
  size_t q = pathPart.find('?');
  auto decoded = unescape(pathPart.substr(0, q), false);
  if (!decoded) return "400 Bad Request";
  r.path = std::move(*decoded);
  if (q != std::string_view::npos) r.rawQuery = std::string(pathPart.substr(q + 1));
  if (r.version >= 11 && !r.headers.has("Host")) return "400 Bad Request: missing required Host header";
  if (parser.is_done())
    r.contentLength = 0;
  else if (parser.chunked())
    r.contentLength = -1;
  else
    r.contentLength = static_cast<int64_t>(parser.content_length().value_or(0));
  return nullptr;
}

}  // namespace tessary::web
