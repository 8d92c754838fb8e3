/*
 * Accepts loopback connections on one thread, tries a second connection to the target for each,
 * and gives a connected pair its own thread that copies bytes both ways. While the acceptor runs,
 * the mutex guards the socket set, the thread list and the cutting flag. A cut shuts sockets down
 * to wake the blocked threads, joins them, and only then closes the descriptors. The port number
 * outlives the cut, so listening again binds the same one.
 */
#include "tests/support/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessary::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Copies both ways until either side ends.
void pump(int a, int b) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) return;
      // send may take fewer bytes than asked: if it takes 60 of 100, off becomes 60 and the next
      // call sends the last 40.
      for (ssize_t off = 0; off < n;) {
        ssize_t m = ::send(fds[1 - i].fd, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
        if (m <= 0) return;
        off += m;
      }
    }
  }
}

}  // namespace

struct Relay::State {
  int target = 0;
  int port = 0;
  std::mutex mu;
  int listener = -1;
  bool cutting = false;
  std::set<int> open;  // relayed sockets, both sides
  std::thread acceptor;
  std::vector<std::thread> pumps;

  void listen() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // port is 0 the first time, so the system picks a free one; getsockname reads it back below,
    // and a later call binds that number again.
    sockaddr_in a = loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
      ::close(fd);
      throw std::runtime_error("relay: can't listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listener = fd;
    acceptor = std::thread([this, fd] { accept(fd); });
  }

  void accept(int fd) {
    for (;;) {
      int in = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (in < 0) return;  // shut down by cut()
      int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a = loopback(target);
      if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(in);
        ::close(out);
        continue;
      }
      std::lock_guard lock(mu);
      // A connection accepted just before the cut can get here after cut() has gone through the
      // open set, so it has to be closed here.
      if (cutting) {
        ::close(in);
        ::close(out);
        return;
      }
      open.insert(in);
      open.insert(out);
      // The pump's end only shuts the pair down. Closing waits for cut(), so a number still in
      // open can't come to mean another socket.
      pumps.emplace_back([this, in, out] {
        pump(in, out);
        ::shutdown(in, SHUT_RDWR);
        ::shutdown(out, SHUT_RDWR);
      });
    }
  }

  void cut() {
    if (listener < 0) return;
    {
      std::lock_guard lock(mu);
      cutting = true;
      ::shutdown(listener, SHUT_RDWR);
      for (int fd : open) ::shutdown(fd, SHUT_RDWR);
    }
    acceptor.join();  // no pump is added after this
    for (auto& t : pumps) t.join();
    pumps.clear();
    for (int fd : open) ::close(fd);
    open.clear();
    ::close(listener);
    listener = -1;
    cutting = false;
  }
};

Relay::Relay(int targetPort) : s_(std::make_unique<State>()) {
  s_->target = targetPort;
  s_->listen();
}

Relay::~Relay() { s_->cut(); }

int Relay::port() const { return s_->port; }

void Relay::cut() { s_->cut(); }

void Relay::restore() {
  if (s_->listener < 0) s_->listen();
}

}  // namespace tessary::testing
