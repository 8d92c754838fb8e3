/*
 * Delivers one message over SMTP in a single blocking call. deliver checks the addresses, takes a
 * copy of the process-wide Transport, dials, and hands the socket to a Conn, which owns it from
 * then on. Over that connection readReply parses the server's numbered answers, command pairs a
 * line with the codes it accepts, hello collects the extensions and runAuth drives an Auth object.
 * TLS has to be up before runAuth, because the authenticators refuse a plain connection. The
 * socket is non-blocking, and polling against a deadline turns a silent server into an error.
 */
#include "shared/mail/smtp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/mail/address.h"
#include "shared/mail/advice.h"

namespace tessary::mail {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// These two bound what a server can make the client hold. The line limit is tested only while the
// buffer has no line end, so a somewhat longer line can pass: 4096 bytes waiting, then a chunk of
// 4096 that ends in the line feed, give a line of 8191.
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxReplyLines = 200;

std::mutex& transportMu() {
  static std::mutex mu;
  return mu;
}
// The reference leads to shared state, so callers hold transportMu for as long as they use it.
std::optional<Transport>& transportOverride() {
  static std::optional<Transport> t;
  return t;
}

// Changes ASCII letters only, so the result doesn't depend on the locale and other bytes pass
// through.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lowerTrim(std::string_view s) {
  std::string out(text::trimAscii(s));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}


bool isIpLiteral(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return inet_pton(AF_INET6, host.c_str(), &a6) == 1 || inet_pton(AF_INET, host.c_str(), &a4) == 1;
}

// Takes the oldest entry of OpenSSL's error queue, usually the cause, and empties the rest so that
// a later call isn't blamed for it. Empty when nothing was queued.
std::string sslErrorText() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// One connection: plain until startTls, with one deadline for every read and write.
class Conn {
 public:
  // Takes ownership of fd. Non-blocking mode is set here whatever the dial step returned, since a
  // blocking read or write would never come back to wait and its deadline.
  Conn(int fd, std::string addr) : fd_(fd), addr_(std::move(addr)) {
    int flags = ::fcntl(fd_, F_GETFL, 0);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  }
  // SSL_set_fd doesn't hand the descriptor over, so SSL_free leaves it open and it is closed here,
  // after the session that uses it is gone.
  ~Conn() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  // A copy would free the session and close the descriptor twice.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  void setDeadline(Steady::time_point d) { deadline_ = d; }
  bool tls() const { return ssl_ != nullptr; }
  bool buffered() const { return !buf_.empty(); }

