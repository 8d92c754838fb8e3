#include "shared/web/server.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "shared/web/pool.h"

namespace tessary::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr size_t kBufferLimit = 64 * 1024;  // answers up to this size go out with a Content-Length
constexpr size_t kDrainLimit = 256 * 1024;  // unread request body skipped to keep a connection
// How long the thread that answered a keep-alive request waits on the connection for the next one
// before the connection goes back to waiting without a thread. Answering the next request on the
// same thread spares the hand-over to an I/O thread and back; a new request elsewhere that finds
// no free thread takes over a waiting one at once.
constexpr auto kLinger = 2ms;
constexpr size_t kMaxParts = 4;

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

struct Limits {
  Clock::duration header, read, write, idle;
  size_t maxHeader;
};

// A pool thread's wait for an operation that runs on the connection's strand.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  beast::error_code ec;
  size_t n = 0;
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
      if (cv.wait_for(lk, 200ms, [&] { return done; })) break;
      if (stopped) return false;
    }
    return true;
  }
};

std::string ioErrorText(const beast::error_code& ec) {
  if (ec == beast::error::timeout) return "i/o timeout";
  if (ec == http::error::partial_message || ec == net::error::eof || ec == http::error::end_of_stream)
    return "unexpected EOF";
  return ec.message();
}

// Appends a header value with line breaks and NULs made blanks.
void appendHeaderValue(std::string& out, std::string_view v) {
  size_t at = out.size();
  out += v;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n' || out[i] == '\0') out[i] = ' ';
}

// The Date header's value for now, made once a second per thread.
const std::string& dateNow() {
  thread_local int64_t second = -1;
  thread_local std::string text;
  int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  if (now != second) {
    text = httpDate(now);
    second = now;
  }
  return text;
}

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

bool validHeaderName(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  return true;
}

}  // namespace

void setFailureReporter(FailureReporter r) {
  std::lock_guard lk(gReporterMu);
  gReporter = std::move(r);
}

struct Listener {
  explicit Listener(net::io_context& ioc) : acceptor(net::make_strand(ioc)) {}
  int id = 0;
  tcp::acceptor acceptor;
  Handler handler;
  std::shared_ptr<CertStore> certs;
  std::unique_ptr<ssl::context> sslctx;
  uint16_t port = 0;
  bool serving = false;
  bool paused = false;  // at the connection limit; accepting again when one closes
  std::atomic<bool> closed{false};
};

struct ConnBase;

// A request ready for its handler, with the connection it came on.
struct Work {
  std::shared_ptr<ConnBase> conn;
  Request req;
  bool keepAlive = false;
};

// A handler thread waiting on its connection for the next request (ConnBase::next); the server
// can hand it another connection's request instead.
struct LingerSlot {
  int wake = -1;  // the thread's eventfd
  std::optional<Work> handed;
};

// Pieces of an answer written in one go without first copying them together.
using Parts = std::span<const std::string_view>;

// What connections share with the server and may outlive its other parts.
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

struct ConnBase : std::enable_shared_from_this<ConnBase> {
  ConnBase(Server::Impl* s, std::shared_ptr<Registry> reg, uint64_t id, std::shared_ptr<Listener> l,
           Limits lim)
      : srv(s), reg(std::move(reg)), id(id), listener(std::move(l)), lim(lim) {}
  virtual ~ConnBase() {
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
  // Pool-thread operations; they block until they are done.
  virtual Result<size_t> readBody(char* dst, size_t n) = 0;
  virtual Status writeSync(Parts parts) = 0;
  // Sends the last bytes of the answer and returns at once. True when they went out from this
  // thread and the connection stays with it: next() follows. False when the I/O side has the
  // connection again (it finishes the write, then reads the next request or closes).
  virtual bool finish(Parts parts, bool keepAlive) = 0;
  // After finish() returned true: waits a moment for the connection's next request and reads
  // its header on this thread. True with w holding what this thread runs next (that request, or
  // another connection's request handed over meanwhile); false when the thread is free again.
  // Either way the I/O side has the connection back unless w holds its request.
  virtual bool next(Work& w) = 0;
  // Drops the connection without (the rest of) an answer.
  virtual void abort() = 0;

  Server::Impl* srv;
  std::shared_ptr<Registry> reg;
  uint64_t id;
  std::shared_ptr<Listener> listener;
  Limits lim;
  // Its thread was taken for another connection while it waited for the next request: a request
  // coming now shows the connection busy, and must not take a waiting thread in turn.
  std::atomic<bool> handedOff{false};
};

struct Server::Impl {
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
  std::atomic<bool> draining{false};
  std::atomic<bool> stopped{false};
  bool started = false;
  std::mutex lingerMu;
  std::vector<LingerSlot*> lingerers;  // handler threads waiting on their connection, oldest first

