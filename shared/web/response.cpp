/*
 * Builds answers on top of any ResponseWriter: errors, redirects, cookies, dates and handlers that
 * wrap other handlers. Each helper that answers follows one order: set headers, then writeHeader,
 * then write, because a writer such as Recorder fixes the headers once the status is given.
 * Wrappers take a Handler by value and keep it in the returned lambda, so they can be nested
 * freely through chain.
 */
#include "shared/web/response.h"

#include <ctime>

#include "shared/core/text.h"
#include "shared/web/sealed.h"

namespace tessary::web {

Status ResponseWriter::writeFile(int fd, int64_t offset, size_t len) {
  // Each piece goes through the writer's own write(), so its rules on status and body hold for
  // file content too.
  return readChunks(fd, offset, len, [this](std::string_view piece) { return write(piece); });
}


Handler chain(Handler h, std::initializer_list<Middleware> outerFirst) {
  // Wrapping starts from the innermost, so chain(h, {a, b}) builds a(b(h)) and a sees the request
  // first.
  for (auto it = std::rbegin(outerFirst); it != std::rend(outerFirst); ++it) h = (*it)(std::move(h));
  return h;
}

const char* statusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Large";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Requested Range Not Satisfiable";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      // An unlisted status gives an empty text, never null, so callers can append it to a string.
      return "";
  }
}

// Informational answers, 204 and 304 end after their headers in HTTP; Recorder::write fails for
// these.
bool bodyAllowed(int status) { return !(status >= 100 && status < 200) && status != 204 && status != 304; }

void error(ResponseWriter& w, std::string_view text, int status) {
  Headers& h = w.header();
  // A length set earlier for the intended body would not match the error text.
  h.del("Content-Length");
  h.set("Content-Type", "text/plain; charset=utf-8");
  // Keeps browsers from guessing another type, such as HTML, for an error text that may echo
  // input.
  h.set("X-Content-Type-Options", "nosniff");
  w.writeHeader(status);
  std::string body(text);
  body.push_back('\n');
  (void)w.write(body);
}

void notFound(ResponseWriter& w, Request&) { error(w, "404 page not found", 404); }

Handler notFoundHandler() {
  return [](ResponseWriter& w, Request& r) { notFound(w, r); };
}

void redirect(ResponseWriter& w, Request& r, std::string_view url, int status) {
  Headers& h = w.header();
  h.set("Location", url);
  // Only GET and HEAD get the HTML type, and only GET gets the short link body, since an answer to
  // HEAD carries no body. Other methods get the Location header and the status alone.
  bool note = r.method == "GET" || r.method == "HEAD";
  if (note) h.set("Content-Type", "text/html; charset=utf-8");
  w.writeHeader(status);
  if (note && r.method == "GET") {
    // The url lands in an attribute, so quotes and angle brackets in it must not end the tag.
    // Location above gets it unescaped.
    std::string esc = text::escapeHtml(url);
    (void)w.write("<a href=\"" + esc + "\">" + statusText(status) + "</a>.\n\n");
  }
}

Handler refuseFraming(Handler h) {
  return [h = std::move(h)](ResponseWriter& w, Request& r) {
    // Set before h runs, so they are in place when it sends the status; h can still replace them.
    // Browsers that know frame-ancestors use it in place of X-Frame-Options.
    w.header().set("X-Frame-Options", "DENY");
    w.header().set("Content-Security-Policy", "frame-ancestors 'none'");
    h(w, r);
  };
}

Handler redirectHandler(std::string url, int status) {
  return [url = std::move(url), status](ResponseWriter& w, Request& r) { redirect(w, r, url, status); };
}

Handler stripPrefix(std::string prefix, Handler h) {
  return [prefix = std::move(prefix), h = std::move(h)](ResponseWriter& w, Request& r) {
    if (!r.path.starts_with(prefix)) return notFound(w, r);
    // Only path changes, and it stays changed after h returns; target keeps the full form. With
    // the prefix "/static", h sees "/static/a.css" as "/a.css".
    r.path.erase(0, prefix.size());
    h(w, r);
  };
}

std::string httpDate(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // gmtime_r works in UTC, which the literal "GMT" in the format relies on; 0 gives "Thu, 01 Jan
  // 1970 00:00:00 GMT".
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

namespace {

// Keeps only bytes that may stand in a cookie attribute, so no value can add attributes or lines.
std::string cookieSafe(std::string_view v, bool value) {
  std::string out;
  for (char c : v) {
    auto b = static_cast<unsigned char>(c);
    // Control bytes and line breaks are dropped in both modes; a blank survives only in attributes
    // such as Path, not in names or values.
    if (b <= 0x20 && !(b == 0x20 && !value)) continue;
    if (b >= 0x7f || c == ';' || (value && (c == '"' || c == '\\'))) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string cookieText(const Cookie& c) {
  std::string s = cookieSafe(c.name, true) + "=" + cookieSafe(c.value, true);
  if (!c.path.empty()) s += "; Path=" + cookieSafe(c.path, false);
  if (!c.domain.empty()) s += "; Domain=" + cookieSafe(c.domain, false);
  if (c.expiresUnix) s += "; Expires=" + httpDate(*c.expiresUnix);
  // An unset maxAge writes nothing, leaving a session cookie unless Expires is set. Zero and
  // negative values both become "Max-Age=0", which tells the browser to delete the cookie.
  if (c.maxAge) s += *c.maxAge > 0 ? "; Max-Age=" + std::to_string(*c.maxAge) : std::string("; Max-Age=0");
  if (c.httpOnly) s += "; HttpOnly";
  if (c.secure) s += "; Secure";
  if (!c.sameSite.empty()) s += "; SameSite=" + c.sameSite;
  return s;
}

// Uses add rather than set, so several cookies in one answer each keep their own line.
void setCookie(ResponseWriter& w, const Cookie& c) { w.header().add("Set-Cookie", cookieText(c)); }

bool acceptsGzip(const Request& r) {
  for (const std::string& v : r.headers.values("Accept-Encoding"))
    if (v.find("gzip") != std::string::npos) return true;
  return false;
}

}  // namespace tessary::web
