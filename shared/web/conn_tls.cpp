/*
 * Carries HTTP over TLS for the server: a connection first completes its handshake, then goes on
 * to read requests. While a handler runs, its body reads and synchronous writes each become an
 * operation posted to the strand, whose completion fills a shared Waiter that the handler thread
 * blocks on. That wait ends early once the server has stopped, so whatever an operation still
 * needs has to outlive the call that posted it.
 */
#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>

#include "shared/web/stream_conn.h"

// TLS connections leave all their I/O to their strand: a handler thread's read or write is posted
// there and waited for.

namespace tessary::web {

namespace {

using namespace std::chrono_literals;
namespace ssl = net::ssl;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A handler thread's wait for an operation that runs on the connection's strand.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  beast::error_code ec;
  size_t n = 0;
  // Stores the result under the lock before waking the waiter, so ec and n can be read without it
  // once wait() has returned true.
  void complete(beast::error_code e, size_t k) {
    std::lock_guard lk(m);
    done = true;
    ec = e;
    n = k;
    cv.notify_all();
  }
  // False when the server stopped before the operation ran.
  bool wait(const std::atomic<bool>& stopped) {
    std::unique_lock lk(m);
    while (!done) {
      // Nothing signals cv when the server stops, so the wait wakes every 200 ms to look at the
      // flag. A finished operation wins over a stop, as done is checked first.
      if (cv.wait_for(lk, 200ms, [&] { return done; })) break;
      if (stopped) return false;
    }
    return true;
  }
};

class TlsConn final : public StreamConn<TlsStream> {
 public:
  TlsConn(ConnParts parts, tcp::socket sock, ssl::context& ctx)
      : StreamConn(std::move(parts), TlsStream(beast::tcp_stream(std::move(sock)), ctx)) {}

  void start() override {
    notePeer();
    // The header limit also bounds the handshake, so a silent client can't hold the connection
    // open.
    tcp().expires_after(lim.header);
    stream_.async_handshake(ssl::stream_base::server, [self = me()](beast::error_code ec) {
      if (ec) return self->closeNow();
      self->readRequest();
    });
  }

  Result<size_t> readBody(char* dst, size_t n) override {
    if (auto st = beforeBodyRead(); !st) return std::unexpected(st.error());
    auto w = std::make_shared<Waiter>();
    net::post(stream_.get_executor(), [self = me(), w, dst, n] {
      if (self->closed_) return w->complete(net::error::not_connected, 0);
      if (self->parser_->is_done()) return w->complete({}, 0);
      self->parser_->get().body().data = dst;
      self->parser_->get().body().size = n;
      self->roomForBody();
      self->tcp().expires_at(self->readDeadline_);
      http::async_read(self->stream_, self->buf_, *self->parser_, [self, w, n](beast::error_code ec, size_t) {
        // The parser lowers size as it fills dst: with n = 8192 and 3000 bytes of body left, size
        // ends at 5192 and got is 3000. A full dst gives need_buffer, which isn't a failure.
        size_t got = n - self->parser_->get().body().size;
        if (ec == http::error::need_buffer) ec = {};
        if (ec) self->broken_ = true;
        w->complete(ec, got);
      });
    });
    if (!w->wait(srv->stopped)) return failMsg("http: server closed");
    return bodyReadResult(w->ec, w->n);
  }

  Status writeSync(Parts parts) override {
    auto w = std::make_shared<Waiter>();
    // Copied, since the caller may return on a stop while the write still uses the bytes.
    auto buf = std::make_shared<std::string>(joined(parts));
    net::post(stream_.get_executor(), [self = me(), w, buf] {
      if (self->closed_) return w->complete(net::error::not_connected, 0);
      self->tcp().expires_at(self->writeDeadline_);
      net::async_write(self->stream_, net::buffer(*buf), [self, w, buf](beast::error_code ec, size_t k) {
        if (ec) self->broken_ = true;
        w->complete(ec, k);
      });
    });
    if (!w->wait(srv->stopped)) return failMsg("http: server closed");
    if (w->ec) return failMsg("write: " + ioErrorText(w->ec));
    return ok();
  }

  bool finish(Parts parts, bool keepAlive) override { return finishOnIo(joined(parts), keepAlive); }

  bool next(Work&) override { return false; }

 private:
  std::shared_ptr<TlsConn> me() { return std::static_pointer_cast<TlsConn>(shared_from_this()); }

  void describeTls(Request& r) override {
    r.tls = true;
    // Null when the client named no host; serverName then stays as it was.
    if (const char* sni = SSL_get_servername(stream_.native_handle(), TLSEXT_NAMETYPE_host_name))
      r.serverName = sni;
  }
};

}  // namespace

std::shared_ptr<ConnBase> makeTlsConn(ConnParts parts, tcp::socket sock, ssl::context& ctx) {
  return std::make_shared<TlsConn>(std::move(parts), std::move(sock), ctx);
}

}  // namespace tessary::web