  Limits limits() const {
    auto pick = [](std::chrono::milliseconds v, std::chrono::milliseconds d) -> Clock::duration {
      return v.count() > 0 ? Clock::duration(v) : Clock::duration(d);
    };
    return {pick(opts.readHeaderTimeout, 15s), pick(opts.readTimeout, 600s), pick(opts.writeTimeout, 600s),
            pick(opts.idleTimeout, 120s), opts.maxHeaderBytes ? opts.maxHeaderBytes : 65536};
  }
  size_t maxConnections() const { return opts.maxConnections ? opts.maxConnections : 10000; }

  void startThreads() {
    if (started) return;
    started = true;
    unsigned n = opts.ioThreads ? opts.ioThreads : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    pool = std::make_unique<HandlerPool>(opts.maxHandlerThreads ? opts.maxHandlerThreads : 4096);
    work.emplace(net::make_work_guard(ioc));
    for (unsigned i = 0; i < n; ++i) threads.emplace_back([this] { ioc.run(); });
    reg->onFree = [this] { resumePaused(); };
  }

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
  void runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive);
  // A handler thread's work: the request, then whatever next() gives it.
  void serve(Work w);
  // Gives the work to a thread waiting on its connection when no pool thread is free, rather than
  // starting another thread: to the one waiting longest, whose connection is the least likely to be
  // busy again soon. A free thread goes first: taking a waiting one sends its connection through
  // the I/O side, whose next request would then take yet another.
  bool handOver(Work& w) {
    {
      std::lock_guard lk(lingerMu);
      if (lingerers.empty()) return false;
    }
    if (pool->threads() > pool->active() + pool->queued()) return false;
    std::lock_guard lk(lingerMu);
    if (lingerers.empty()) return false;
    LingerSlot* slot = lingerers.front();
    lingerers.erase(lingerers.begin());
    slot->handed = std::move(w);
    (void)::eventfd_write(slot->wake, 1);
    return true;
  }
};

namespace {

// The answer writer of a connection; used only by the pool thread that runs the handler.
class ServerWriter : public ResponseWriter {
 public:
  ServerWriter(std::shared_ptr<ConnBase> conn, Request& req, bool keepAlive,
               const std::atomic<bool>& draining)
      : conn_(std::move(conn)),
        req_(req),
        head_(req.method == "HEAD"),
        keepAlive_(keepAlive),
        draining_(draining) {}

  Headers& header() override { return header_; }
  bool wroteHeader() const override { return status_ != 0; }

  void writeHeader(int status) override {
    if (status_) return;
    if (status < 100 || status > 999) status = 500;
    status_ = status;
    sent_ = header_;
    if (auto cl = sent_.find("Content-Length")) {
      int64_t v = -1;
      auto [end, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), v);
      if (ec == std::errc() && end == cl->data() + cl->size() && v >= 0)
        declared_ = v;
      else
        sent_.del("Content-Length");
    }
  }

  Status write(std::string_view b) override {
    if (!status_) writeHeader(200);
    if (!bodyAllowed(status_))
      return failMsg("http: request method or response status code does not allow body");
    if (broken_) return failMsg("http: connection has been closed");
    if (declared_ >= 0 && written_ + static_cast<int64_t>(b.size()) > declared_)
      return failMsg("http: wrote more than the declared Content-Length");
    written_ += static_cast<int64_t>(b.size());
    if (head_) return ok();
    if (buf_.size() + b.size() >= kBufferLimit) return sendBuffered(b);  // b goes out uncopied
    buf_.append(b);
    return ok();
  }

