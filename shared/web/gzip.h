#pragma once
// Gzip-compressed answers, decided once at the first header or body write: only when the request
// accepts gzip and the answer qualifies (by its headers at that moment), never for 204/304 or HEAD.

#include <functional>
#include <memory>
#include <string>

#include "shared/web/response.h"

namespace tessary::web {

// A type worth compressing: "text/..." or one that mentions javascript, json, svg or manifest.
bool compressible(std::string_view contentType);

class GzipWriter : public ForwardingWriter {
 public:
  using Qualifies = std::function<bool(const Headers&)>;
  GzipWriter(ResponseWriter& inner, const Request& r, Qualifies qualifies, int level = 1);
  ~GzipWriter() override;

  void writeHeader(int status) override;
  Status write(std::string_view bytes) override;
  void flush() override;
  // Ends the compressed stream (when compressing). Call once after the handler.
  Status close();
  bool compressing() const { return z_ != nullptr; }

 private:
  Status pump(int mode);
  bool head_;
  Qualifies qualifies_;
  int level_;
  bool decided_ = false;
  bool closed_ = false;
  struct Stream;
  std::unique_ptr<Stream> z_;
};

// Compresses answers under pathPrefix for clients that accept gzip, when qualifies holds at the
// first write. The compressor is closed after the handler returns or fails.
Middleware gzipAnswers(std::string pathPrefix, GzipWriter::Qualifies qualifies, int level = 1);
// JSON answers under "/api/": no Content-Encoding yet and a Content-Type beginning with
// "application/json", at the fastest level.
Middleware gzipJson();

}  // namespace tessary::web