  // Call at most once per connection, with buf_ empty. A failed handshake leaves ssl_ set, so
  // tls() is true even then: after an error the caller must drop the connection and not go by
  // tls().
  Status startTls(const std::string& host, const std::string& caFile) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) return failMsg("tls: " + sslErrorText());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx_)
                                : SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
    if (loaded != 1) return failMsg("tls: the trusted certificates could not be loaded");
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr) return failMsg("tls: " + sslErrorText());
    SSL_set_fd(ssl_, fd_);
    // Trusted roots alone would accept a certificate issued for some other host, so the name is
    // matched too. An address is compared with the certificate's IP entries and gets no server
    // name extension, which carries only host names.
    if (isIpLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_, host.c_str());
      SSL_set1_host(ssl_, host.c_str());
    }
    ERR_clear_error();
    // On a non-blocking socket the handshake stops whenever it needs the peer. OpenSSL says which
    // direction it waits for, and the same call is then repeated until it finishes or the deadline
    // passes.
    for (;;) {
      int r = SSL_connect(ssl_);
      if (r == 1) return {};
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (auto st = wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, "tls handshake"); !st) return st;
        continue;
      }
      // The verify result is asked first because it names the reason, such as an unknown issuer or
      // a wrong name, where the error queue has only a general failure.
      long v = SSL_get_verify_result(ssl_);
      if (v != X509_V_OK)
        return failMsg(std::string("tls: failed to verify certificate: ") + X509_verify_cert_error_string(v));
      std::string why = sslErrorText();
      if (why.empty())
        why = e == SSL_ERROR_SYSCALL && errno != 0 ? std::strerror(errno) : "connection closed";
      return failMsg("tls: handshake failed: " + why);
    }
  }

  // Returns success only when every byte was handed over. Each round drops what was taken from the
  // front of data, so a partial write goes on where it stopped.
  Status writeAll(std::string_view data) {
    while (!data.empty()) {
      if (ssl_ != nullptr) {
        size_t n = 0;
        // SSL_get_error looks at the thread's error queue as well, so an entry left by earlier
        // work would make a mere wait look like a failure.
        ERR_clear_error();
        int r = SSL_write_ex(ssl_, data.data(), data.size(), &n);
        if (r == 1) {
          data.remove_prefix(n);
          continue;
        }
        int e = SSL_get_error(ssl_, r);
        // TLS may have to read before it can write, hence both directions. data is unchanged on
        // this path, so the retry passes the same pointer and length, as OpenSSL requires.
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
          if (auto st = wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, "write tcp " + addr_); !st)
            return st;
          continue;
        }
        return failMsg("write tcp " + addr_ + ": " + lostText());
      }
      // MSG_NOSIGNAL turns a write to a closed connection into an error here; by default it would
      // raise SIGPIPE and end the process.
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (auto st = wait(POLLOUT, "write tcp " + addr_); !st) return st;
        continue;
      }
      return failMsg("write tcp " + addr_ + ": " + std::strerror(errno));
    }
    return {};
  }

  // Gives one line without its line end. Whatever arrived behind it stays in buf_ for the next
  // call: after "250-a\r\n250 b\r\n" in one chunk, the second call returns "250 b" without
  // touching the socket.
  Result<std::string> readLine() {
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buf_.size() > kMaxLine) return failMsg("smtp: the mail server sent a line that is too long");
      char chunk[4096];
      if (ssl_ != nullptr) {
        size_t n = 0;
        ERR_clear_error();
        int r = SSL_read_ex(ssl_, chunk, sizeof chunk, &n);
        if (r == 1) {
          buf_.append(chunk, n);
          continue;
        }
        int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
          if (auto st = wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, "read tcp " + addr_); !st)
            return std::unexpected(st.error());
          continue;
        }
        return failMsg("read tcp " + addr_ + ": " + lostText());
      }
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buf_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) return failMsg("read tcp " + addr_ + ": the mail server closed the connection (EOF)");
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (auto st = wait(POLLIN, "read tcp " + addr_); !st) return std::unexpected(st.error());
        continue;
      }
      return failMsg("read tcp " + addr_ + ": " + std::strerror(errno));
    }
  }

 private:
  std::string lostText() {
    // A peer that hangs up without closing the secure session is a lost connection all the same.
    if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      return "the mail server closed the connection (EOF)";
    }
    std::string why = sslErrorText();
    return why.empty() ? "the mail server closed the connection (EOF)" : why;
  }

  // Waits until the socket is ready or the deadline has passed. Readiness includes an error or
  // hang-up, which the caller's next read or write then reports. Each poll lasts a second at most
  // and the time left is worked out anew, so an interrupted poll can't extend the limit.
  Status wait(short events, const std::string& what) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now());
      if (left.count() <= 0) return failMsg(what + ": i/o timeout");
      pollfd p{fd_, events, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
      if (r > 0) return {};
      if (r < 0 && errno != EINTR) return failMsg(what + ": " + std::strerror(errno));
    }
  }

  int fd_;
  std::string addr_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  // Bytes received but not yet returned as lines. Plain and decrypted bytes share it, which is why
  // deliver insists that it is empty before STARTTLS goes on to the handshake.
  std::string buf_;
  // A point in time, not a span per call: a server that trickles its answers can't stretch the
  // session.
  Steady::time_point deadline_ = Steady::now() + 90s;
};

struct Reply {
  int code = 0;
  std::vector<std::string> lines;  // the text after the code of each line
  std::string text() const {
    std::string t;
    for (size_t i = 0; i < lines.size(); ++i) t += (i ? " " : "") + lines[i];
    return t;
  }
  // The server's own words for a message, such as "554 5.7.1 Message rejected", or the code alone
  // when it sent no text.
  std::string error() const {
    return text().empty() ? std::to_string(code) : std::to_string(code) + " " + text();
  }
};

