#pragma once
// Inside the HTTP server (not for handlers): what plain and TLS connections share. Everything here
// runs on the connection's strand (the I/O side): reading a request head, refusing a bad one,
// skipping an unread body, closing. The handler thread's side (body reads, answers, the wait for the
// next request) is each kind's own: conn_plain.cpp and conn_tls.cpp.

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/web/conn.h"
#include "shared/web/request_head.h"

namespace tessary::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

inline constexpr size_t kDrainLimit = 256 * 1024;  // unread request body skipped to keep a connection
// The read buffer's first room: a request's head and a small body come in one read.
inline constexpr size_t kReadRoom = 4096;
// The most one read of a body takes (as Beast's own reads).
inline constexpr size_t kBodyReadMax = 65536;

inline std::string ioErrorText(const beast::error_code& ec) {
  if (ec == beast::error::timeout) return "i/o timeout";
  if (ec == http::error::partial_message || ec == net::error::eof || ec == http::error::end_of_stream)
    return "unexpected EOF";
  return ec.message();
}

inline std::string joined(Parts parts) {
  size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out += p;
  return out;
}

template <class Stream>
class StreamConn : public ConnBase {
 public:
  StreamConn(ConnParts parts, Stream&& stream) : ConnBase(std::move(parts)), stream_(std::move(stream)) {
    buf_.reserve(kReadRoom);
  }

  void closeIfIdle() override {
    net::post(stream_.get_executor(), [self = self()] {
      if (self->idle_) self->closeNow();
    });
  }

  void forceClose() override {
    net::post(stream_.get_executor(), [self = self()] { self->closeNow(); });
  }

  void abort() override { forceClose(); }

  // Waits for the next request without a thread (or reads the one already buffered); the header
  // clock starts with its first byte.
  void readRequest() {
    if (closed_) return;
    // A connection that turns idle after its listener closed goes with it, as the idle ones did.
    if (srv->draining || (listener && listener->closed)) return closeNow();
    if (first_ || buf_.size() > 0) {
      first_ = false;
      return readHeader();
    }
    idle_ = true;
    tcp().expires_after(lim.idle);
    stream_.async_read_some(buf_.prepare(4096), [self = self()](beast::error_code ec, size_t n) {
      self->idle_ = false;
      if (ec) return self->closeNow();
      self->buf_.commit(n);
      self->readHeader();
    });
  }

