#include "shared/web/server.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shared/web/conn.h"
#include "shared/web/listener.h"
#include "shared/web/pool.h"

// The server's own work: listeners opened, served and closed, accepting within the connection
// limit, the threads that run handlers, start and shutdown. Answers are framed by ServerWriter
// (server_writer.cpp); connections live in conn_plain.cpp and conn_tls.cpp.

namespace tessary::web {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// How long a thread with nothing to do waits for a parked connection's request before it is free.
constexpr auto kParkWait = 10ms;

std::mutex gReporterMu;
FailureReporter gReporter;

void reportFailure(const Request& r, std::string_view what) {
  FailureReporter rep;
  {
    std::lock_guard lk(gReporterMu);
    rep = gReporter;
  }
  if (rep) {
    rep(r, what);
    return;
  }
  std::fprintf(stderr, "http: handler for %s %s failed: %.*s\n", r.method.c_str(), r.path.c_str(),
               static_cast<int>(what.size()), what.data());
}

// Failures of accept that pass: a shortage of descriptors, buffers or memory, or a connection
// that went away before it was taken. Anything else means the listening socket itself is broken.
bool acceptMayRecover(const boost::system::error_code& ec) {
  switch (ec.value()) {
    case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM: case ECONNABORTED: case EINTR:
    case EAGAIN: case EPROTO: case EPERM: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
    case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
      return ec.category() == boost::system::system_category();
    default:
      return false;
  }
}

template <class D>
Clock::duration orDefault(std::chrono::milliseconds v, D d) {
  return v.count() > 0 ? Clock::duration(v) : Clock::duration(d);
}

}  // namespace

void setFailureReporter(FailureReporter r) {
  std::lock_guard lk(gReporterMu);
  gReporter = std::move(r);
}

struct Server::Impl final : ConnServer {
  Handler handler;
  ServerOptions opts;
  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::unique_ptr<HandlerPool> pool;
  std::shared_ptr<Registry> reg = std::make_shared<Registry>();
  mutable std::mutex mu;
  std::map<int, std::shared_ptr<Listener>> listeners;
  int nextListener = 1;
  bool started = false;

  Limits limits() const {
    return {orDefault(opts.readHeaderTimeout, kDefaultReadHeaderTimeout),
            orDefault(opts.readTimeout, kDefaultReadTimeout),
            orDefault(opts.writeTimeout, kDefaultWriteTimeout),
            orDefault(opts.idleTimeout, kDefaultIdleTimeout),
            opts.maxHeaderBytes ? opts.maxHeaderBytes : kDefaultMaxHeaderBytes};
  }
  size_t maxConnections() const { return opts.maxConnections ? opts.maxConnections : kDefaultMaxConnections; }

  void startThreads() {
    if (started) return;
    started = true;
    unsigned n = opts.ioThreads ? opts.ioThreads : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Half as many park sets as I/O threads: each set's waiter serves what its wait found in
    // turn, and with fewer sets a wait finds more at once and sleeps less often; the CPUs left run
    // the kernel's side of the sockets, and a slow request still gets its set another waiter.
    park.setMaxWaiters(std::max(1u, n / 2));
    pool = std::make_unique<HandlerPool>(opts.maxHandlerThreads ? opts.maxHandlerThreads : 4096);
    // A set whose waiter is held up by a slow request gets another, so its others are answered.
    park.setStarter([this](size_t set) {
      pool->submit([this, set] {
        Work w;
        w.set = set;
        if (waitParked(w)) serve(std::move(w));
      });
    });
    work.emplace(net::make_work_guard(ioc));
    for (unsigned i = 0; i < n; ++i) threads.emplace_back([this] { ioc.run(); });
    reg->onFree = [this] { resumePaused(); };
  }

  Result<ListenerId> addListener(std::string_view address, Handler h, std::shared_ptr<CertStore> certs);
  void accept(std::shared_ptr<Listener> l);
  void startConn(const std::shared_ptr<Listener>& l, tcp::socket sock);
  void resumePaused() {
    if (stopped) return;
    std::vector<std::shared_ptr<Listener>> resume;
    {
      std::lock_guard lk(mu);
      if (reg->size() >= maxConnections()) return;
      for (auto& [id, l] : listeners) {
        if (l->paused && !l->closed) {
          l->paused = false;
          resume.push_back(l);
        }
      }
    }
    for (auto& l : resume) net::post(l->acceptor.get_executor(), [this, l] { accept(l); });
  }
  std::vector<std::shared_ptr<ConnBase>> allConns() {
    std::vector<std::shared_ptr<ConnBase>> out;
    std::lock_guard lk(reg->mu);
    for (auto& [id, w] : reg->conns)
      if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
  }
  void runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive) override;
  // A handler thread's work: the request, then whatever next() gives it.
  void serve(Work w);
  bool waitParked(Work& w) override;
};