  void flush() override {
    if (!status_) writeHeader(200);
    (void)sendBuffered({});
  }

  // After the handler returned. True when the connection stays with this thread (ConnBase::finish).
  bool finish() {
    if (!status_) writeHeader(200);
    if (broken_) {
      conn_->abort();
      return false;
    }
    std::string head;
    std::string_view body, tail;
    if (!headersSent_) {
      head = headerBlock(true);
      if (!head_) body = buf_;
    } else {
      if (!buf_.empty()) {
        head = chunkLine(buf_.size());
        body = buf_;
      }
      if (chunked_) tail = buf_.empty() ? "0\r\n\r\n" : "\r\n0\r\n\r\n";
      if (declared_ >= 0 && written_ < declared_ && !head_) keepAlive_ = false;  // the client waits for more
      if (closeDelimited_) keepAlive_ = false;
    }
    if (req_.bodyTooBig()) keepAlive_ = false;
    const std::string_view parts[] = {head, body, tail};
    return conn_->finish(parts, keepAlive_);
  }

  // A failure escaped the handler: 500 when nothing was sent yet, else drop the connection.
  void failed() {
    if (headersSent_) {
      broken_ = true;
      return;
    }
    header_.clear();
    status_ = 0;
    declared_ = -1;
    written_ = 0;
    buf_.clear();
    header_.set("Connection", "close");
    error(*this, "500 Internal Server Error", 500);
  }

 private:
  bool wantKeepAlive() const {
    return keepAlive_ && !req_.bodyTooBig() && !draining_ && !equalFold(sent_.get("Connection"), "close");
  }

  // The size line that starts a chunk of n bytes; "" when the answer is not chunked.
  std::string chunkLine(size_t n) const {
    if (!chunked_) return {};
    char hex[20];
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, n, 16);
    (void)ec;
    std::string out(hex, end);
    out += "\r\n";
    return out;
  }

  // Called once: the headers as they were at writeHeader are not needed afterwards.
  std::string headerBlock(bool final) {
    bool keep = wantKeepAlive();
    Headers& h = sent_;
    bool hasBody = bodyAllowed(status_);
    if (hasBody && written_ > 0 && !h.has("Content-Type")) h.set("Content-Type", "text/plain; charset=utf-8");
    h.del("Transfer-Encoding");
    h.del("Connection");
    if (!hasBody) {
      h.del("Content-Length");
    } else if (final) {
      if (declared_ < 0 && (!head_ || written_ > 0)) h.set("Content-Length", std::to_string(written_));
      if (declared_ >= 0 && written_ < declared_ && !head_) keep = false;
    } else if (declared_ < 0 && !head_) {
      if (req_.version >= 11) {
        chunked_ = true;
        h.set("Transfer-Encoding", "chunked");
      } else {
        closeDelimited_ = true;
        keep = false;
      }
    }
    if (!keep)
      h.set("Connection", "close");
    else if (req_.version < 11)
      h.set("Connection", "keep-alive");
    keepAlive_ = keep;
    if (!h.has("Date")) h.set("Date", dateNow());
    size_t size = 32;
    for (const auto& [k, v] : h.fields()) size += k.size() + v.size() + 4;
    std::string out;
    out.reserve(size);
    char code[16];
    std::string_view codeText(code, std::to_chars(code, code + sizeof code, status_).ptr);
    out += "HTTP/1.1 ";
    out += codeText;
    out += ' ';
    const char* text = statusText(status_);
    if (*text) {
      out += text;
    } else {
      out += "status code ";
      out += codeText;
    }
    out += "\r\n";
    for (const auto& [k, v] : h.fields()) {
      if (!validHeaderName(k)) continue;
      out += k;
      out += ": ";
      appendHeaderValue(out, v);
      out += "\r\n";
    }
    out += "\r\n";
    return out;
  }

  // Sends the header (when not yet sent), the buffered bytes and then extra.
  Status sendBuffered(std::string_view extra) {
    std::string head;
    if (!headersSent_) {
      head = headerBlock(false);
      headersSent_ = true;
    }
    size_t n = buf_.size() + extra.size();
    std::string_view tail;
    if (n > 0 && chunked_) {
      head += chunkLine(n);
      tail = "\r\n";
    }
    if (head.empty() && n == 0) return ok();
    const std::string_view parts[] = {head, buf_, extra, tail};
    auto st = conn_->writeSync(parts);
    buf_.clear();
    if (!st) broken_ = true;
    return st;
  }

  std::shared_ptr<ConnBase> conn_;
  Request& req_;
  bool head_;
  bool keepAlive_;
  const std::atomic<bool>& draining_;
  Headers header_, sent_;
  int status_ = 0;
  bool headersSent_ = false;
  bool chunked_ = false;
  bool closeDelimited_ = false;
  bool broken_ = false;
  int64_t declared_ = -1;
  int64_t written_ = 0;
  std::string buf_;
};

