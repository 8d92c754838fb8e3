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

#include "shared/web/listener.h"
#include "shared/web/park.h"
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
  ParkSet park;                       // plain keep-alive connections waiting for their next request

  // Runs the handler for a request whose head was read.
  virtual void runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive) = 0;
  // On a handler thread counted as one of the park's waiters (it parked its connection): waits a
  // moment for any parked connection's next request or work handed over. True with w holding what
  // this thread runs next; false when the thread is free again.
  virtual bool waitParked(Work& w) = 0;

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
  // After finish() returned true: reads the connection's next request on this thread, or parks
  // the connection and waits a moment for any parked one's. True with w holding what this thread
  // runs next; false when the thread is free again. Either way the connection is parked or back
  // with its I/O side unless w holds its request.
  virtual bool next(Work& w) = 0;
  // Taken out of the park with bytes ready: reads the request's header on this thread, as next().
  virtual bool resume(Work&) { return false; }
  // Given up by the park: the I/O side waits for the next request.
  virtual void unpark() {}

  ConnServer* srv;
  std::shared_ptr<Registry> reg;
  uint64_t id;
  std::shared_ptr<Listener> listener;
  Limits lim;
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