  void startParser() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(lim.maxHeader));
    parser_->body_limit(boost::none);  // the cap belongs to each route (Request::limitBody)
  }

  void readHeader() {
    startParser();
    auto now = Clock::now();
    readDeadline_ = now + lim.read;
    continueHeader(std::min(now + lim.header, readDeadline_));
  }

  void continueHeader(Clock::time_point headerDeadline) {
    if (closed_) return;
    tcp().expires_at(headerDeadline);
    http::async_read_header(stream_, buf_, *parser_,
                            [self = self()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void headerFailed(beast::error_code ec) {
    if (ec == http::error::header_limit) return reject("431 Request Header Fields Too Large");
    if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return reject("400 Bad Request");
    closeNow();
  }

  void onHeader(beast::error_code ec) {
    if (ec) return headerFailed(ec);
    if (!peerKnown_) notePeer();
    Request r;
    if (const char* bad = buildRequest(r)) return reject(bad);
    bool keepAlive = parser_->keep_alive();
    tcp().expires_never();
    srv->runHandler(shared_from_this(), std::move(r), keepAlive);
  }

  // Answers a request that never reached a handler, then closes.
  void reject(std::string text) {
    auto msg = std::make_shared<std::string>(
        "HTTP/1.1 " + text.substr(0, text.find(':')) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" + text);
    tcp().expires_after(std::chrono::seconds(5));
    net::async_write(stream_, net::buffer(*msg),
                     [self = self(), msg](beast::error_code, size_t) { self->lingerClose(); });
  }

  // Skips a request body the handler left unread, within a bound, to keep the connection.
  void drainBody(size_t total) {
    if (parser_->is_done()) return readRequest();
    if (total > kDrainLimit) return lingerClose();
    scratch_.resize(16384);
    parser_->get().body().data = scratch_.data();
    parser_->get().body().size = scratch_.size();
    tcp().expires_after(std::chrono::seconds(5));
    http::async_read(stream_, buf_, *parser_, [self = self(), total](beast::error_code ec, size_t) {
      size_t got = self->scratch_.size() - self->parser_->get().body().size;
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return self->closeNow();
      self->drainBody(total + got);
    });
  }

  // Ends our side first and reads what the client still sends for a moment, so that the answer is
  // not destroyed by a reset while the client is still sending its (refused) body.
  void lingerClose() {
    if (closed_) return;
    beast::error_code ec;
    tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return closeNow();
    scratch_.resize(16384);
    tcp().expires_after(std::chrono::seconds(2));
    lingerRead();
  }

  void closeNow() {
    if (closed_) return;
    std::lock_guard lk(ioMu_);  // a handler thread may be about to use the socket
    attachLocked();
    closed_ = true;
    idle_ = false;
    beast::error_code ec;
    tcp().socket().shutdown(tcp::socket::shutdown_both, ec);  // also wakes a thread waiting on it
    tcp().close();
  }

 protected:
  std::shared_ptr<StreamConn> self() { return std::static_pointer_cast<StreamConn>(shared_from_this()); }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

  // Runs f on the connection's strand.
  template <class F>
  void toIo(F f) {
    net::post(stream_.get_executor(), [self = self(), f] {
      self->attach();
      f(*self);
    });
  }

  // A plain connection's socket leaves the I/O side's readiness wait while it is parked; whatever
  // runs on the I/O side puts it back first. Both under ioMu_.
  virtual void attachLocked() {}
  void attach() {
    std::lock_guard lk(ioMu_);
    attachLocked();
  }

  // What a TLS connection adds to the request.
  virtual void describeTls(Request&) {}

  // The peer's address, once per connection.
  void notePeer() {
    beast::error_code ec;
    auto ep = tcp().socket().remote_endpoint(ec);
    if (ec) return;
    peer_ = IPAddr::parse(ep.address().to_string());
    peerPort_ = ep.port();
    std::string ip = peer_ ? peer_->str() : ep.address().to_string();
    remoteAddr_ = (peer_ && !peer_->v4() ? "[" + ip + "]" : ip) + ":" + std::to_string(ep.port());
    peerKnown_ = true;
  }

  // The request whose header the parser holds; the answer's text when it is refused.
  const char* buildRequest(Request& r) {
    if (const char* bad = requestFromHead(*parser_, r)) return bad;
    if (peerKnown_) {
      r.peer = peer_;
      r.peerPort = peerPort_;
      r.remoteAddr = remoteAddr_;
    }
    r.localPort = listener->port;
    describeTls(r);
    expectContinue_ =
        r.version >= 11 && equalFold(r.headers.get("Expect"), "100-continue") && !parser_->is_done();
    continueSent_ = false;
    writeDeadline_ = Clock::now() + lim.write;
    return nullptr;
  }

  // What a handler thread checks before it reads the body: a failure already seen, and a client
  // that waits for "100 Continue" before it sends the body.
  Status beforeBodyRead() {
    if (readErr_) return failMsg(ioErrorText(readErr_));
    if (expectContinue_ && !continueSent_) {
      continueSent_ = true;
      const std::string_view parts[] = {"HTTP/1.1 100 Continue\r\n\r\n"};
      return writeSync(parts);
    }
    return ok();
  }

  // Room in the read buffer for the rest of the body, up to one read's worth, so that a body that
  // has come whole is taken in one read rather than in pieces the size of the buffer's room.
  void roomForBody() {
    auto left = parser_->content_length_remaining();
    if (!left) return;
    size_t need = static_cast<size_t>(std::min<std::uint64_t>(*left, kBodyReadMax));
    if (buf_.capacity() < need) buf_.reserve(need);
  }

  // The result of a body read that got bytes and then, perhaps, a failure.
  Result<size_t> bodyReadResult(beast::error_code ec, size_t got) {
    if (got > 0) {
      readErr_ = ec;  // shown at the next read: the socket may be gone by then, which would read as EOF
      return got;
    }
    if (ec) return failMsg(ioErrorText(ec));
    return size_t{0};
  }

  // Hands the last bytes of the answer to the strand; returns false (the I/O side has the connection).
  bool finishOnIo(std::string data, bool keepAlive) {
    auto buf = std::make_shared<std::string>(std::move(data));
    net::post(stream_.get_executor(), [self = self(), buf, keepAlive] {
      self->attach();
      if (self->closed_) return;
      self->tcp().expires_at(self->writeDeadline_);
      net::async_write(self->stream_, net::buffer(*buf),
                       [self, buf, keepAlive](beast::error_code ec, size_t) {
                         if (ec) return self->closeNow();
                         if (!keepAlive || self->broken_ || self->srv->draining) return self->lingerClose();
                         self->drainBody(0);
                       });
    });
    return false;
  }

  Stream stream_;
  beast::flat_buffer buf_;
  std::optional<HeadParser> parser_;
  std::vector<char> scratch_;
  Clock::time_point readDeadline_{}, writeDeadline_{};
  bool first_ = true;
  bool idle_ = false;
  bool closed_ = false;
  bool broken_ = false;
  bool expectContinue_ = false;
  bool continueSent_ = false;
  beast::error_code readErr_;  // the body read's failure after the bytes that came before it
  std::optional<IPAddr> peer_;
  uint16_t peerPort_ = 0;
  std::string remoteAddr_;
  bool peerKnown_ = false;
  // Between the strand and a handler thread using the socket directly: closed_ changes, and the
  // socket is used from that thread, only under it.
  std::mutex ioMu_;

 private:
  void lingerRead() {
    tcp().async_read_some(net::buffer(scratch_), [self = self()](beast::error_code ec, size_t) {
      if (ec) return self->closeNow();
      self->lingerRead();
    });
  }
};

}  // namespace tessary::web