class ConnBody : public BodySource {
 public:
  explicit ConnBody(std::shared_ptr<ConnBase> c) : conn_(std::move(c)) {}
  Result<size_t> read(char* buf, size_t n) override { return conn_->readBody(buf, n); }

 private:
  std::shared_ptr<ConnBase> conn_;
};

template <class Stream>
constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

// Plain connections write their answers and read the next request straight from the thread that
// ran the handler, while no I/O-side operation is under way on them; TLS ones leave all their I/O
// to their strand.
template <class Stream>
class Conn : public ConnBase {
 public:
  Conn(Server::Impl* s, std::shared_ptr<Registry> reg, uint64_t id, std::shared_ptr<Listener> l, Limits lim,
       Stream&& stream)
      : ConnBase(s, std::move(reg), id, std::move(l), lim),
        stream_(std::move(stream)),
        fd_(tcp().socket().native_handle()) {}

  void start() override {
    notePeer();
    if constexpr (kIsTls<Stream>) {
      tcp().expires_after(lim.header);
      stream_.async_handshake(ssl::stream_base::server, [self = self()](beast::error_code ec) {
        if (ec) return self->closeNow();
        self->readRequest();
      });
    } else {
      readRequest();
    }
  }

  void closeIfIdle() override {
    {
      std::lock_guard lk(ioMu_);
      if (lingering_) closeAsked_ = true;  // seen when the wait for the next request ends
    }
    net::post(stream_.get_executor(), [self = self()] {
      if (self->idle_) self->closeNow();
    });
  }

  void forceClose() override {
    net::post(stream_.get_executor(), [self = self()] { self->closeNow(); });
  }

  void abort() override { forceClose(); }