// Collects one reply, which may span several lines: a hyphen after the code announces another, a
// blank ends it. "250-localhost" and "250 AUTH PLAIN" give code 250 with the lines "localhost" and
// "AUTH PLAIN". A bare "250" also ends a reply.
Result<Reply> readReply(Conn& c) {
  Reply r;
  for (size_t n = 0; n < kMaxReplyLines; ++n) {
    auto line = c.readLine();
    if (!line) return std::unexpected(line.error());
    bool digits = line->size() >= 3 && std::isdigit(static_cast<unsigned char>((*line)[0])) &&
                  std::isdigit(static_cast<unsigned char>((*line)[1])) &&
                  std::isdigit(static_cast<unsigned char>((*line)[2]));
    if (!digits || (line->size() > 3 && (*line)[3] != '-' && (*line)[3] != ' '))
      return failMsg("smtp: the mail server's reply can't be read: " + text::quoted(*line));
    // The three digits were checked above, so stoi can't throw.
    int code = std::stoi(line->substr(0, 3));
    if (n > 0 && code != r.code)
      return failMsg("smtp: the mail server's reply can't be read: " + text::quoted(*line));
    r.code = code;
    r.lines.push_back(line->size() > 4 ? line->substr(4) : "");
    if (line->size() <= 3 || (*line)[3] == ' ') return r;
  }
  return failMsg("smtp: the mail server's reply is too long");
}

// Sends a command line and reads the reply; an error when the code isn't one of want.
Result<Reply> command(Conn& c, const std::string& line, std::initializer_list<int> want) {
  // The line must hold no line break of its own, or the server would read a second command;
  // deliver checks the addresses for that.
  if (auto st = c.writeAll(line + "\r\n"); !st) return std::unexpected(st.error());
  auto r = readReply(c);
  if (!r) return r;
  for (int w : want) {
    if (r->code == w) return r;
  }
  return failMsg(r->error());
}

// EHLO, and HELO when EHLO is refused; the extensions by upper-case keyword.
Result<std::map<std::string, std::string>> hello(Conn& c) {
  std::map<std::string, std::string> ext;
  auto r = command(c, "EHLO localhost", {250});
  if (!r) {
    // No extensions are known after HELO. deliver then stops on a port that needs STARTTLS, but on
    // 465 goes on and tries PLAIN.
    if (auto h = command(c, "HELO localhost", {250}); !h) return std::unexpected(h.error());
    return ext;
  }
  // The first line is the server's greeting, so the extensions start at index 1. "AUTH PLAIN
  // LOGIN" is stored as AUTH with "PLAIN LOGIN", and "STARTTLS" with an empty value.
  for (size_t i = 1; i < r->lines.size(); ++i) {
    const std::string& l = r->lines[i];
    size_t sp = l.find(' ');
    ext[upper(l.substr(0, sp))] = sp == std::string::npos ? "" : l.substr(sp + 1);
  }
  return ext;
}

// Drives the exchange: the first line names the mechanism, then each 334 challenge is decoded,
// given to the authenticator, and its answer sent back encoded. A 235 means signed in, and other
// codes become the error text.
Status runAuth(Conn& c, Auth& a) {
  auto started = a.start(c.tls());
  if (!started) return std::unexpected(started.error());
  std::string line = "AUTH " + started->first;
  if (started->second)
    line += " " + (started->second->empty() ? std::string("=") : codec::base64Encode(*started->second));
  if (auto st = c.writeAll(line + "\r\n"); !st) return st;
  for (;;) {
    auto r = readReply(c);
    if (!r) return std::unexpected(r.error());
    Result<std::optional<std::string>> resp = std::optional<std::string>();
    if (r->code == 334) {
      auto chal = codec::base64DecodeAny(r->text());
      if (!chal) return failMsg("smtp: the mail server's challenge can't be read: " + text::quoted(r->text()));
      resp = a.next(*chal, true);
    } else if (r->code == 235) {
      resp = a.next(r->text(), false);
      if (resp) return {};
    } else {
      (void)a.next(r->text(), false);
      return failMsg(r->error());
    }
    if (!resp) {
      (void)c.writeAll("*\r\n");  // ends the exchange; the connection closes next
      return std::unexpected(resp.error());
    }
    if (!*resp) return {};
    if (auto st = c.writeAll(codec::base64Encode(**resp) + "\r\n"); !st) return st;
  }
}

