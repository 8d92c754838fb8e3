#pragma once
// The answer side: ResponseWriter, Handler and Middleware, and the small answers every program
// uses (plain-text errors, redirects, 404, cookies).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/headers.h"
#include "shared/web/request.h"

namespace tessary::web {

// The answer to one request. Headers may be changed until writeHeader or the first write; the
// status defaults to 200 at the first write. Without a Content-Type, an answer with a body gets
// "text/plain; charset=utf-8".
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual Headers& header() = 0;
  // Sets the status; later calls are ignored. Headers are taken as they are now.
  virtual void writeHeader(int status) = 0;
  // Writes body bytes (after an implicit writeHeader(200)). Fails when the status allows no
  // body (1xx, 204, 304), when the connection is gone, or past a declared Content-Length.
  virtual Status write(std::string_view bytes) = 0;
  // Writes len bytes of the file fd from offset as body bytes, as write would; the file must not
  // change until the answer is sent (a SealedBody). A plain connection sends them from the
  // kernel's pages; anything else reads them and writes them.
  virtual Status writeFile(int fd, int64_t offset, size_t len);
  // Writes bytes that stay as they are while held lives, as write would: a writer that sends its
  // answer after the handler returns may keep them uncopied until then.
  virtual Status writeHeld(std::string_view bytes, std::shared_ptr<const void> held) {
    (void)held;
    return write(bytes);
  }
  // Sends what is buffered now (streamed answers).
  virtual void flush() {}
  // True once writeHeader or write was called.
  virtual bool wroteHeader() const = 0;
  // Keeps held until the answer is on its way, for releases the client needn't wait for; a
  // writer without a connection lets it go at once.
  virtual void holdUntilAnswered(std::shared_ptr<void> held) { (void)held; }
};

using Handler = std::function<void(ResponseWriter&, Request&)>;
using Middleware = std::function<Handler(Handler)>;

// Thrown by a handler to abandon its answer: the server drops the connection without one,
// and the web guard lets it pass without logging.
struct AbortHandler {};

// A ResponseWriter that passes everything to another one; wrappers override what they change.
class ForwardingWriter : public ResponseWriter {
 public:
  explicit ForwardingWriter(ResponseWriter& inner) : inner_(inner) {}
  Headers& header() override { return inner_.header(); }
  void writeHeader(int status) override { inner_.writeHeader(status); }
  Status write(std::string_view bytes) override { return inner_.write(bytes); }
  // Through write: a wrapper that changes the bytes sees them.
  Status writeHeld(std::string_view bytes, std::shared_ptr<const void>) override { return write(bytes); }
  void flush() override { inner_.flush(); }
  bool wroteHeader() const override { return inner_.wroteHeader(); }
  void holdUntilAnswered(std::shared_ptr<void> held) override { inner_.holdUntilAnswered(std::move(held)); }

 protected:
  ResponseWriter& inner_;
};

// Applies middleware so that the first in the list is the outermost.
Handler chain(Handler h, std::initializer_list<Middleware> outerFirst);

const char* statusText(int status);
bool bodyAllowed(int status);

// A plain-text error: Content-Type "text/plain; charset=utf-8", nosniff, the status, the text and
// a newline. Drops a Content-Length set earlier.
void error(ResponseWriter& w, std::string_view text, int status);
// 404 "404 page not found".
void notFound(ResponseWriter& w, Request& r);
// A redirect to url (a path, kept relative to the server) with a short HTML note for GET/HEAD.
void redirect(ResponseWriter& w, Request& r, std::string_view url, int status);
Handler notFoundHandler();
Handler redirectHandler(std::string url, int status);
// Removes the prefix from the path before handing on; 404 when the path lacks it.
Handler stripPrefix(std::string prefix, Handler h);
// Every answer says that no other page may show it in a frame (a framed page can be clicked
// through by a page on top of it).
Handler refuseFraming(Handler h);

struct Cookie {
  std::string name;
  std::string value;
  std::string path;
  std::string domain;
  std::optional<int64_t> expiresUnix;  // Expires=
  std::optional<int64_t> maxAge;       // Max-Age=; 0 or less deletes ("Max-Age=0")
  bool secure = false;
  bool httpOnly = false;
  std::string sameSite;  // "Lax", "Strict", "None" or ""
};
// Adds a Set-Cookie header.
void setCookie(ResponseWriter& w, const Cookie& c);
std::string cookieText(const Cookie& c);

// An HTTP date: "Mon, 02 Jan 2006 15:04:05 GMT".
std::string httpDate(int64_t unixSeconds);

// The request accepts gzip: its Accept-Encoding holds "gzip" anywhere.
bool acceptsGzip(const Request& r);

}  // namespace tessary::web