  Result<size_t> readBody(char* dst, size_t n) override {
    if (readErr_) return failMsg(ioErrorText(readErr_));
    if (expectContinue_ && !continueSent_) {
      continueSent_ = true;
      const std::string_view parts[] = {"HTTP/1.1 100 Continue\r\n\r\n"};
      if (auto st = writeSync(parts); !st) return std::unexpected(st.error());
    }
    beast::error_code ec;
    size_t got = 0;
    if constexpr (kIsTls<Stream>) {
      auto w = std::make_shared<Waiter>();
      net::post(stream_.get_executor(), [self = self(), w, dst, n] {
        if (self->closed_) return w->complete(net::error::not_connected, 0);
        if (self->parser_->is_done()) return w->complete({}, 0);
        self->parser_->get().body().data = dst;
        self->parser_->get().body().size = n;
        self->tcp().expires_at(self->readDeadline_);
        http::async_read(self->stream_, self->buf_, *self->parser_,
                         [self, w, n](beast::error_code ec, size_t) {
                           size_t got = n - self->parser_->get().body().size;
                           if (ec == http::error::need_buffer) ec = {};
                           if (ec) self->broken_ = true;
                           w->complete(ec, got);
                         });
      });
      if (!w->wait(srv_stopped())) return failMsg("http: server closed");
      ec = w->ec;
      got = w->n;
    } else {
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
          toIo([](Conn& c) { c.closeNow(); });
        }
      }
    }
    if (got > 0) {
      readErr_ = ec;  // shown at the next read: the socket may be gone by then, which would read as EOF
      return got;
    }
    if (ec) return failMsg(ioErrorText(ec));
    return size_t{0};
  }

  Status writeSync(Parts parts) override {
    beast::error_code ec;
    if constexpr (kIsTls<Stream>) {
      auto w = std::make_shared<Waiter>();
      auto buf = std::make_shared<std::string>(joined(parts));
      net::post(stream_.get_executor(), [self = self(), w, buf] {
        if (self->closed_) return w->complete(net::error::not_connected, 0);
        self->tcp().expires_at(self->writeDeadline_);
        net::async_write(self->stream_, net::buffer(*buf), [self, w, buf](beast::error_code ec, size_t k) {
          if (ec) self->broken_ = true;
          w->complete(ec, k);
        });
      });
      if (!w->wait(srv_stopped())) return failMsg("http: server closed");
      ec = w->ec;
    } else {
      Gather g(parts);
      ec = send(g, writeDeadline_);
      if (ec) broken_ = true;
    }
    if (ec) return failMsg("write: " + ioErrorText(ec));
    return ok();
  }

  bool finish(Parts parts, bool keepAlive) override {
    if constexpr (!kIsTls<Stream>) {
      Gather g(parts);
      beast::error_code ec = send(g, std::nullopt);
      if (ec) {
        toIo([](Conn& c) { c.closeNow(); });
        return false;
      }
      if (!g.done()) return finishOnIo(g.rest(), keepAlive);  // the socket is full: the I/O side goes on
      if (!keepAlive || broken_ || srvDraining()) {
        toIo([](Conn& c) { c.lingerClose(); });
        return false;
      }
      if (!parser_->is_done()) {
        toIo([](Conn& c) { c.drainBody(0); });
        return false;
      }
      return true;
    } else {
      return finishOnIo(joined(parts), keepAlive);
    }
  }

  bool next(Work& w) override {
    if constexpr (kIsTls<Stream>) {
      return false;
    } else {
      if (buf_.size() == 0) {
        LingerSlot slot;
        Wait got = awaitBytes(slot);
        if (slot.handed) {
          // Another connection's request came and found no free thread: this connection goes back to
          // the I/O side, which reads whatever it got meanwhile.
          if (got == Wait::CloseAsked) {
            toIo([](Conn& c) { c.closeNow(); });
          } else if (got != Wait::Closed) {
            handedOff = true;
            toIo([](Conn& c) { c.readRequest(); });
          }
          w = std::move(*slot.handed);
          return true;
        }
        switch (got) {
          case Wait::Bytes:
            break;
          case Wait::Quiet:
            toIo([](Conn& c) { c.readRequest(); });
            return false;
          case Wait::CloseAsked:
            toIo([](Conn& c) { c.closeNow(); });
            return false;
          case Wait::Closed:
            return false;
        }
      }
      if (srvDraining()) {
        toIo([](Conn& c) { c.readRequest(); });  // which closes it
        return false;
      }
      return readHeaderHere(w);
    }
  }

 private:
  std::shared_ptr<Conn> self() { return std::static_pointer_cast<Conn>(shared_from_this()); }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
  int fd() const { return fd_; }
  const std::atomic<bool>& srv_stopped();
  bool srvDraining();

  // Runs f on the connection's strand.
  template <class F>
  void toIo(F f) {
    net::post(stream_.get_executor(), [self = self(), f] { f(*self); });
  }

  static std::string joined(Parts parts) {
    size_t n = 0;
    for (auto p : parts) n += p.size();
    std::string out;
    out.reserve(n);
    for (auto p : parts) out += p;
    return out;
  }

  // Hands the last bytes of the answer to the strand; returns false (the I/O side has the connection).
  bool finishOnIo(std::string data, bool keepAlive) {
    auto buf = std::make_shared<std::string>(std::move(data));
    net::post(stream_.get_executor(), [self = self(), buf, keepAlive] {
      if (self->closed_) return;
      self->tcp().expires_at(self->writeDeadline_);
      net::async_write(self->stream_, net::buffer(*buf),
                       [self, buf, keepAlive](beast::error_code ec, size_t) {
                         if (ec) return self->closeNow();
                         if (!keepAlive || self->broken_ || self->srvDraining()) return self->lingerClose();
                         self->drainBody(0);
                       });
    });
    return false;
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
    Conn& c;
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
    {
      std::lock_guard lk(srv_lingerMu());
      srv_lingerers().push_back(&slot);
    }
    auto until = Clock::now() + kLinger;
    Wait got = Wait::Quiet;
    for (;;) {
      Ready r = waitFor(POLLIN, slot.wake, until - Clock::now());
      if (r.wake & POLLIN) {
        eventfd_t v;
        (void)::eventfd_read(slot.wake, &v);
      }
      bool handed;
      {
        std::lock_guard lk(srv_lingerMu());
        handed = slot.handed.has_value();
      }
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
    {
      std::lock_guard lk(srv_lingerMu());
      auto& ls = srv_lingerers();
      if (auto it = std::find(ls.begin(), ls.end(), &slot); it != ls.end()) ls.erase(it);
    }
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
          toIo([ec](Conn& c) { c.headerFailed(ec); });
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
        toIo([headerDeadline](Conn& c) { c.continueHeader(headerDeadline); });
        return false;
      }
      toIo([](Conn& c) { c.closeNow(); });  // the peer went away or the socket failed
      return false;
    }
    Request r;
    if (const char* bad = buildRequest(r)) {
      toIo([bad](Conn& c) { c.reject(bad); });
      return false;
    }
    w.req = std::move(r);
    w.keepAlive = parser_->keep_alive();
    return true;
  }

  std::mutex& srv_lingerMu();
  std::vector<LingerSlot*>& srv_lingerers();

  void readRequest() {
    if (closed_) return;
    if (srvDraining()) return closeNow();
    if (first_ || buf_.size() > 0) {
      first_ = false;
      return readHeader();
    }
    // Wait for the next request without a thread; the header clock starts with its first byte.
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
    auto& m = parser_->get();
    r.method = std::string(m.method_string());
    r.target = std::string(m.target());
    r.version = m.version() >= 11 ? 11 : 10;
    for (const auto& f : m) r.headers.add(f.name_string(), f.value());
    // Two Host headers could name two different sites; which one a proxy in front used is unknown.
    if (r.headers.values("Host").size() > 1) return "400 Bad Request: too many Host headers";
    std::string_view t = r.target;
    std::string_view pathPart;
    if (t.starts_with('/')) {
      pathPart = t;
      r.host = r.headers.get("Host");
    } else if (t.starts_with("http://") || t.starts_with("https://")) {
      t.remove_prefix(t.find("//") + 2);
      size_t slash = t.find('/');
      r.host = std::string(t.substr(0, slash));
      pathPart = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
    } else if (t == "*" && r.method == "OPTIONS") {
      pathPart = "*";
      r.host = r.headers.get("Host");
    } else {
      return "400 Bad Request";
    }
    size_t q = pathPart.find('?');
    auto decoded = unescape(pathPart.substr(0, q), false);
    if (!decoded) return "400 Bad Request";
    r.path = std::move(*decoded);
    if (q != std::string_view::npos) r.rawQuery = std::string(pathPart.substr(q + 1));
    if (r.version >= 11 && !r.headers.has("Host")) return "400 Bad Request: missing required Host header";
    if (parser_->is_done())
      r.contentLength = 0;
    else if (parser_->chunked())
      r.contentLength = -1;
    else
      r.contentLength = static_cast<int64_t>(parser_->content_length().value_or(0));
    if (peerKnown_) {
      r.peer = peer_;
      r.peerPort = peerPort_;
      r.remoteAddr = remoteAddr_;
    }
    r.localPort = listener->port;
    if constexpr (kIsTls<Stream>) {
      r.tls = true;
      if (const char* sni = SSL_get_servername(stream_.native_handle(), TLSEXT_NAMETYPE_host_name))
        r.serverName = sni;
    }
    expectContinue_ =
        r.version >= 11 && equalFold(r.headers.get("Expect"), "100-continue") && !parser_->is_done();
    continueSent_ = false;
    writeDeadline_ = Clock::now() + lim.write;
    return nullptr;
  }

  // Answers a request that never reached a handler, then closes.
  void reject(std::string text) {
    auto msg = std::make_shared<std::string>(
        "HTTP/1.1 " + text.substr(0, text.find(':')) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" + text);
    tcp().expires_after(5s);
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
    tcp().expires_after(5s);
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
    tcp().expires_after(2s);
    lingerRead();
  }
  void lingerRead() {
    tcp().async_read_some(net::buffer(scratch_), [self = self()](beast::error_code ec, size_t) {
      if (ec) return self->closeNow();
      self->lingerRead();
    });
  }

  void closeNow() {
    if (closed_) return;
    std::lock_guard lk(ioMu_);  // a handler thread may be about to use the socket
    closed_ = true;
    idle_ = false;
    beast::error_code ec;
    tcp().socket().shutdown(tcp::socket::shutdown_both, ec);  // also wakes a thread waiting on it
    tcp().close();
  }

  Stream stream_;
  const int fd_;  // the socket's number, for use from handler threads
  beast::flat_buffer buf_;
  std::optional<http::request_parser<http::buffer_body>> parser_;
  std::vector<char> scratch_;
  Clock::time_point readDeadline_{}, writeDeadline_{};
  bool first_ = true;
  bool idle_ = false;
  bool closed_ = false;
  bool broken_ = false;
  bool expectContinue_ = false;
  bool continueSent_ = false;
  std::optional<IPAddr> peer_;
  uint16_t peerPort_ = 0;
  std::string remoteAddr_;
  bool peerKnown_ = false;
  beast::error_code readErr_;  // the body read's failure after the bytes that came before it
  // Between the strand and a handler thread using the socket directly: closed_ changes, and the
  // socket is used from that thread, only under it.
  std::mutex ioMu_;
  bool lingering_ = false;   // a handler thread waits for the next request (counts as idle)
  bool closeAsked_ = false;  // closeIfIdle came meanwhile
};