// The message with a dot doubled at every line start, ending with the end-of-data mark.
std::string dotStuffed(std::string_view msg) {
  // A line holding a single dot ends the data, so a dot that starts a line of the message is sent
  // as two and the server removes one. "a\r\n.b" becomes "a\r\n..b\r\n.\r\n". Text that already
  // ends in a line end gets no blank line added.
  std::string out;
  out.reserve(msg.size() + msg.size() / 64 + 8);
  bool lineStart = true;
  for (char ch : msg) {
    if (lineStart && ch == '.') out += '.';
    out += ch;
    lineStart = ch == '\n';
  }
  if (!out.ends_with("\r\n")) out += "\r\n";
  out += ".\r\n";
  return out;
}

// Sends user and password in the first line, so there is nothing left for a challenge to ask.
// Base64 hides nothing, hence the refusal without TLS.
class PlainAuth final : public Auth {
 public:
  PlainAuth(std::string u, std::string p) : user_(std::move(u)), pass_(std::move(p)) {}
  Result<std::pair<std::string, std::optional<std::string>>> start(bool tls) override {
    if (!tls) return failMsg("the connection to the mail server isn't encrypted");
    // The leading zero byte, an empty identity to act as, needs the explicit length: as a C string
    // "\0" would be empty.
    return std::pair<std::string, std::optional<std::string>>{"PLAIN",
                                                              std::string("\0", 1) + user_ + '\0' + pass_};
  }
  Result<std::optional<std::string>> next(std::string_view, bool more) override {
    if (more) return failMsg("unexpected server challenge");
    return std::optional<std::string>();
  }

 private:
  std::string user_, pass_;
};

// Sends no initial response and waits for the server's questions, so the order of the answers
// follows the server.
class LoginAuth final : public Auth {
 public:
  LoginAuth(std::string u, std::string p) : user_(std::move(u)), pass_(std::move(p)) {}
  Result<std::pair<std::string, std::optional<std::string>>> start(bool tls) override {
    if (!tls) return failMsg("the connection to the mail server isn't encrypted");
    return std::pair<std::string, std::optional<std::string>>{"LOGIN", std::nullopt};
  }
  Result<std::optional<std::string>> next(std::string_view challenge, bool more) override {
    if (!more) return std::optional<std::string>();
    std::string q = lowerTrim(challenge);
    // Servers word the prompt differently, so "Username:" and "User Name" both get the user. A
    // question that fits neither kind is an error, after which runAuth cancels with "*" and no
    // secret is given to an unknown prompt.
    if (q.find("username") != std::string::npos || q.find("user name") != std::string::npos)
      return std::optional<std::string>(user_);
    if (q.find("password") != std::string::npos) return std::optional<std::string>(pass_);
    return failMsg("unexpected question from the mail server: " + text::quoted(q));
  }

 private:
  std::string user_, pass_;
};

class XOAuth2 final : public Auth {
 public:
  XOAuth2(std::string u, std::string t) : user_(std::move(u)), token_(std::move(t)) {}
  Result<std::pair<std::string, std::optional<std::string>>> start(bool tls) override {
    if (!tls) return failMsg("the connection to the mail server isn't encrypted");
    // The "\x01" pieces stay apart from the text after them, since in one literal the escape would
    // swallow the "a" of "auth" as a hex digit.
    return std::pair<std::string, std::optional<std::string>>{
        "XOAUTH2", "user=" + user_ + "\x01" + "auth=Bearer " + token_ + "\x01\x01"};
  }
  // A further challenge carries the server's error details: an empty line lets it refuse.
  Result<std::optional<std::string>> next(std::string_view, bool more) override {
    return more ? std::optional<std::string>("") : std::optional<std::string>();
  }

