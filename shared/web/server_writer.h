#pragma once
// Inside the HTTP server (not for handlers): the answer writer that frames a handler's answer for
// the wire (status line, headers, Content-Length or chunks, HEAD, keep-alive) and hands the bytes
// to its connection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/web/response.h"

namespace tessary::web {

// Pieces of an answer written in one go without first copying them together; at most kMaxParts.
using Parts = std::span<const std::string_view>;
inline constexpr size_t kMaxParts = 5;

// Where an answer's bytes go: the connection it came on.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  // Writes now, blocking until the bytes went out.
  virtual Status writeSync(Parts parts) = 0;
  // writeSync for bytes a sendFile follows at once: the connection may hold them back so that they
  // leave with the file's first bytes (one packet and one wake-up for a small answer, not two).
  virtual Status writeSyncBeforeFile(Parts parts) { return writeSync(parts); }
  // Sends the last bytes of the answer and returns at once. True when they went out from this
  // thread and the connection stays with it (the server then waits on it for the next request).
  virtual bool finish(Parts parts, bool keepAlive) = 0;
  // Drops the connection without (the rest of) an answer.
  virtual void abort() = 0;
  // Writes len bytes of the unchanging file fd from offset now, blocking until they went out;
  // read and written through writeSync unless the connection can send the file as it is.
  virtual Status sendFile(int fd, int64_t offset, size_t len);
};

// Used only by the thread that runs the handler.
class ServerWriter : public ResponseWriter {
 public:
  // draining: the server is shutting down, so the connection closes after this answer.
  ServerWriter(std::shared_ptr<AnswerSink> sink, Request& req, bool keepAlive,
               const std::atomic<bool>& draining);

  Headers& header() override { return header_; }
  bool wroteHeader() const override { return status_ != 0; }
  void writeHeader(int status) override;
  Status write(std::string_view b) override;
  Status writeFile(int fd, int64_t offset, size_t len) override;
  Status writeHeld(std::string_view b, std::shared_ptr<const void> held) override;
  void flush() override;
  void holdUntilAnswered(std::shared_ptr<void> held) override { held_.push_back(std::move(held)); }

  // After the handler returned. True when the connection stays with this thread (AnswerSink::finish).
  bool finish();
  // A failure escaped the handler: 500 when nothing was sent yet, else drop the connection.
  void failed();

 private:
  bool wantKeepAlive() const;
  std::string chunkLine(size_t n) const;
  std::string headerBlock(bool final);
  Status sendBuffered(std::string_view extra, bool fileFollows = false);
  Status mayWrite(size_t n);
  void unhold();

  std::shared_ptr<AnswerSink> sink_;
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
  // Bytes after buf_'s, not copied: they stay valid while held_ lives.
  std::string_view heldBytes_;
  std::vector<std::shared_ptr<const void>> held_;  // until finish sent the answer
};

}  // namespace tessary::web