void Server::Impl::accept(std::shared_ptr<Listener> l) {
  if (l->closed) return;
  l->acceptor.async_accept(net::make_strand(ioc), [this, l](boost::system::error_code ec, tcp::socket sock) {
    if (ec == net::error::operation_aborted || l->closed || stopped) return;
    if (ec && !acceptMayRecover(ec)) {
      l->end(fail(Error::msg("accept on port " + std::to_string(l->port) + ": " + ec.message())));
      return;
    }
    if (ec) {  // out of descriptors and the like: try again shortly
      auto t = std::make_shared<net::steady_timer>(ioc, 100ms);
      t->async_wait([this, l, t](boost::system::error_code) {
        net::post(l->acceptor.get_executor(), [this, l] { accept(l); });
      });
      return;
    }
    startConn(l, std::move(sock));
    {
      std::lock_guard lk(mu);
      if (reg->size() >= maxConnections()) {
        l->paused = true;
        return;
      }
    }
    accept(l);
  });
}

void Server::Impl::startConn(const std::shared_ptr<Listener>& l, tcp::socket sock) {
  boost::system::error_code ec;
  sock.set_option(tcp::no_delay(true), ec);
  Limits lim = limits();
  uint64_t id;
  {
    std::lock_guard lk(reg->mu);
    id = reg->nextId++;
  }
  ConnParts parts{this, reg, id, l, lim};
  std::shared_ptr<ConnBase> c = l->sslctx ? makeTlsConn(std::move(parts), std::move(sock), *l->sslctx)
                                          : makePlainConn(std::move(parts), std::move(sock));
  {
    std::lock_guard lk(reg->mu);
    reg->conns[id] = c;
  }
  c->start();
}

void Server::Impl::runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive) {
  Work w{std::move(conn), std::move(req), keepAlive};
  pool->submit([this, held = std::make_shared<Work>(std::move(w))] { serve(std::move(*held)); });
}

void Server::Impl::serve(Work w) {
  for (;;) {
    std::shared_ptr<ConnBase> conn = w.conn;
    Request& req = w.req;
    req.setBodySource(std::make_shared<ConnBody>(conn));
    bool stays;
    {
      ServerWriter sw(conn, req, w.keepAlive, draining);
      const Handler& h = conn->listener->handler ? conn->listener->handler : handler;
      try {
        h(sw, req);
      } catch (const AbortHandler&) {
        return conn->abort();
      } catch (const std::exception& e) {
        reportFailure(req, e.what());
        sw.failed();
      } catch (...) {
        reportFailure(req, "unknown exception");
        sw.failed();
      }
      stays = sw.finish();
    }
    if (stays && conn->next(w)) continue;
    // Free again (its connection went to the I/O side or its set has a waiter): a set left
    // without one while it has connections, its own first, gets this thread.
    size_t set, own = park.setOf(conn->id);
    w = Work{};
    conn.reset();
    if (!park.adopt(own, set)) return;
    w.set = set;
    if (!waitParked(w)) return;
  }
}

bool Server::Impl::waitParked(Work& w) {
  for (;;) {
    std::vector<std::shared_ptr<ConnBase>> evicted;
    ParkSet::Got g = park.wait(w.set, kParkWait, evicted);
    for (auto& c : evicted) c->unpark();
    if (!g.conn) return false;
    w.conn = g.conn;
    if (g.conn->resume(w)) return true;
    park.join(w.set);  // its I/O side has it now; this thread waits on
  }
}

Server::Server(Handler h, ServerOptions opts) : impl_(std::make_shared<Impl>()) {
  // Every program serves through this at start. A peer that hangs up makes a later write fail
  // (EPIPE) instead of ending the process: TLS libraries write with write(2), without
  // MSG_NOSIGNAL.
  ::signal(SIGPIPE, SIG_IGN);
  impl_->handler = std::move(h);
  impl_->opts = opts;
}

Server::~Server() { close(); }

ServerOptions& Server::options() { return impl_->opts; }

