#pragma once
// Inside the HTTP server (not for handlers): what a connection is to the server, and what the server
// is to its connections. Plain and TLS connections are made by makePlainConn and makeTlsConn
// (stream_conn.h holds what they share).

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "shared/web/linger.h"
#include "shared/web/listener.h"
#include "shared/web/server_writer.h"

namespace tessary::web {

using Clock = std::chrono::steady_clock;

struct Limits {
  Clock::duration header, read, write, idle;
  size_t maxHeader;
};

// The open connections; shared with them, as they may outlive the server's other parts.
struct Registry {
  std::mutex mu;
  std::condition_variable changed;
  std::map<uint64_t, std::weak_ptr<ConnBase>> conns;
  uint64_t nextId = 1;
  std::function<void()> onFree;  // resumes paused listeners
  size_t size() {
    std::lock_guard lk(mu);
    return conns.size();
  }
};

// The server as its connections see it.
class ConnServer {
 public:
  std::atomic<bool> draining{false};  // closing connections after their answer
  std::atomic<bool> stopped{false};   // closed: a handler thread waiting on the strand gives up
  LingerList lingerers;               // handler threads waiting on their connection

  // Runs the handler for a request whose head was read.
  virtual void runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive) = 0;

 protected:
  ~ConnServer() = default;
};

// What a connection is made with.
struct ConnParts {
  ConnServer* srv;
  std::shared_ptr<Registry> reg;
  uint64_t id;
  std::shared_ptr<Listener> listener;
  Limits lim;
};

struct ConnBase : AnswerSink, std::enable_shared_from_this<ConnBase> {
  explicit ConnBase(ConnParts p)
      : srv(p.srv), reg(std::move(p.reg)), id(p.id), listener(std::move(p.listener)), lim(p.lim) {}
  ~ConnBase() override {
    std::function<void()> free;
    {
      std::lock_guard lk(reg->mu);
      reg->conns.erase(id);
      free = reg->onFree;
      reg->changed.notify_all();
    }
    if (free) free();
  }
  virtual void start() = 0;
  virtual void closeIfIdle() = 0;
  virtual void forceClose() = 0;
  // A handler thread's read of the body; blocks until it is done.
  virtual Result<size_t> readBody(char* dst, size_t n) = 0;
  // After finish() returned true: waits a moment for the connection's next request and reads
  // its header on this thread. True with w holding what this thread runs next (that request, or
  // another connection's request handed over meanwhile); false when the thread is free again.
  // Either way the I/O side has the connection back unless w holds its request.
  virtual bool next(Work& w) = 0;

  ConnServer* srv;
  std::shared_ptr<Registry> reg;
  uint64_t id;
  std::shared_ptr<Listener> listener;
  Limits lim;
  // Its thread was taken for another connection while it waited for the next request: a request
  // coming now shows the connection busy, and must not take a waiting thread in turn.
  std::atomic<bool> handedOff{false};
};

// The body of a request, read from its connection.
class ConnBody : public BodySource {
 public:
  explicit ConnBody(std::shared_ptr<ConnBase> c) : conn_(std::move(c)) {}
  Result<size_t> read(char* buf, size_t n) override { return conn_->readBody(buf, n); }

 private:
  std::shared_ptr<ConnBase> conn_;
};

std::shared_ptr<ConnBase> makePlainConn(ConnParts parts, boost::asio::ip::tcp::socket sock);
std::shared_ptr<ConnBase> makeTlsConn(ConnParts parts, boost::asio::ip::tcp::socket sock,
                                      boost::asio::ssl::context& ctx);

}  // namespace tessary::web
