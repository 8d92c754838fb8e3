#pragma once
// A small blocking HTTP/1.1 client for tests over loopback: sends raw bytes, reads one answer
// (Content-Length, chunked or until close) and tells whether the server closed the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shared/web/headers.h"

namespace tessary::web::testing {

struct Answer {
  int status = 0;
  Headers headers;
  std::string body;
};

class Conn {
 public:
  explicit Conn(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    int one = 1;
    if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  Conn(const Conn&) = delete;
  bool ok() const { return fd_ >= 0; }

  bool send(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads one answer; head: the request was HEAD (no body follows).
  std::optional<Answer> read(bool head = false, int timeoutMs = 10000) {
    Answer a;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(timeoutMs)) return std::nullopt;
    std::string_view hdr(buf_.data(), end);
    size_t eol = hdr.find("\r\n");
    std::string_view status = hdr.substr(0, eol);
    if (status.size() < 12) return std::nullopt;
    a.status = std::stoi(std::string(status.substr(9, 3)));
    while (eol != std::string_view::npos) {
      hdr.remove_prefix(eol + 2);
      eol = hdr.find("\r\n");
      std::string_view line = hdr.substr(0, eol);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      a.headers.add(line.substr(0, colon), v);
    }
    buf_.erase(0, end + 4);
    bool noBody = head || a.status == 204 || a.status == 304 || (a.status >= 100 && a.status < 200);
    if (noBody) return a;
    if (auto cl = a.headers.find("Content-Length")) {
      size_t n = std::stoul(*cl);
      while (buf_.size() < n)
        if (!fill(timeoutMs)) return std::nullopt;
      a.body = buf_.substr(0, n);
      buf_.erase(0, n);
    } else if (a.headers.hasToken("Transfer-Encoding", "chunked")) {
      for (;;) {
        size_t le;
        while ((le = buf_.find("\r\n")) == std::string::npos)
          if (!fill(timeoutMs)) return std::nullopt;
        size_t n = std::stoul(buf_.substr(0, le), nullptr, 16);
        while (buf_.size() < le + 2 + n + 2)
          if (!fill(timeoutMs)) return std::nullopt;
        a.body += buf_.substr(le + 2, n);
        buf_.erase(0, le + 2 + n + 2);
        if (n == 0) break;
      }
    } else {
      while (fill(timeoutMs)) {
      }
      a.body = buf_;
      buf_.clear();
    }
    return a;
  }

  std::optional<Answer> roundTrip(std::string_view request, bool head = false) {
    if (!send(request)) return std::nullopt;
    return read(head);
  }

  // True when the server closed the connection (EOF or reset) within the time.
  bool closedByPeer(int timeoutMs = 3000) {
    for (;;) {
      if (!buf_.empty()) buf_.clear();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      char tmp[4096];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return true;
    }
  }

  int fd() const { return fd_; }

 private:
  bool fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buf_;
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
