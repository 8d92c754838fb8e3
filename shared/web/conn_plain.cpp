#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "shared/web/stream_conn.h"

// Plain connections write their answers and read the next request straight from the thread that
// ran the handler, while no I/O-side operation is under way on them: that spares two hand-overs
// between threads per request.

namespace tessary::web {

namespace {

using namespace std::chrono_literals;

// How long a thread reading a request's header waits for more of it before the I/O side takes over.
constexpr auto kLinger = 2ms;

class PlainConn final : public StreamConn<beast::tcp_stream> {
 public:
  PlainConn(ConnParts parts, tcp::socket sock)
      : StreamConn(std::move(parts), beast::tcp_stream(std::move(sock))),
        fd_(tcp().socket().native_handle()) {
    beast::error_code ec;
    auto ep = tcp().socket().local_endpoint(ec);
    v6_ = !ec && ep.address().is_v6();
  }

  ~PlainConn() override {
    if (detached_ && !closed_) ::close(fd_);
  }

  void start() override {
    notePeer();
    readRequest();
  }

  void closeIfIdle() override {
    if (srv->park.remove(id)) return toIo([](StreamConn& c) { c.closeNow(); });
    StreamConn::closeIfIdle();
  }

  void forceClose() override {
    (void)srv->park.remove(id);
    StreamConn::forceClose();
  }

  void unpark() override {
    toIo([](StreamConn& c) { c.readRequest(); });
  }

  bool resume(Work& w) override {
    if (srv->draining) {
      toIo([](StreamConn& c) { c.readRequest(); });  // which closes it
      return false;
    }
    return readHeaderHere(w);
  }

  Result<size_t> readBody(char* dst, size_t n) override {
    if (auto st = beforeBodyRead(); !st) return std::unexpected(st.error());
    beast::error_code ec;
    size_t got = 0;
    {
      std::lock_guard lk(ioMu_);
      if (closed_) ec = net::error::not_connected;
    }
    if (!ec && !parser_->is_done()) {
      parser_->get().body().data = dst;
      parser_->get().body().size = n;
      roomForBody();
      DirectReader rd{*this, readDeadline_};
      http::read(rd, buf_, *parser_, ec);
      got = n - parser_->get().body().size;
      if (ec == http::error::need_buffer) ec = {};
      if (ec) broken_ = true;
      if (ec == beast::error::timeout) {  // the connection ends, as a timed-out stream's does
        {
          std::lock_guard lk(ioMu_);
          if (!closed_) ::shutdown(fd_, SHUT_RDWR);
        }
        toIo([](StreamConn& c) { c.closeNow(); });
      }
    }
    return bodyReadResult(ec, got);
  }

  Status writeSync(Parts parts) override { return writeNow(parts, 0); }
  // The file's sendfile pushes both out when its last bytes are queued.
  Status writeSyncBeforeFile(Parts parts) override { return writeNow(parts, MSG_MORE); }

  Status sendFile(int file, int64_t offset, size_t len) override {
    // sendfile has no "don't wait" flag: only a socket that never blocks may send while the lock is
    // held. Once it doesn't, it stays so (the I/O side never makes it block again): asked once.
    if (!nonBlocking_) {
      if ((::fcntl(fd(), F_GETFL) & O_NONBLOCK) == 0) return AnswerSink::sendFile(file, offset, len);
      nonBlocking_ = true;
    }
    auto off = static_cast<off_t>(offset);
    while (len > 0) {
      {
        std::lock_guard lk(ioMu_);
        if (closed_) return failMsg("write: " + ioErrorText(net::error::not_connected));
        ssize_t k = ::sendfile(fd(), file, &off, len);
        if (k > 0) {
          len -= static_cast<size_t>(k);
          continue;
        }
        if (k == 0) return failMsg("answer file: shorter than its length");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          broken_ = true;
          return failMsg("write: " + ioErrorText(beast::error_code(errno, net::error::get_system_category())));
        }
      }
      auto left = writeDeadline_ - Clock::now();
      if (left <= Clock::duration::zero()) {
        broken_ = true;
        return failMsg("write: " + ioErrorText(beast::error::timeout));
      }
      waitFor(POLLOUT, std::min<Clock::duration>(left, 200ms));  // the closed check comes round again
    }
    return ok();
  }

  bool finish(Parts parts, bool keepAlive) override {
    Gather g(parts);
    beast::error_code ec = send(g, std::nullopt);
    if (ec) {
      toIo([](StreamConn& c) { c.closeNow(); });
      return false;
    }
    if (!g.done()) return finishOnIo(g.rest(), keepAlive);  // the socket is full: the I/O side goes on
    if (!keepAlive || broken_ || srv->draining) {
      toIo([](StreamConn& c) { c.lingerClose(); });
      return false;
    }
    if (!parser_->is_done()) {
      toIo([](StreamConn& c) { c.drainBody(0); });
      return false;
    }
    return true;
  }

