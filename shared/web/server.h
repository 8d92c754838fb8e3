#pragma once
// The HTTP/1.1 server: several listeners (plain or TLS) opened and closed while it runs, handlers run
// on a growing thread pool, idle keep-alive connections wait without a thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/cert_store.h"
#include "shared/web/response.h"

namespace tessary::web {

// The built-in limits, which a zero in ServerOptions stands for.
inline constexpr std::chrono::seconds kDefaultReadHeaderTimeout{15};
inline constexpr std::chrono::seconds kDefaultReadTimeout{600};
inline constexpr std::chrono::seconds kDefaultWriteTimeout{600};
inline constexpr std::chrono::seconds kDefaultIdleTimeout{120};
inline constexpr size_t kDefaultMaxHeaderBytes = 65536;
inline constexpr size_t kDefaultMaxConnections = 10000;

// Zero means the built-in value given beside each field.
struct ServerOptions {
  std::chrono::milliseconds readHeaderTimeout{0};  // 15 s: from the first byte to the end of the header
  std::chrono::milliseconds readTimeout{0};        // 600 s: the whole request, body included
  std::chrono::milliseconds writeTimeout{0};  // 600 s: from the end of the header to the end of the answer
  std::chrono::milliseconds idleTimeout{0};   // 120 s: a kept-alive connection waiting for its next request
  size_t maxHeaderBytes = 0;                  // 65536
  size_t maxConnections = 0;                  // 10000; more wait in the listen queue
  unsigned ioThreads = 0;                     // min(4, cores)
  size_t maxHandlerThreads = 0;               // 4096
};

// Reports a failure that escaped a handler the server runs directly (without a guard around it);
// called inside the catch, so it may take the stack itself. The default writes to standard error.
// The client then gets 500 (or, with the answer begun, a dropped connection).
using FailureReporter = std::function<void(const Request&, std::string_view what)>;
void setFailureReporter(FailureReporter r);

class Server {
 public:
  using ListenerId = int;

  explicit Server(Handler h, ServerOptions opts = {});
  ~Server();  // close()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Options take effect for connections accepted later.
  ServerOptions& options();

  // Binds and listens on "host:port" (":port" for every address, "[::1]:port", port 0 for a free
  // one) without accepting yet, so a port held by another process is reported here (ErrBusy).
  // h replaces the server's handler on this listener.
  Result<ListenerId> listen(std::string_view address, Handler h = nullptr);
  Result<ListenerId> listenTls(std::string_view address, std::shared_ptr<CertStore> certs,
                               Handler h = nullptr);
  // Starts accepting on the listener; returns at once.
  Status serve(ListenerId id);
  uint16_t port(ListenerId id) const;
  // Stops accepting and frees the port; its idle connections close, requests in flight finish.
  Status closeListener(ListenerId id);
  // Blocks until the listener stops accepting for good: ok when it was closed, the failure when
  // accepting failed in a way that trying again can't mend (a shortage of descriptors or memory
  // is waited out instead).
  Status wait(ListenerId id);

  // Stops accepting, closes idle connections, lets requests in flight finish (closing their
  // connections after the answer) and waits up to grace for them; then closes what is left.
  void shutdown(std::chrono::milliseconds grace);
  // Closes every listener and connection now and waits for running handlers to return.
  void close();

  struct Stats {
    size_t connections = 0;
    size_t activeHandlers = 0;
    size_t handlerThreads = 0;
  };
  Stats stats() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tessary::web