Result<Server::ListenerId> Server::Impl::addListener(std::string_view address, Handler h,
                                                     std::shared_ptr<CertStore> certs) {
  std::lock_guard lk(mu);
  if (stopped) return failMsg("http: server closed");
  startThreads();
  auto l = openListener(ioc, address);
  if (!l) return std::unexpected(l.error());
  if (certs) setUpTls(**l, std::move(certs));
  (*l)->handler = std::move(h);
  (*l)->id = nextListener++;
  listeners[(*l)->id] = *l;
  return (*l)->id;
}

Result<Server::ListenerId> Server::listen(std::string_view address, Handler h) {
  return impl_->addListener(address, std::move(h), nullptr);
}

Result<Server::ListenerId> Server::listenTls(std::string_view address, std::shared_ptr<CertStore> certs,
                                             Handler h) {
  if (!certs) return failMsg("tls: no certificates");
  return impl_->addListener(address, std::move(h), std::move(certs));
}

Status Server::serve(ListenerId id) {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lk(impl_->mu);
    auto it = impl_->listeners.find(id);
    if (it == impl_->listeners.end()) return fail(ErrNotFound, "http: no such listener");
    l = it->second;
    if (l->serving) return ok();
    l->serving = true;
  }
  net::post(l->acceptor.get_executor(), [impl = impl_.get(), l] { impl->accept(l); });
  return ok();
}

uint16_t Server::port(ListenerId id) const {
  std::lock_guard lk(impl_->mu);
  auto it = impl_->listeners.find(id);
  return it == impl_->listeners.end() ? 0 : it->second->port;
}

Status Server::closeListener(ListenerId id) {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lk(impl_->mu);
    auto it = impl_->listeners.find(id);
    if (it == impl_->listeners.end()) return fail(ErrNotFound, "http: no such listener");
    l = it->second;
    impl_->listeners.erase(it);
  }
  l->closed = true;
  // Close on the acceptor's strand and wait, so the port is free when this returns.
  std::promise<void> done;
  net::post(l->acceptor.get_executor(), [l, &done] {
    boost::system::error_code ec;
    l->acceptor.close(ec);
    done.set_value();
  });
  done.get_future().wait();
  l->end(ok());
  for (auto& c : impl_->allConns())
    if (c->listener == l) c->closeIfIdle();
  return ok();
}

Status Server::wait(ListenerId id) {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lk(impl_->mu);
    auto it = impl_->listeners.find(id);
    if (it == impl_->listeners.end()) return fail(ErrNotFound, "http: no such listener");
    l = it->second;
  }
  std::unique_lock lk(l->endMu);
  l->endCv.wait(lk, [&] { return l->ended; });
  return l->endStatus;
}

void Server::shutdown(std::chrono::milliseconds grace) {
  impl_->draining = true;
  impl_->park.stop();
  std::vector<ListenerId> ids;
  {
    std::lock_guard lk(impl_->mu);
    for (auto& [id, l] : impl_->listeners) ids.push_back(id);
  }
  for (ListenerId id : ids) (void)closeListener(id);
  auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline) {
    for (auto& c : impl_->allConns()) c->closeIfIdle();
    std::unique_lock lk(impl_->reg->mu);
    if (impl_->reg->conns.empty()) break;
    impl_->reg->changed.wait_for(lk, 50ms);
  }
  close();
}

void Server::close() {
  Impl& s = *impl_;
  if (s.stopped) return;
  s.draining = true;
  s.park.stop();
  std::vector<ListenerId> ids;
  {
    std::lock_guard lk(s.mu);
    for (auto& [id, l] : s.listeners) ids.push_back(id);
  }
  for (ListenerId id : ids) (void)closeListener(id);
  if (!s.started) {
    s.stopped = true;
    return;
  }
  for (auto& c : s.allConns()) c->forceClose();
  // Handlers see their connection gone; wait for them to return before the io threads stop.
  while (!s.pool->waitIdle(100ms)) {
    for (auto& c : s.allConns()) c->forceClose();
  }
  {
    std::unique_lock lk(s.reg->mu);
    s.reg->changed.wait_for(lk, 2s, [&] { return s.reg->conns.empty(); });
  }
  {
    std::lock_guard lk(s.reg->mu);
    s.reg->onFree = nullptr;
  }
  s.stopped = true;
  s.work.reset();
  s.ioc.stop();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
}

Server::Stats Server::stats() const {
  Stats st;
  st.connections = impl_->reg->size();
  if (impl_->pool) {
    st.activeHandlers = impl_->pool->active();
    st.handlerThreads = impl_->pool->threads();
  }
  return st;
}

}  // namespace tessary::web