 private:
  std::string user_, token_;
};

}  // namespace

// Returns a copy made under the lock, so a delivery under way keeps its settings when setTransport
// is called meanwhile.
Transport transport() {
  std::lock_guard lock(transportMu());
  if (transportOverride()) return *transportOverride();
  return Transport{.dial = dialTcp};
}

void setTransport(std::optional<Transport> t) {
  std::lock_guard lock(transportMu());
  transportOverride() = std::move(t);
}

std::string joinHostPort(std::string_view host, int64_t port) {
  std::string h(host);
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return h + ":" + std::to_string(port);
}

Result<int> dialTcp(const std::string& address, std::chrono::milliseconds limit) {
  // Taken before the lookup and shared by all addresses, so a host with several of them gets no
  // more time than a host with one.
  auto deadline = Steady::now() + limit;
  // The last colon is the port's, as an IPv6 address has colons too. "[::1]:465" splits into
  // "[::1]" and "465", and the brackets come off because getaddrinfo wants the bare address.
  size_t colon = address.rfind(':');
  std::string host = address.substr(0, colon), port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int g = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (g != 0) {
    // EAI_AGAIN is what a computer without a reachable resolver gets: the server can't be reached
    // either way, and the mail advice must say so.
    if (g == EAI_NONAME || g == EAI_NODATA || g == EAI_FAIL || g == EAI_AGAIN)
      return failMsg("dial tcp " + address + ": lookup " + host + ": no such host");
    return failMsg("dial tcp " + address + ": lookup " + host + ": " + ::gai_strerror(g));
  }
  std::string last = "no address";
  // The addresses are tried in the resolver's order and the first that connects wins. If none
  // does, last holds the reason of the final attempt.
  for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        if (left.count() <= 0) {
          ::close(fd);
          ::freeaddrinfo(res);
          return failMsg("dial tcp " + address + ": i/o timeout");
        }
        pollfd p{fd, POLLOUT, 0};
        int pr = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (pr > 0) break;
        if (pr < 0 && errno != EINTR) break;
      }
      // A failed connect makes the socket writable too, so the outcome has to be fetched. It goes
      // into errno so that the code below treats late and immediate failures alike.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      r = err == 0 ? 0 : -1;
      errno = err;
    }
    if (r == 0) {
      ::freeaddrinfo(res);
      // The dialogue is made of short lines that each wait for an answer, so small packets are
      // sent at once and not held back to be joined.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    // errno is read before the socket is closed, as close may change it.
    last = errno == ECONNREFUSED ? "connect: connection refused"
                                 : std::string("connect: ") + std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(res);
  return failMsg("dial tcp " + address + ": " + last);
}

// Compares whole words, so "XPLAIN" in the list doesn't count as PLAIN.
bool hasMech(std::string_view mechs, std::string_view m) {
  std::string list = upper(mechs);
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t sp = rest.find(' ');
    if (rest.substr(0, sp) == m) return true;
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  return false;
}

std::unique_ptr<Auth> plainAuth(std::string user, std::string pass) {
  return std::make_unique<PlainAuth>(std::move(user), std::move(pass));
}
std::unique_ptr<Auth> loginAuth(std::string user, std::string pass) {
  return std::make_unique<LoginAuth>(std::move(user), std::move(pass));
}
std::unique_ptr<Auth> xoauth2(std::string user, std::string token) {
  return std::make_unique<XOAuth2>(std::move(user), std::move(token));
}

