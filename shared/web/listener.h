#pragma once
// Inside the HTTP server (not for handlers): one listening socket, plain or TLS, and its set-up.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/cert_store.h"
#include "shared/web/response.h"

namespace tessary::web {

struct Listener {
  explicit Listener(boost::asio::io_context& ioc);
  int id = 0;
  boost::asio::ip::tcp::acceptor acceptor;  // on its own strand
  Handler handler;                          // empty: the server's
  std::shared_ptr<CertStore> certs;
  std::unique_ptr<boost::asio::ssl::context> sslctx;  // set for a TLS listener
  uint16_t port = 0;
  bool serving = false;
  bool paused = false;  // at the connection limit; accepting again when one closes
  std::atomic<bool> closed{false};

  // The end of accepting, for Server::wait: set once, when the listener is closed or fails.
  std::mutex endMu;
  std::condition_variable endCv;
  bool ended = false;
  Status endStatus;
  void end(Status st) {
    std::lock_guard lk(endMu);
    if (ended) return;
    ended = true;
    endStatus = std::move(st);
    endCv.notify_all();
  }
};

// Binds and listens on "host:port" (see Server::listen) without accepting yet; an address in use
// is ErrBusy.
Result<std::shared_ptr<Listener>> openListener(boost::asio::io_context& ioc, std::string_view address);

// Makes l a TLS listener (TLS 1.2 at least) whose certificate is chosen from certs per handshake
// by the name the client asks for.
void setUpTls(Listener& l, std::shared_ptr<CertStore> certs);

}  // namespace tessary::web
