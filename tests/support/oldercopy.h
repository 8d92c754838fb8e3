#pragma once
// A stand-in for an older copy of a program holding its port: it answers every request with its
// version, and once asked to quit (the quit path with X-WDL set to 1) answers {"ok":true} and lets
// go of the port. A plain socket opened close-on-exec, so the program started next doesn't inherit
// the port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace tessary::testing {

struct OlderCopySpec {
  int port = 0;
  std::string version;
  std::string versionKey = "version";  // the member of its info answer that holds the version
  std::string quitPath = "/api/quit";
  bool allAddresses = false;  // listen on every address, not only loopback
};

class OlderCopy {
 public:
  explicit OlderCopy(OlderCopySpec spec) : spec_(std::move(spec)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(spec_.port));
    addr.sin_addr.s_addr = htonl(spec_.allAddresses ? INADDR_ANY : INADDR_LOOPBACK);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~OlderCopy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!quit_) ::close(fd_);
  }
  OlderCopy(const OlderCopy&) = delete;
  OlderCopy& operator=(const OlderCopy&) = delete;

  bool listening() const { return listening_; }
  // Waits until it was told to quit and closed its port; until then it answers for itself.
  bool waitQuit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!quit_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return quit_;
  }
  bool quitAsked() const { return quit_; }
  // The quit request as it came, head and body.
  std::string quitRequest() const {
    std::lock_guard<std::mutex> hold(mu_);
    return quitRequest_;
  }
  int infoCalls() const { return infoCalls_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      std::string req(buf, n > 0 ? n : 0);
      bool quit = req.starts_with("POST " + spec_.quitPath + " ") && req.find("X-Wdl: 1") != std::string::npos;
      if (req.starts_with("GET /api/info ")) ++infoCalls_;
      std::string body = quit ? R"({"ok":true})" : "{\"" + spec_.versionKey + "\":\"" + spec_.version + "\"}";
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
      (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
      if (quit) {
        {
          std::lock_guard<std::mutex> hold(mu_);
          quitRequest_ = req;
        }
        ::close(fd_);
        quit_ = true;
        return;
      }
    }
  }

  OlderCopySpec spec_;
  int fd_ = -1;
  bool listening_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false}, quit_{false};
  std::atomic<int> infoCalls_{0};
  mutable std::mutex mu_;
  std::string quitRequest_;
};

}  // namespace tessary::testing
