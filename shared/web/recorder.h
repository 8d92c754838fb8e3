#pragma once
// In-process dispatch: a ResponseWriter that keeps the answer in memory, so a program can call its
// own routes (for example to attach a PDF it serves) without a socket.

#include <string>

#include "shared/web/response.h"

namespace tessary::web {

class Recorder : public ResponseWriter {
 public:
  Headers& header() override { return header_; }
  void writeHeader(int status) override;
  Status write(std::string_view bytes) override;
  bool wroteHeader() const override { return status_ != 0; }

  // The answer: the status (200 when the handler wrote nothing), the headers as they stood at
  // writeHeader (or as they are now when nothing was written), the body.
  int status() const { return status_ ? status_ : 200; }
  const Headers& headers() const { return status_ ? sent_ : header_; }
  const std::string& body() const { return body_; }
  // The whole answer as one text for byte-exact comparisons: the status, each header as
  // "Name: value" in order, a blank line, the body; lines end in "\n".
  std::string text() const;

 private:
  Headers header_;
  Headers sent_;
  int status_ = 0;
  std::string body_;
};

// Runs the handler on the request and returns the recorded answer. A handler that throws
// AbortHandler or anything else gives status 500 with what it wrote so far.
Recorder serveInProcess(const Handler& h, Request& r);

}  // namespace tessary::web
