/*
 * Turns the raw parts of a request into values a handler can use: addresses, decoded paths, query
 * and form pairs, cookies and a size-capped body. Query lookups and cookie lookups each share one
 * walker that splits the text and passes pairs to a callback, so first-match and list-all lookups
 * agree on what counts as a pair. Body bytes flow from a BodySource through Request::read, which
 * does the cap accounting, and readAll loops over it. A cap therefore has to be set before the
 * reads it should govern.
 */
#include "shared/core/text.h"
#include "shared/web/request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tessary::web {

namespace {

class StringSource : public BodySource {
 public:
  explicit StringSource(std::string s) : data_(std::move(s)) {}
  Result<size_t> read(char* buf, size_t n) override {
    // At the end of the data k is 0, which is how a BodySource reports the end of the body.
    size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Calls fn(name, value) for each decodable pair of a query string, in order.
template <class Fn>
void eachQuery(std::string_view q, Fn fn) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    // With no "&" left the rest becomes empty, which ends the loop; adding 1 to npos would wrap to
    // 0 and start over.
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (part.empty()) continue;
    size_t eq = part.find('=');
    // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or value:
    // "y=a+b%26" gives "a b&".
    auto name = unescape(part.substr(0, eq), true);
    auto val = unescape(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true);
    // A pair with a bad escape is dropped as if it had not been sent, and the walk goes on.
    if (!name || !val) continue;
    if (!fn(*name, *val)) return;
  }
}

}  // namespace

std::optional<IPAddr> IPAddr::parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // inet_pton does not take a zone for IPv6, so "fe80::1%eth0" is cut to "fe80::1". Two addresses
  // that differ only in their zone compare equal.
  if (size_t pct = text.find('%'); pct != std::string_view::npos) text = text.substr(0, pct);  // zone
  std::string s(text);
  IPAddr a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
    a.len = 4;
    return a;
  }
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) != 1) return std::nullopt;
  a.len = 16;
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a.bytes.data(), kMapped, 12) == 0) {
    std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
    std::fill(a.bytes.begin() + 4, a.bytes.end(), 0);
    a.len = 4;
  }
  return a;
}

bool IPAddr::loopback() const {
  if (len == 4) return bytes[0] == 127;
  if (len != 16) return false;
  for (int i = 0; i < 15; ++i)
    if (bytes[i] != 0) return false;
  return bytes[15] == 1;
}

// An address that was never filled in has len 0 and gives an empty text.
std::string IPAddr::str() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (len == 4)
    inet_ntop(AF_INET, bytes.data(), buf, sizeof buf);
  else if (len == 16)
    inet_ntop(AF_INET6, bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body, bool strict) {
  std::map<std::string, std::string> form;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto name = unescape(pair.substr(0, eq), true);
    auto value = eq == std::string_view::npos ? std::optional<std::string>("") : unescape(pair.substr(eq + 1), true);
    if (strict && (!name || !value)) return std::nullopt;
    if (!name) continue;
    // emplace leaves an existing entry alone, so "a=1&a=2" keeps "1".
    form.emplace(*name, value ? *value : std::string());
  }
  return form;
}