  bool next(Work& w) override {
    for (;;) {
      if (buf_.size() > 0) return resume(w);
      if (listener && listener->closed) {  // idle now, and its listener is gone
        toIo([](StreamConn& c) { c.readRequest(); });
        return false;
      }
      ParkSet::Parked parked;
      {
        std::lock_guard lk(ioMu_);
        if (closed_) return false;
        detachLocked();
        parked = srv->park.park(self(), fd_);
      }
      switch (parked) {
        case ParkSet::Parked::Wait:
          w.set = srv->park.setOf(id);
          return srv->waitParked(w);
        case ParkSet::Parked::Leave:
          return false;
        case ParkSet::Parked::Ready:
          if (!readAhead()) return false;
          continue;  // with bytes, or to park again when they were read before
        case ParkSet::Parked::No:
          break;
      }
      toIo([](StreamConn& c) { c.readRequest(); });
      return false;
    }
  }

 private:
  int fd() const { return fd_; }

  Status writeNow(Parts parts, int flags) {
    Gather g(parts);
    beast::error_code ec = send(g, writeDeadline_, flags);
    if (ec) {
      broken_ = true;
      return failMsg("write: " + ioErrorText(ec));
    }
    return ok();
  }

  // Takes the socket out of the I/O side's readiness wait, which would otherwise wake an I/O thread
  // for every request that comes while the connection is parked; the socket stays open.
  void detachLocked() {
    if (detached_) return;
    beast::error_code ec;
    (void)tcp().socket().release(ec);
    if (!ec) detached_ = true;
  }
  void attachLocked() override {
    if (!detached_) return;
    srv->park.release(id);  // the I/O side waits for it from now on
    if (closed_) return;
    beast::error_code ec;
    tcp().socket().assign(v6_ ? tcp::v6() : tcp::v4(), fd_, ec);
    if (ec) {  // the I/O side can't wait on it: end the connection rather than leave it hanging
      ::shutdown(fd_, SHUT_RDWR);
      ::close(fd_);
      closed_ = true;
    }
    detached_ = false;
  }

  // One read of what the socket holds, without waiting, into the buffer under the I/O lock (errno
  // tells why when it gives -1); nullopt when the I/O side closed the connection.
  std::optional<ssize_t> recvAvailable() {
    std::lock_guard lk(ioMu_);
    if (closed_) return std::nullopt;
    auto space = buf_.prepare(beast::read_size(buf_, 65536));
    ssize_t k = ::recv(fd(), space.data(), space.size(), MSG_DONTWAIT);
    if (k > 0) buf_.commit(static_cast<size_t>(k));
    return k;
  }

