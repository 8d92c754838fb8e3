#include "shared/web/server.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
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

std::string sanitizeHeaderValue(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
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
  // Pool-thread operations; they block until the strand has done them.
  virtual Result<size_t> readBody(char* dst, size_t n) = 0;
  virtual Status writeSync(std::string data) = 0;
  // Sends the last bytes of the answer, then reads the next request or closes; returns at once.
  virtual void finish(std::string data, bool keepAlive) = 0;
  // Drops the connection without (the rest of) an answer.
  virtual void abort() = 0;

  Server::Impl* srv;
  std::shared_ptr<Registry> reg;
  uint64_t id;
  std::shared_ptr<Listener> listener;
  Limits lim;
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
    buf_.append(b);
    if (buf_.size() >= kBufferLimit) return sendBuffered();
    return ok();
  }

  void flush() override {
    if (!status_) writeHeader(200);
    (void)sendBuffered();
  }

  // After the handler returned.
  void finish() {
    if (!status_) writeHeader(200);
    if (broken_) return conn_->abort();
    std::string out;
    if (!headersSent_) {
      out = headerBlock(true);
      if (!head_) out += buf_;
    } else {
      if (!buf_.empty()) out += frame(buf_);
      if (chunked_) out += "0\r\n\r\n";
      if (declared_ >= 0 && written_ < declared_ && !head_) keepAlive_ = false;  // the client waits for more
      if (closeDelimited_) keepAlive_ = false;
    }
    if (req_.bodyTooBig()) keepAlive_ = false;
    conn_->finish(std::move(out), keepAlive_);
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

  std::string frame(std::string_view b) const {
    if (!chunked_) return std::string(b);
    char hex[20];
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, b.size(), 16);
    (void)ec;
    std::string out(hex, end);
    out += "\r\n";
    out += b;
    out += "\r\n";
    return out;
  }

  std::string headerBlock(bool final) {
    Headers h = sent_;
    bool hasBody = bodyAllowed(status_);
    if (hasBody && written_ > 0 && !h.has("Content-Type")) h.set("Content-Type", "text/plain; charset=utf-8");
    h.del("Transfer-Encoding");
    h.del("Connection");
    bool keep = wantKeepAlive();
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
    if (!h.has("Date"))
      h.set("Date", httpDate(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count()));
    std::string out = "HTTP/1.1 " + std::to_string(status_) + " ";
    const char* text = statusText(status_);
    out += *text ? text : ("status code " + std::to_string(status_));
    out += "\r\n";
    for (const auto& [k, v] : h.fields()) {
      if (!validHeaderName(k)) continue;
      out += k;
      out += ": ";
      out += sanitizeHeaderValue(v);
      out += "\r\n";
    }
    out += "\r\n";
    return out;
  }

  Status sendBuffered() {
    std::string out;
    if (!headersSent_) {
      out = headerBlock(false);
      headersSent_ = true;
    }
    if (!buf_.empty()) {
      out += frame(buf_);
      buf_.clear();
    }
    if (out.empty()) return ok();
    auto st = conn_->writeSync(std::move(out));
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

template <class Stream>
class Conn : public ConnBase {
 public:
  Conn(Server::Impl* s, std::shared_ptr<Registry> reg, uint64_t id, std::shared_ptr<Listener> l, Limits lim,
       Stream&& stream)
      : ConnBase(s, std::move(reg), id, std::move(l), lim), stream_(std::move(stream)) {}

  void start() override {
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
    net::post(stream_.get_executor(), [self = self()] {
      if (self->idle_) self->closeNow();
    });
  }

  void forceClose() override {
    net::post(stream_.get_executor(), [self = self()] { self->closeNow(); });
  }

  void abort() override { forceClose(); }

  Result<size_t> readBody(char* dst, size_t n) override {
    if (expectContinue_ && !continueSent_) {
      continueSent_ = true;
      if (auto st = writeSync("HTTP/1.1 100 Continue\r\n\r\n"); !st) return std::unexpected(st.error());
    }
    auto w = std::make_shared<Waiter>();
    net::post(stream_.get_executor(), [self = self(), w, dst, n] {
      if (self->closed_) return w->complete(net::error::not_connected, 0);
      if (self->parser_->is_done()) return w->complete({}, 0);
      self->parser_->get().body().data = dst;
      self->parser_->get().body().size = n;
      self->tcp().expires_at(self->readDeadline_);
      http::async_read(self->stream_, self->buf_, *self->parser_, [self, w, n](beast::error_code ec, size_t) {
        size_t got = n - self->parser_->get().body().size;
        if (ec == http::error::need_buffer) ec = {};
        if (ec) self->broken_ = true;
        w->complete(ec, got);
      });
    });
    if (!w->wait(srv_stopped())) return failMsg("http: server closed");
    if (w->n > 0) return w->n;  // an error shows again at the next read
    if (w->ec) return failMsg(ioErrorText(w->ec));
    return size_t{0};
  }

  Status writeSync(std::string data) override {
    auto w = std::make_shared<Waiter>();
    auto buf = std::make_shared<std::string>(std::move(data));
    net::post(stream_.get_executor(), [self = self(), w, buf] {
      if (self->closed_) return w->complete(net::error::not_connected, 0);
      self->tcp().expires_at(self->writeDeadline_);
      net::async_write(self->stream_, net::buffer(*buf), [self, w, buf](beast::error_code ec, size_t k) {
        if (ec) self->broken_ = true;
        w->complete(ec, k);
      });
    });
    if (!w->wait(srv_stopped())) return failMsg("http: server closed");
    if (w->ec) return failMsg("write: " + ioErrorText(w->ec));
    return ok();
  }

  void finish(std::string data, bool keepAlive) override {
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
  }

 private:
  std::shared_ptr<Conn> self() { return std::static_pointer_cast<Conn>(shared_from_this()); }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
  const std::atomic<bool>& srv_stopped();
  bool srvDraining();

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

  void readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(lim.maxHeader));
    parser_->body_limit(boost::none);  // the cap belongs to each route (Request::limitBody)
    auto now = Clock::now();
    readDeadline_ = now + lim.read;
    tcp().expires_at(std::min(now + lim.header, readDeadline_));
    http::async_read_header(stream_, buf_, *parser_,
                            [self = self()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) return reject("431 Request Header Fields Too Large");
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return reject("400 Bad Request");
    if (ec) return closeNow();
    auto& m = parser_->get();
    Request r;
    r.method = std::string(m.method_string());
    r.target = std::string(m.target());
    r.version = m.version() >= 11 ? 11 : 10;
    for (const auto& f : m) r.headers.add(f.name_string(), f.value());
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
      return reject("400 Bad Request");
    }
    size_t q = pathPart.find('?');
    auto decoded = unescape(pathPart.substr(0, q), false);
    if (!decoded) return reject("400 Bad Request");
    r.path = std::move(*decoded);
    if (q != std::string_view::npos) r.rawQuery = std::string(pathPart.substr(q + 1));
    if (r.version >= 11 && !r.headers.has("Host"))
      return reject("400 Bad Request: missing required Host header");
    if (parser_->is_done())
      r.contentLength = 0;
    else if (parser_->chunked())
      r.contentLength = -1;
    else
      r.contentLength = static_cast<int64_t>(parser_->content_length().value_or(0));
    beast::error_code e2;
    auto ep = tcp().socket().remote_endpoint(e2);
    if (!e2) {
      r.peer = IPAddr::parse(ep.address().to_string());
      r.peerPort = ep.port();
      std::string ip = r.peer ? r.peer->str() : ep.address().to_string();
      r.remoteAddr = (r.peer && !r.peer->v4() ? "[" + ip + "]" : ip) + ":" + std::to_string(ep.port());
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
    bool keepAlive = parser_->keep_alive();
    tcp().expires_never();
    srv->runHandler(shared_from_this(), std::move(r), keepAlive);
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
    closed_ = true;
    idle_ = false;
    beast::error_code ec;
    tcp().socket().shutdown(tcp::socket::shutdown_both, ec);
    tcp().close();
  }

  Stream stream_;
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
};

template <class Stream>
const std::atomic<bool>& Conn<Stream>::srv_stopped() {
  return srv->stopped;
}

template <class Stream>
bool Conn<Stream>::srvDraining() {
  return srv->draining.load();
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
  auto held = std::make_shared<Request>(std::move(req));
  pool->submit([this, conn = std::move(conn), held, keepAlive] {
    Request& req = *held;
    req.setBodySource(std::make_shared<ConnBody>(conn));
    ServerWriter w(conn, req, keepAlive, draining);
    const Handler& h = conn->listener->handler ? conn->listener->handler : handler;
    try {
      h(w, req);
    } catch (const AbortHandler&) {
      return conn->abort();
    } catch (const std::exception& e) {
      reportFailure(req, e.what());
      w.failed();
    } catch (...) {
      reportFailure(req, "unknown exception");
      w.failed();
    }
    w.finish();
  });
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
