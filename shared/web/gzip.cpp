/*
 * Sits between a handler and the real response writer and passes body bytes through zlib when the
 * answer qualifies. The first writeHeader or write settles the choice; from then on a non-null z_
 * means compressing, and write, flush and close feed the same stream through pump. The middleware
 * builds one writer per request and closes it whether the handler returns or throws.
 */
#include "shared/web/gzip.h"

#include <zlib.h>

namespace tessary::web {

struct GzipWriter::Stream {
  z_stream z{};
  bool ok = false;
  // deflateEnd may only run on a stream that deflateInit2 has set up, which ok records.
  ~Stream() {
    if (ok) deflateEnd(&z);
  }
};

bool compressible(std::string_view ct) {
  return ct.starts_with("text/") || ct.find("javascript") != std::string_view::npos ||
         ct.find("json") != std::string_view::npos || ct.find("svg") != std::string_view::npos ||
         ct.find("manifest") != std::string_view::npos;
}

GzipWriter::GzipWriter(ResponseWriter& inner, const Request& r, Qualifies qualifies, int level)
    : ForwardingWriter(inner), head_(r.method == "HEAD"), qualifies_(std::move(qualifies)), level_(level) {}

GzipWriter::~GzipWriter() = default;

void GzipWriter::writeHeader(int status) {
  if (!decided_) {
    decided_ = true;
    Headers& h = inner_.header();
    if (!head_ && bodyAllowed(status) && !inner_.wroteHeader() && qualifies_ && qualifies_(h)) {
      auto s = std::make_unique<Stream>();
      if (deflateInit2(&s->z, level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        s->ok = true;
        z_ = std::move(s);
        // Headers have to change before inner_.writeHeader below; the compressed size isn't known
        // yet, so no length replaces this one.
        h.del("Content-Length");
        h.set("Content-Encoding", "gzip");
        h.addToken("Vary", "Accept-Encoding");
      }
    }
  }
  inner_.writeHeader(status);
}

Status GzipWriter::pump(int mode) {
  char out[16384];
  // A full buffer can mean zlib holds more output, so the loop goes on until some room is left:
  // 40000 bytes leave as 16384, 16384 and 7232.
  do {
    z_->z.next_out = reinterpret_cast<Bytef*>(out);
    z_->z.avail_out = sizeof out;
    int rc = deflate(&z_->z, mode);
    if (rc == Z_STREAM_ERROR) return failMsg("gzip: compression failed");
    size_t n = sizeof out - z_->z.avail_out;
    if (n) {
      if (auto st = inner_.write(std::string_view(out, n)); !st) return st;
    }
  } while (z_->z.avail_out == 0);
  return ok();
}

Status GzipWriter::write(std::string_view bytes) {
  if (!decided_) writeHeader(200);
  if (!z_) return inner_.write(bytes);
  if (closed_) return failMsg("gzip: write after close");
  if (bytes.empty()) return ok();
  z_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z_->z.avail_in = static_cast<uInt>(bytes.size());
  return pump(Z_NO_FLUSH);
}

void GzipWriter::flush() {
  if (z_ && !closed_) (void)pump(Z_SYNC_FLUSH);
  inner_.flush();
}

Status GzipWriter::close() {
  if (!z_ || closed_) return ok();
  // Set before pump, so that a later close or flush leaves the stream alone even when this one
  // fails.
  closed_ = true;
  z_->z.next_in = nullptr;
  z_->z.avail_in = 0;
  return pump(Z_FINISH);
}

Middleware gzipAnswers(std::string pathPrefix, GzipWriter::Qualifies qualifies, int level) {
  return [=](Handler next) -> Handler {
    return [=](ResponseWriter& w, Request& r) {
      if (!r.path.starts_with(pathPrefix) || !acceptsGzip(r)) return next(w, r);
      GzipWriter gz(w, r, qualifies, level);
      try {
        next(gz, r);
      } catch (...) {
        (void)gz.close();
        throw;
      }
      (void)gz.close();
    };
  };
}

Middleware gzipJson() {
  return gzipAnswers(
      "/api/",
      [](const Headers& h) {
        return !h.has("Content-Encoding") && h.get("Content-Type").starts_with("application/json");
      },
      1);
}

}  // namespace tessary::web