Status deliver(const Settings& ms, const std::string& from, const std::vector<std::string>& rcpts,
               std::string_view msg, const TokenSource& token) {
  // Turns protocol and network errors into advice. Texts already written for the user are returned
  // directly and don't pass through it.
  auto friendly = [](const Error& e) { return failMsg(friendlyMailErr(e.message())); };
  // What goes into a command is checked before anything is contacted.
  if (hasControl(from))
    return failMsg("The sender address holds a line break or control character, so the email wasn't sent.");
  // An address that fails validEmail may still go to the server, which can judge it, unless it has
  // angle brackets: those would break the brackets put around it in MAIL FROM.
  if (!validEmail(from) && from.find_first_of("<>") != std::string::npos)
    return failMsg("The sender address isn't an email address, so the email wasn't sent.");
  for (const auto& r : rcpts) {
    if (hasControl(r))
      return failMsg("An email address holds a line break or control character, so the email wasn't sent.");
  }

  Transport t = transport();
  int64_t port = ms.port == 0 ? 587 : ms.port;
  std::string address = joinHostPort(ms.host, port);
  auto dialStart = Steady::now();
  auto fd = t.dial(address, t.connectLimit);
  if (!fd) return friendly(fd.error());
  auto connected = Steady::now();
  Conn c(*fd, address);
  // On 465 the server expects the handshake before it greets, so reading first would stall. The
  // handshake shares the connect limit with the dial.
  if (port == 465) {
    c.setDeadline(dialStart + t.connectLimit);
    if (auto st = c.startTls(ms.host, t.caFile); !st) return friendly(st.error());
  }
  c.setDeadline(connected + t.sessionLimit);

  auto greet = readReply(c);
  if (!greet) return friendly(greet.error());
  if (greet->code != 220) return friendly(Error::msg(greet->error()));
  auto ext = hello(c);
  if (!ext) return friendly(ext.error());
  if (!c.tls()) {
    if (!ext->contains("STARTTLS"))
      return failMsg(fmt::format(
          "That mail server doesn't offer a secure connection on port {}. Try port 587 or 465.", port));
    if (auto r = command(c, "STARTTLS", {220}); !r) return friendly(r.error());
    // Anything sent before the handshake could be smuggled into the secure session.
    if (c.buffered())
      return friendly(Error::msg("smtp: the mail server sent data before the secure connection began"));
    if (auto st = c.startTls(ms.host, t.caFile); !st) return friendly(st.error());
    // The first list arrived unencrypted and is discarded. Many servers also offer AUTH only once
    // the connection is secure.
    ext = hello(c);
    if (!ext) return friendly(ext.error());
  }

  std::string mechs = ext->contains("AUTH") ? ext->at("AUTH") : "";
  std::unique_ptr<Auth> auth;
  if (ms.usesMS()) {
    auto tok = token ? token(ms)
                     : failMsg(
                           "Not signed in to Microsoft yet - on the Setup page (Email for invoices) click "
                           "Sign in with Microsoft.");
    // The token is asked for only once the connection is encrypted, and its error is passed on as
    // it stands.
    if (!tok) return std::unexpected(tok.error());
    std::string user(text::trimAscii(ms.msAccount));
    if (user.empty()) user = text::trimAscii(ms.user);
    auth = xoauth2(user, *tok);
  } else if (!mechs.empty() && !hasMech(mechs, "PLAIN") && hasMech(mechs, "LOGIN")) {
    auth = loginAuth(ms.user, ms.pass);
  } else {
    auth = plainAuth(ms.user, ms.pass);
  }
  if (auto st = runAuth(c, *auth); !st) return failMsg(friendlyAuthErr(st.error().message(), ms));

  if (auto r = command(c, "MAIL FROM:<" + from + ">", {250}); !r) return friendly(r.error());
  for (const auto& rcpt : rcpts) {
    // 251 means the server will forward the message, which counts as accepted. One refused
    // recipient ends the session before DATA, so nobody gets the message.
    if (auto r = command(c, "RCPT TO:<" + rcpt + ">", {250, 251}); !r) return friendly(r.error());
  }
  if (auto r = command(c, "DATA", {354}); !r) return friendly(r.error());
  if (auto st = c.writeAll(dotStuffed(msg)); !st) return friendly(st.error());
  // Until this answer the message isn't accepted, even though all of it was sent.
  auto accepted = readReply(c);
  if (!accepted) return friendly(accepted.error());
  if (accepted->code != 250) return friendly(Error::msg(accepted->error()));
  if (auto r = command(c, "QUIT", {221}); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace tessary::mail
