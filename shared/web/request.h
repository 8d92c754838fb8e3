#pragma once
// One HTTP request as a handler sees it: the request line, headers, cookies, the peer, TLS facts,
// values that middleware hands on, and the body as a reader with an optional size cap.

#include <any>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/web/headers.h"

namespace tessary::web {

// An IP address: 4 bytes for IPv4 (an IPv4-mapped IPv6 address is folded to this form), else 16.
struct IPAddr {
  std::array<uint8_t, 16> bytes{};
  uint8_t len = 0;

  static std::optional<IPAddr> parse(std::string_view text);
  bool v4() const { return len == 4; }
  bool loopback() const;
  std::string str() const;
  bool operator==(const IPAddr&) const = default;
};

// Where the body bytes come from: the connection, a string, nothing.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Reads up to n bytes; 0 at the end of the body.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

class Request {
 public:
  Request() = default;
  Request(Request&&) = default;
  Request& operator=(Request&&) = default;

  // A request made in the program itself (no socket): target is "/path?query".
  static Request make(std::string method, std::string_view target, std::string body = {});

  std::string method;
  std::string path;      // decoded
  std::string rawQuery;  // after "?", as sent
  std::string target;    // the request line's target, as sent
  std::string host;      // the Host header (or the authority of an absolute target)
  int version = 11;      // 10 or 11
  Headers headers;
  // -1 when unknown (chunked); 0 when there is no body.
  int64_t contentLength = 0;

  std::optional<IPAddr> peer;  // none for an in-process request
  uint16_t peerPort = 0;
  std::string remoteAddr;  // "ip:port" ("[ip]:port" for IPv6)
  bool tls = false;
  std::string serverName;  // the TLS SNI name, "" when none was sent
  uint16_t localPort = 0;  // the port the request came in on

  // The first value of the query parameter, decoded; "" when absent.
  std::string query(std::string_view name) const;
  std::optional<std::string> queryValue(std::string_view name) const;
  std::vector<std::string> queryValues(std::string_view name) const;

  // The value of the first cookie of that name.
  std::optional<std::string> cookie(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> cookies() const;

  // Body. read() fails with ErrTooBig once the body runs past the cap; the connection is then
  // closed after the answer.
  Result<size_t> read(char* buf, size_t n);
  // The whole (rest of the) body, within the cap.
  Result<std::string> readAll();
  bool hasBody() const { return contentLength != 0; }
  // Caps the body at limit bytes from here on (a request without a body is left alone by callers).
  void limitBody(int64_t limit);
  // Replaces the body by bytes already read, so a later step reads them again. Clears the cap.
  void replaceBody(std::string bytes);
  void setBodySource(std::shared_ptr<BodySource> src) { body_ = std::move(src); }
  // True once a read ran past the cap: the connection must not be reused.
  bool bodyTooBig() const { return tooBig_; }

  // Values that middleware passes on to later steps (the signed-in user, a session, ...).
  void setValue(const std::string& key, std::any value) { values_[key] = std::move(value); }
  template <class T>
  const T* value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  T* value(const std::string& key) {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }

 private:
  std::shared_ptr<BodySource> body_;
  int64_t limit_ = -1;
  int64_t consumed_ = 0;
  bool tooBig_ = false;
  bool overPending_ = false;
  std::map<std::string, std::any> values_;
};

// Percent-decoding; with plus = true, "+" stands for a blank (query strings). Fails on a bad escape.
std::optional<std::string> unescape(std::string_view s, bool plus);
// A URL-encoded form body, the first value of each name. strict: none when a name or value has a
// bad escape; else a bad name is skipped and a bad value reads as "".
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body, bool strict);
// Escapes a path for a Location header.
std::string escapePath(std::string_view path);

}  // namespace tessary::web
