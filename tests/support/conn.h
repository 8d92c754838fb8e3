/*
 * Connects a blocking socket and parses answers out of one receive buffer. A read takes its answer
 * from the front of buf_ and calls fill whenever the part being parsed is incomplete. Bytes past
 * that answer stay for the next read, so answers to several requests sent together come out one by
 * one, in order.
 */
#pragma once
// The tests' and benchmarks' one loopback HTTP/1.1 client: a connection, kept open between
// requests, that sends raw bytes and reads one answer at a time (Content-Length, chunked or up to
// the close), and tells whether the server closed the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::testing {

struct RawAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
  // The first value of a header, whatever its letter case; "" when absent.
  std::string header(std::string_view name) const {
    // The casts matter: std::tolower is undefined for negative char values.
    auto same = [](std::string_view a, std::string_view b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
             });
    };
    for (const auto& [k, v] : headers)
      if (same(k, name)) return v;
    return "";
  }
};

class Conn {
 public:
  explicit Conn(uint16_t port) {
    // Close-on-exec keeps the connection from staying open in a program the test starts.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      // The mark for no connection: ok() is false, and send and read give up at once.
      fd_ = -1;
    }
    int one = 1;
    // Small writes go out at once instead of waiting for earlier ones to be acknowledged.
    if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(std::string_view s) {
    if (fd_ < 0) return false;
    while (!s.empty()) {
      // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
      // connection into an error; SIGPIPE would end the test process.
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads one answer; head: the request was HEAD (no body follows). Nothing when the answer didn't
  // come whole within timeoutMs of each read.
  std::optional<RawAnswer> read(bool head = false, int timeoutMs = 10000) {
    if (fd_ < 0) return std::nullopt;
    RawAnswer a;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(timeoutMs)) return std::nullopt;
    // A view into buf_, so buf_ must not change until the status and headers are copied out.
    std::string_view hdr(buf_.data(), end);
    size_t eol = hdr.find("\r\n");
    std::string_view status = hdr.substr(0, eol);
    // "HTTP/1.1 200" is 12 characters, with the code in the three from index 9.
    if (status.size() < 12) return std::nullopt;
    a.status = std::atoi(std::string(status.substr(9, 3)).c_str());
    while (eol != std::string_view::npos) {
      hdr.remove_prefix(eol + 2);
      eol = hdr.find("\r\n");
      std::string_view line = hdr.substr(0, eol);
      size_t colon = line.find(':');
      // The jump goes to the loop condition, and eol already marks this line's end, so a line
      // without a colon is just skipped.
      if (colon == std::string_view::npos) continue;
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      a.headers.emplace_back(line.substr(0, colon), v);
    }
    buf_.erase(0, end + 4);
    // Decided before the lengths are looked at, since an answer to HEAD may carry a Content-Length
    // with no body behind it. A 1xx answer is returned by itself; the final one takes another
    // read.
    bool noBody = head || a.status == 204 || a.status == 304 || (a.status >= 100 && a.status < 200);
    if (noBody) return a;
    std::string length = a.header("Content-Length");
    std::string coding = a.header("Transfer-Encoding");
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!length.empty()) {
      size_t n = std::strtoul(length.c_str(), nullptr, 10);
      while (buf_.size() < n)
        if (!fill(timeoutMs)) return std::nullopt;
      a.body = buf_.substr(0, n);
      buf_.erase(0, n);
    } else if (coding.find("chunked") != std::string::npos) {
      for (;;) {
        size_t le;
        while ((le = buf_.find("\r\n")) == std::string::npos)
          if (!fill(timeoutMs)) return std::nullopt;
        // Parsing stops at the first character that is no hex digit, such as the CR or the ";" of
        // an extension.
        size_t n = std::strtoul(buf_.c_str(), nullptr, 16);
        // Size line, its CRLF, the data and its CRLF. For "1a" that is 2 + 2 + 26 + 2 = 32 bytes;
        // the last chunk, "0", needs 5. fill only appends, so le stays valid.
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

  std::optional<RawAnswer> roundTrip(std::string_view request, bool head = false, int timeoutMs = 10000) {
    if (!send(request)) return std::nullopt;
    return read(head, timeoutMs);
  }

  // True when the server closed the connection (EOF or reset) within the time.
  bool closedByPeer(int timeoutMs = 3000) {
    // Drops whatever still arrives, including answers not yet read, until the close shows. Each
    // round waits up to timeoutMs anew.
    for (;;) {
      buf_.clear();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      char tmp[4096];
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return true;
    }
  }

 private:
  // Adds what one recv delivers to buf_. False covers a timeout, an error and the peer's close
  // alike; poll also wakes for a close, and recv then gives 0.
  bool fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char tmp[262144];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  // Received but not yet consumed.
  std::string buf_;
};

}  // namespace tessary::testing