std::optional<std::string> unescape(std::string_view s, bool plus) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: "%41" passes at i = 0 with size 3, while "%4"
      // has size 2 and is refused.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string escapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte would count as kept
    // without the second test; it becomes "%00".
    if (keep && c != 0) {
      out.push_back(static_cast<char>(c));
    } else {
      // "%" is not in the kept list, so the path must come in decoded: "/a b" becomes "/a%20b",
      // but "/a%20b" becomes "/a%2520b".
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Request Request::make(std::string method, std::string_view target, std::string body) {
  Request r;
  r.method = std::move(method);
  r.target = std::string(target);
  size_t q = target.find('?');
  std::string_view p = target.substr(0, q);
  // A path with a bad escape is kept as written instead of failing, because this call has no way
  // to report an error.
  r.path = unescape(p, false).value_or(std::string(p));
  if (q != std::string_view::npos) r.rawQuery = std::string(target.substr(q + 1));
  r.contentLength = static_cast<int64_t>(body.size());
  if (!body.empty()) r.body_ = std::make_shared<StringSource>(std::move(body));
  return r;
}

std::optional<std::string> Request::queryValue(std::string_view name) const {
  std::optional<std::string> out;
  eachQuery(rawQuery, [&](const std::string& k, const std::string& v) {
    if (k != name) return true;
    // Returning false ends the walk at the first match. eachCookie has the opposite rule: there,
    // true ends it.
    out = v;
    return false;
  });
  return out;
}

std::string Request::query(std::string_view name) const { return queryValue(name).value_or(""); }

std::vector<std::string> Request::queryValues(std::string_view name) const {
  std::vector<std::string> out;
  eachQuery(rawQuery, [&](const std::string& k, const std::string& v) {
    if (k == name) out.push_back(v);
    return true;
  });
  return out;
}

namespace {

// Calls each(name, value) for the cookies of the request's Cookie lines in order, until it
// answers true.
template <class Each>
void eachCookie(const Headers& headers, Each&& each) {
  for (const auto& [key, line] : headers.fields()) {
    if (!equalFold(key, "Cookie")) continue;
    std::string_view rest = line;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = text::trimBlanks(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      size_t eq = part.find('=');
      // Parts without "=" or with nothing before it are skipped. Only the first "=" splits, so
      // "a=b=c" is the cookie "a" with the value "b=c".
      if (part.empty() || eq == 0 || eq == std::string_view::npos) continue;
      std::string_view name = part.substr(0, eq), val = part.substr(eq + 1);
      if (val.size() >= 2 && val.front() == '"' && val.back() == '"') val = val.substr(1, val.size() - 2);
      if (each(name, val)) return;
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Request::cookies() const {
  std::vector<std::pair<std::string, std::string>> out;
  eachCookie(headers, [&](std::string_view name, std::string_view val) {
    out.emplace_back(std::string(name), std::string(val));
    return false;
  });
  return out;
}

// Looked for without listing them all: the session cookie is read on every signed-in request.
std::optional<std::string> Request::cookie(std::string_view name) const {
  std::optional<std::string> found;
  eachCookie(headers, [&](std::string_view k, std::string_view val) {
    if (k != name) return false;
    found = std::string(val);
    return true;
  });
  return found;
}

void Request::limitBody(int64_t limit) {
  // A negative limit_ means "no cap", so a negative argument becomes 0, the tightest cap, rather
  // than lifting it.
  limit_ = limit < 0 ? 0 : limit;
  consumed_ = 0;
  overPending_ = false;
}

void Request::replaceBody(std::string bytes) {
  contentLength = static_cast<int64_t>(bytes.size());
  body_ = std::make_shared<StringSource>(std::move(bytes));
  // The cap goes because these bytes were already read once. tooBig_ is kept, since it speaks of
  // the connection and not of the new bytes.
  limit_ = -1;
  consumed_ = 0;
  overPending_ = false;
}

Result<size_t> Request::read(char* buf, size_t n) {
  static const auto tooBig = [] { return fail(ErrTooBig, "http: request body too large"); };
  if (!body_ || n == 0) return 0;
  if (limit_ < 0) return body_->read(buf, n);
  if (overPending_ || (contentLength > limit_)) {
    // A declared length over the cap fails at once: nothing of a refused body is worth reading.
    tooBig_ = true;
    return tooBig();
  }
  int64_t left = limit_ - consumed_;
  // Ask for one byte more than the cap allows, to tell "exactly the cap" from "over it".
  size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), left + 1));
  auto got = body_->read(buf, want);
  if (!got) return got;
  size_t k = *got;
  // With a cap of 10 and an 11-byte body, a large read asks for 11, gets 11, hands out 10 and
  // notes the overrun, so the next call fails. If nothing is left to hand out it must fail now, as
  // returning 0 would look like a normal end.
  if (static_cast<int64_t>(k) > left) {
    overPending_ = true;
    k = static_cast<size_t>(left);
    if (k == 0) {
      tooBig_ = true;
      return tooBig();
    }
  }
  consumed_ += static_cast<int64_t>(k);
  return k;
}

Result<std::string> Request::readAll() {
  std::string out;
  // The declared length is only a hint: at most 64 MiB is reserved up front, and nothing for a
  // length over the cap, since the first read will fail. A longer body still fits because the
  // string grows.
  if (contentLength > 0 && (limit_ < 0 || contentLength <= limit_))
    out.reserve(static_cast<size_t>(std::min<int64_t>(contentLength, 64 << 20)));
  char buf[16384];
  for (;;) {
    auto n = read(buf, sizeof buf);
    // What was read before the failure is discarded, so callers never mistake a cut-off body for a
    // whole one.
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace tessary::web