template <class Stream>
const std::atomic<bool>& Conn<Stream>::srv_stopped() {
  return srv->stopped;
}

template <class Stream>
bool Conn<Stream>::srvDraining() {
  return srv->draining.load();
}

template <class Stream>
std::mutex& Conn<Stream>::srv_lingerMu() {
  return srv->lingerMu;
}

template <class Stream>
std::vector<LingerSlot*>& Conn<Stream>::srv_lingerers() {
  return srv->lingerers;
}

Result<tcp::endpoint> parseAddress(std::string_view a) {
  size_t colon = a.rfind(':');
  if (colon == std::string_view::npos)
    return failMsg("address " + std::string(a) + ": missing port in address");
  std::string host(a.substr(0, colon));
  std::string_view portText = a.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
    return failMsg("address " + std::string(a) + ": invalid port");
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return tcp::endpoint(net::ip::address_v6::any(), static_cast<uint16_t>(port));
  if (host == "localhost") host = "127.0.0.1";
  beast::error_code e;
  auto addr = net::ip::make_address(host, e);
  if (e) return failMsg("address " + std::string(a) + ": not an IP address");
  return tcp::endpoint(addr, static_cast<uint16_t>(port));
}

int sniCallback(SSL* ssl, int*, void* arg) {
  auto* l = static_cast<Listener*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  auto e = l->certs ? l->certs->choose(name ? name : "") : nullptr;
  if (!e) return SSL_TLSEXT_ERR_ALERT_FATAL;
  SSL_set_SSL_CTX(ssl, CertStore::context(*e));
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

void Server::Impl::accept(std::shared_ptr<Listener> l) {
  if (l->closed) return;
  l->acceptor.async_accept(net::make_strand(ioc), [this, l](beast::error_code ec, tcp::socket sock) {
    if (ec == net::error::operation_aborted || l->closed || stopped) return;
    if (ec) {  // out of descriptors and the like: try again shortly
      auto t = std::make_shared<net::steady_timer>(ioc, 100ms);
      t->async_wait([this, l, t](beast::error_code) {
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
  beast::error_code ec;
  sock.set_option(tcp::no_delay(true), ec);
  Limits lim = limits();
  uint64_t id;
  {
    std::lock_guard lk(reg->mu);
    id = reg->nextId++;
  }
  std::shared_ptr<ConnBase> c;
  if (l->sslctx) {
    using S = beast::ssl_stream<beast::tcp_stream>;
    c = std::make_shared<Conn<S>>(this, reg, id, l, lim, S(beast::tcp_stream(std::move(sock)), *l->sslctx));
  } else {
    c = std::make_shared<Conn<beast::tcp_stream>>(this, reg, id, l, lim, beast::tcp_stream(std::move(sock)));
  }
  {
    std::lock_guard lk(reg->mu);
    reg->conns[id] = c;
  }
  c->start();
}

void Server::Impl::runHandler(std::shared_ptr<ConnBase> conn, Request req, bool keepAlive) {
  bool busy = conn->handedOff.exchange(false);
  Work w{std::move(conn), std::move(req), keepAlive};
  if (!busy && handOver(w)) return;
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
    if (!stays || !conn->next(w)) return;
  }
}

Server::Server(Handler h, ServerOptions opts) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(h);
  impl_->opts = opts;
}

Server::~Server() { close(); }

ServerOptions& Server::options() { return impl_->opts; }

Result<Server::ListenerId> Server::listen(std::string_view address, Handler h) {
  auto ep = parseAddress(address);
  if (!ep) return std::unexpected(ep.error());
  std::lock_guard lk(impl_->mu);
  if (impl_->stopped) return failMsg("http: server closed");
  impl_->startThreads();
  auto l = std::make_shared<Listener>(impl_->ioc);
  beast::error_code ec;
  auto what = [&](const char* op) {
    Error e = Error::msg("listen tcp " + std::string(address) + ": " + op + ": " + ec.message());
    if (ec == net::error::address_in_use) e = Error(ErrBusy, e.message());
    return std::unexpected(e);
  };
  l->acceptor.open(ep->protocol(), ec);
  if (ec) return what("socket");
  if (ep->address().is_v6() && ep->address().is_unspecified())
    l->acceptor.set_option(net::ip::v6_only(false), ec);
  l->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  l->acceptor.bind(*ep, ec);
  if (ec) return what("bind");
  l->acceptor.listen(1024, ec);
  if (ec) return what("listen");
  l->port = l->acceptor.local_endpoint(ec).port();
  l->handler = std::move(h);
  l->id = impl_->nextListener++;
  impl_->listeners[l->id] = l;
  return l->id;
}

Result<Server::ListenerId> Server::listenTls(std::string_view address, std::shared_ptr<CertStore> certs,
                                             Handler h) {
  if (!certs) return failMsg("tls: no certificates");
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  auto id = listen(address, std::move(h));
  if (!id) return id;
  std::lock_guard lk(impl_->mu);
  auto& l = impl_->listeners[*id];
  l->certs = std::move(certs);
  SSL_CTX_set_tlsext_servername_callback(ctx->native_handle(), sniCallback);
  SSL_CTX_set_tlsext_servername_arg(ctx->native_handle(), l.get());
  l->sslctx = std::move(ctx);
  return id;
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
    beast::error_code ec;
    l->acceptor.close(ec);
    done.set_value();
  });
  done.get_future().wait();
  for (auto& c : impl_->allConns())
    if (c->listener == l) c->closeIfIdle();
  return ok();
}

void Server::shutdown(std::chrono::milliseconds grace) {
  impl_->draining = true;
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
