#pragma once
// Web layer tests: the loopback client with answers in this layer's types, a server on a free port,
// and a handler held until released.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/web/headers.h"
#include "tests/support/conn.h"

namespace tessary::web::testing {

struct Answer {
  int status = 0;
  Headers headers;
  std::string body;
};

// The tests' one loopback client (tests/support/conn.h), its answers with this layer's Headers.
class Conn {
 public:
  explicit Conn(uint16_t port) : c_(port) {}
  bool ok() const { return c_.ok(); }
  bool send(std::string_view s) { return c_.send(s); }
  // Reads one answer; head: the request was HEAD (no body follows).
  std::optional<Answer> read(bool head = false, int timeoutMs = 10000) {
    return convert(c_.read(head, timeoutMs));
  }
  std::optional<Answer> roundTrip(std::string_view request, bool head = false) {
    return convert(c_.roundTrip(request, head));
  }
  // True when the server closed the connection (EOF or reset) within the time.
  bool closedByPeer(int timeoutMs = 3000) { return c_.closedByPeer(timeoutMs); }
  int fd() const { return c_.fd(); }

 private:
  static std::optional<Answer> convert(std::optional<tessary::testing::RawAnswer> raw) {
    if (!raw) return std::nullopt;
    Answer a{.status = raw->status, .body = std::move(raw->body)};
    for (const auto& [k, v] : raw->headers) a.headers.add(k, v);
    return a;
  }
  tessary::testing::Conn c_;
};

// GET-style request text with the given extra header lines (each ending in CR LF).
inline std::string request(std::string_view method, std::string_view target, std::string_view extra = {},
                           std::string_view body = {}) {
  std::string s = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  s += extra;
  if (!body.empty()) s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  s += "\r\n";
  s += body;
  return s;
}

}  // namespace tessary::web::testing

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "shared/web/server.h"

namespace tessary::web::testing {

// A server on a free loopback port, serving h, closed at the end of the scope.
struct LocalServer {
  explicit LocalServer(Handler h, ServerOptions opts = {}) : server(std::move(h), opts) {
    auto id = server.listen("127.0.0.1:0");
    if (id) {
      listener = *id;
      port = server.port(*id);
      (void)server.serve(*id);
    }
  }
  Server server;
  Server::ListenerId listener = 0;
  uint16_t port = 0;
};

// A handler that holds its thread until released, then answers "slow": for what other requests
// get meanwhile. It never holds longer than a minute, so a failing test still ends.
class HeldHandler {
 public:
  Handler handler() {
    return [this](ResponseWriter& w, Request&) {
      std::unique_lock lk(mu_);
      started_ = true;
      cv_.notify_all();
      cv_.wait_for(lk, std::chrono::minutes(1), [&] { return released_; });
      (void)w.write("slow");
    };
  }
  // True once a request reached it within limit.
  bool waitStarted(std::chrono::milliseconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return started_; });
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }
  // Ready to hold the next request.
  void reset() {
    std::lock_guard lk(mu_);
    started_ = released_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false, released_ = false;
};

}  // namespace tessary::web::testing