  // Reads what came while the connection was being served; false when it ended (the I/O side closes it).
  bool readAhead() {
    for (;;) {
      auto got = recvAvailable();
      if (!got) return false;
      ssize_t k = *got;
      if (k > 0 || (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return true;
      if (k < 0 && errno == EINTR) continue;
      toIo([](StreamConn& c) { c.closeNow(); });  // the peer went away or the socket failed
      return false;
    }
  }

  // The not yet written rest of some parts.
  struct Gather {
    explicit Gather(Parts parts) {
      for (auto p : parts) {
        if (p.empty()) continue;
        if (n == kMaxParts) std::abort();
        v[n++] = iovec{const_cast<char*>(p.data()), p.size()};
      }
    }
    bool done() const { return first == n; }
    void advance(size_t k) {
      while (k > 0) {
        size_t step = std::min(k, v[first].iov_len);
        v[first].iov_base = static_cast<char*>(v[first].iov_base) + step;
        v[first].iov_len -= step;
        k -= step;
        if (v[first].iov_len == 0) ++first;
      }
      while (first < n && v[first].iov_len == 0) ++first;
    }
    std::string rest() const {
      std::string out;
      for (size_t i = first; i < n; ++i) out.append(static_cast<const char*>(v[i].iov_base), v[i].iov_len);
      return out;
    }
    iovec v[kMaxParts];
    size_t n = 0;
    size_t first = 0;
  };

  // Writes from the calling thread while the connection is open. Without a deadline it stops when
  // the socket is full; with one it waits for room until then.
  beast::error_code send(Gather& g, std::optional<Clock::time_point> deadline, int flags = 0) {
    while (!g.done()) {
      {
        std::lock_guard lk(ioMu_);
        if (closed_) return net::error::not_connected;
        msghdr m{};
        m.msg_iov = g.v + g.first;
        m.msg_iovlen = g.n - g.first;
        ssize_t k = ::sendmsg(fd(), &m, MSG_NOSIGNAL | MSG_DONTWAIT | flags);
        if (k >= 0) {
          g.advance(static_cast<size_t>(k));
          continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
          return beast::error_code(errno, net::error::get_system_category());
      }
      if (!deadline) return {};
      auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) return beast::error::timeout;
      waitFor(POLLOUT, std::min<Clock::duration>(left, 200ms));  // the closed check comes round again
    }
    return {};
  }

  // The socket as a synchronous stream for Beast's reads on a handler thread: it waits for bytes
  // until the deadline and reads only while the connection is open.
  struct DirectReader {
    PlainConn& c;
    Clock::time_point deadline;
    template <class Buffers>
    size_t read_some(const Buffers& bufs, beast::error_code& ec) {
      ec = {};
      iovec v[8];
      size_t cnt = 0;
      for (auto it = net::buffer_sequence_begin(bufs); it != net::buffer_sequence_end(bufs) && cnt < 8; ++it)
        v[cnt++] = iovec{it->data(), it->size()};
      for (;;) {
        {
          std::lock_guard lk(c.ioMu_);
          if (c.closed_) {
            ec = net::error::not_connected;
            return 0;
          }
          msghdr m{};
          m.msg_iov = v;
          m.msg_iovlen = cnt;
          ssize_t k = ::recvmsg(c.fd_, &m, MSG_DONTWAIT);
          if (k > 0) return static_cast<size_t>(k);
          if (k == 0) {
            ec = net::error::eof;
            return 0;
          }
          if (errno == EINTR) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = beast::error_code(errno, net::error::get_system_category());
            return 0;
          }
        }
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
          ec = beast::error::timeout;
          return 0;
        }
        c.waitFor(POLLIN, std::min<Clock::duration>(left, 200ms));  // the closed check comes round again
      }
    }
    template <class Buffers>
    size_t read_some(const Buffers& bufs) {
      beast::error_code ec;
      size_t n = read_some(bufs, ec);
      if (ec) throw beast::system_error(ec);
      return n;
    }
  };

  // Waits until the socket is ready for events or the time is up. Without the lock: a socket closed
  // meanwhile shows at the next check under it.
  void waitFor(short events, Clock::duration d) {
    pollfd p{fd(), events, 0};
    auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, Clock::duration::zero())).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    (void)::ppoll(&p, 1, &ts, nullptr);
  }

  // Reads the next request's header on this thread while its bytes keep coming; the I/O side takes
  // over when they stop for a moment.
  bool readHeaderHere(Work& w) {
    startParser();
    auto now = Clock::now();
    readDeadline_ = now + lim.read;
    auto headerDeadline = std::min(now + lim.header, readDeadline_);
    auto until = now + kLinger;
    for (;;) {
      if (buf_.size() > 0) {
        beast::error_code ec;
        size_t used = parser_->put(buf_.data(), ec);
        buf_.consume(used);
        if (ec == http::error::need_more) ec = {};
        if (ec) {
          toIo([ec](StreamConn& c) { c.headerFailed(ec); });
          return false;
        }
        if (parser_->is_header_done()) break;
      }
      auto got = recvAvailable();
      if (!got) return false;
      ssize_t k = *got;
      if (k > 0) continue;
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (Clock::now() < until) {
          waitFor(POLLIN, until - Clock::now());
          continue;
        }
        toIo([headerDeadline](StreamConn& c) { c.continueHeader(headerDeadline); });
        return false;
      }
      toIo([](StreamConn& c) { c.closeNow(); });  // the peer went away or the socket failed
      return false;
    }
    Request r;
    if (const char* bad = buildRequest(r)) {
      toIo([bad](StreamConn& c) { c.reject(bad); });
      return false;
    }
    w.req = std::move(r);
    w.keepAlive = parser_->keep_alive();
    return true;
  }

  const int fd_;  // the socket's number, for use from handler threads
  bool v6_ = false;
  bool detached_ = false;  // the socket is out of the I/O side's hands (parked); under ioMu_
  bool nonBlocking_ = false;  // the socket was seen not to block (handler threads only)
};

}  // namespace

std::shared_ptr<ConnBase> makePlainConn(ConnParts parts, tcp::socket sock) {
  return std::make_shared<PlainConn>(std::move(parts), std::move(sock));
}

}  // namespace tessary::web
