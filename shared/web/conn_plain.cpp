#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shared/web/stream_conn.h"

// Plain connections write their answers and read the next request straight from the thread that
// ran the handler, while no I/O-side operation is under way on them: that spares two hand-overs
// between threads per request.

namespace tessary::web {

namespace {

using namespace std::chrono_literals;

// How long the thread that answered a keep-alive request waits on the connection for the next one
// before the connection goes back to waiting without a thread. Answering the next request on the
// same thread spares the hand-over to an I/O thread and back; a new request elsewhere that finds
// no free thread takes over a waiting one at once.
constexpr auto kLinger = 2ms;

// This thread's eventfd, through which the server hands it work while it waits on a connection;
// -1 when none could be made.
int threadWakeFd() {
  struct Fd {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  };
  thread_local Fd f;
  return f.fd;
}

class PlainConn final : public StreamConn<beast::tcp_stream> {
 public:
  PlainConn(ConnParts parts, tcp::socket sock)
      : StreamConn(std::move(parts), beast::tcp_stream(std::move(sock))),
        fd_(tcp().socket().native_handle()) {}

  void start() override {
    notePeer();
    readRequest();
  }

  void closeIfIdle() override {
    {
      std::lock_guard lk(ioMu_);
      if (lingering_) closeAsked_ = true;  // seen when the wait for the next request ends
    }
    StreamConn::closeIfIdle();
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

  Status writeSync(Parts parts) override {
    Gather g(parts);
    beast::error_code ec = send(g, writeDeadline_);
    if (ec) {
      broken_ = true;
      return failMsg("write: " + ioErrorText(ec));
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
    if (buf_.size() == 0) {
      LingerSlot slot;
      Wait got = awaitBytes(slot);
      if (slot.handed) {
        // Another connection's request came and found no free thread: this connection goes back to
        // the I/O side, which reads whatever it got meanwhile.
        if (got == Wait::CloseAsked) {
          toIo([](StreamConn& c) { c.closeNow(); });
        } else if (got != Wait::Closed) {
          handedOff = true;
          toIo([](StreamConn& c) { c.readRequest(); });
        }
        w = std::move(*slot.handed);
        return true;
      }
      switch (got) {
        case Wait::Bytes:
          break;
        case Wait::Quiet:
          toIo([](StreamConn& c) { c.readRequest(); });
          return false;
        case Wait::CloseAsked:
          toIo([](StreamConn& c) { c.closeNow(); });
          return false;
        case Wait::Closed:
          return false;
      }
    }
    if (srv->draining) {
      toIo([](StreamConn& c) { c.readRequest(); });  // which closes it
      return false;
    }
    return readHeaderHere(w);
  }

 private:
  int fd() const { return fd_; }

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
  beast::error_code send(Gather& g, std::optional<Clock::time_point> deadline) {
    while (!g.done()) {
      {
        std::lock_guard lk(ioMu_);
        if (closed_) return net::error::not_connected;
        msghdr m{};
        m.msg_iov = g.v + g.first;
        m.msg_iovlen = g.n - g.first;
        ssize_t k = ::sendmsg(fd(), &m, MSG_NOSIGNAL | MSG_DONTWAIT);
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
      waitFor(POLLOUT, -1, std::min<Clock::duration>(left, 200ms));  // the closed check comes round again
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
        c.waitFor(POLLIN, -1, std::min<Clock::duration>(left, 200ms));  // the closed check comes round again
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

  struct Ready {
    short socket = 0, wake = 0;  // the events seen
  };
  // Waits until the socket is ready for events, the wake fd (when >= 0) is readable or the time is
  // up. Without the lock: a socket closed meanwhile shows at the next check under it.
  Ready waitFor(short events, int wake, Clock::duration d) {
    pollfd p[2] = {{fd(), events, 0}, {wake, POLLIN, 0}};
    auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, Clock::duration::zero())).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (::ppoll(p, wake >= 0 ? 2 : 1, &ts, nullptr) <= 0) return {};
    return {p[0].revents, wake >= 0 ? p[1].revents : short(0)};
  }

  enum class Wait { Bytes, Quiet, CloseAsked, Closed };

  // The wait for the first bytes of the next request, during which the server may hand this thread
  // other work (slot.handed) and closeIfIdle counts the connection as idle.
  Wait awaitBytes(LingerSlot& slot) {
    slot.wake = threadWakeFd();
    {
      std::lock_guard lk(ioMu_);
      if (closed_) return Wait::Closed;
      lingering_ = slot.wake >= 0;
    }
    if (slot.wake < 0) return Wait::Quiet;
    srv->lingerers.add(&slot);
    auto until = Clock::now() + kLinger;
    Wait got = Wait::Quiet;
    for (;;) {
      Ready r = waitFor(POLLIN, slot.wake, until - Clock::now());
      if (r.wake & POLLIN) {
        eventfd_t v;
        (void)::eventfd_read(slot.wake, &v);
      }
      bool handed = srv->lingerers.handed(slot);
      {
        std::lock_guard lk(ioMu_);
        if (closed_) {
          got = Wait::Closed;
        } else if (closeAsked_) {
          got = Wait::CloseAsked;
        } else if (r.socket != 0) {
          got = Wait::Bytes;  // or the peer's end: reading tells
        }
      }
      if (handed || got != Wait::Quiet || Clock::now() >= until) break;
    }
    srv->lingerers.remove(&slot);
    if (slot.handed) {
      eventfd_t v;
      (void)::eventfd_read(slot.wake, &v);  // the hand-over's wake, if the wait ended before it
    }
    std::lock_guard lk(ioMu_);
    lingering_ = false;
    closeAsked_ = false;
    return got;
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
      ssize_t k;
      {
        std::lock_guard lk(ioMu_);
        if (closed_) return false;
        auto space = buf_.prepare(beast::read_size(buf_, 65536));
        k = ::recv(fd(), space.data(), space.size(), MSG_DONTWAIT);
        if (k > 0) buf_.commit(static_cast<size_t>(k));
      }
      if (k > 0) continue;
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (Clock::now() < until) {
          waitFor(POLLIN, -1, until - Clock::now());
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

  const int fd_;             // the socket's number, for use from handler threads
  bool lingering_ = false;   // a handler thread waits for the next request (counts as idle); under ioMu_
  bool closeAsked_ = false;  // closeIfIdle came meanwhile; under ioMu_
};

}  // namespace

std::shared_ptr<ConnBase> makePlainConn(ConnParts parts, tcp::socket sock) {
  return std::make_shared<PlainConn>(std::move(parts), std::move(sock));
}

}  // namespace tessary::web
