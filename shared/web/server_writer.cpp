#include "shared/web/server_writer.h"

#include <charconv>
#include <chrono>

#include "shared/web/sealed.h"

namespace tessary::web {

namespace {

constexpr size_t kBufferLimit = 64 * 1024;  // answers up to this size go out with a Content-Length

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

bool validHeaderName(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  return true;
}

}  // namespace

ServerWriter::ServerWriter(std::shared_ptr<AnswerSink> sink, Request& req, bool keepAlive,
                           const std::atomic<bool>& draining)
    : sink_(std::move(sink)),
      req_(req),
      head_(req.method == "HEAD"),
      keepAlive_(keepAlive),
      draining_(draining) {}

void ServerWriter::writeHeader(int status) {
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

// Whether n more body bytes may be written now; counts them when they may.
Status ServerWriter::mayWrite(size_t n) {
  if (!status_) writeHeader(200);
  if (!bodyAllowed(status_))
    return failMsg("http: request method or response status code does not allow body");
  if (broken_) return failMsg("http: connection has been closed");
  if (declared_ >= 0 && written_ + static_cast<int64_t>(n) > declared_)
    return failMsg("http: wrote more than the declared Content-Length");
  written_ += static_cast<int64_t>(n);
  return ok();
}

Status ServerWriter::write(std::string_view b) {
  if (auto st = mayWrite(b.size()); !st) return st;
  if (head_) return ok();
  unhold();
  if (buf_.size() + b.size() >= kBufferLimit) return sendBuffered(b);  // b goes out uncopied
  buf_.append(b);
  return ok();
}

// The last bytes of an answer sent after the handler returns go out with its header in one write,
// straight from where they are kept; more after them, and they are copied as write's are.
Status ServerWriter::writeHeld(std::string_view b, std::shared_ptr<const void> held) {
  if (auto st = mayWrite(b.size()); !st) return st;
  if (head_) return ok();
  unhold();
  if (buf_.size() + b.size() >= kBufferLimit) return sendBuffered(b);
  heldBytes_ = b;
  held_.push_back(std::move(held));
  return ok();
}

// Held bytes followed by more: copied into the buffer, which keeps them in order.
void ServerWriter::unhold() {
  if (heldBytes_.empty()) return;
  buf_.append(heldBytes_);
  heldBytes_ = {};
}

Status ServerWriter::writeFile(int fd, int64_t offset, size_t len) {
  // Only an answer of a declared length goes out as the file itself; others frame their pieces.
  if (!status_) writeHeader(200);
  if (declared_ < 0 || chunked_) return ResponseWriter::writeFile(fd, offset, len);
  if (auto st = mayWrite(len); !st) return st;
  if (head_) return ok();
  if (auto st = sendBuffered({}, len > 0); !st) return st;
  auto st = sink_->sendFile(fd, offset, len);
  if (!st) broken_ = true;
  return st;
}

Status AnswerSink::sendFile(int fd, int64_t offset, size_t len) {
  return readChunks(fd, offset, len, [this](std::string_view piece) {
    const std::string_view parts[] = {piece};
    return writeSync(parts);
  });
}

void ServerWriter::flush() {
  if (!status_) writeHeader(200);
  (void)sendBuffered({});
}

// After the handler returned. True when the connection stays with this thread (AnswerSink::finish).
bool ServerWriter::finish() {
  if (!status_) writeHeader(200);
  if (broken_) {
    sink_->abort();
    return false;
  }
  std::string head;
  std::string_view body, tail;
  if (!headersSent_) {
    head = headerBlock(true);
    if (!head_) body = buf_;
  } else {
    unhold();
    if (!buf_.empty()) {
      head = chunkLine(buf_.size());
      body = buf_;
    }
    if (chunked_) tail = buf_.empty() ? "0\r\n\r\n" : "\r\n0\r\n\r\n";
    if (declared_ >= 0 && written_ < declared_ && !head_) keepAlive_ = false;  // the client waits for more
    if (closeDelimited_) keepAlive_ = false;
  }
  if (req_.bodyTooBig()) keepAlive_ = false;
  const std::string_view parts[] = {head, body, heldBytes_, tail};
  bool stays = sink_->finish(parts, keepAlive_);
  heldBytes_ = {};
  held_.clear();
  return stays;
}

// A failure escaped the handler: 500 when nothing was sent yet, else drop the connection.
void ServerWriter::failed() {
  if (headersSent_) {
    broken_ = true;
    return;
  }
  header_.clear();
  status_ = 0;
  declared_ = -1;
  written_ = 0;
  buf_.clear();
  heldBytes_ = {};
  header_.set("Connection", "close");
  error(*this, "500 Internal Server Error", 500);
}

bool ServerWriter::wantKeepAlive() const {
  return keepAlive_ && !req_.bodyTooBig() && !draining_ && !equalFold(sent_.get("Connection"), "close");
}

// The size line that starts a chunk of n bytes; "" when the answer is not chunked.
std::string ServerWriter::chunkLine(size_t n) const {
  if (!chunked_) return {};
  char hex[20];
  auto [end, ec] = std::to_chars(hex, hex + sizeof hex, n, 16);
  (void)ec;
  std::string out(hex, end);
  out += "\r\n";
  return out;
}

// Called once: the headers as they were at writeHeader are not needed afterwards.
std::string ServerWriter::headerBlock(bool final) {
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
Status ServerWriter::sendBuffered(std::string_view extra, bool fileFollows) {
  std::string head;
  if (!headersSent_) {
    head = headerBlock(false);
    headersSent_ = true;
  }
  size_t n = buf_.size() + heldBytes_.size() + extra.size();
  std::string_view tail;
  if (n > 0 && chunked_) {
    head += chunkLine(n);
    tail = "\r\n";
  }
  if (head.empty() && n == 0) return ok();
  const std::string_view parts[] = {head, buf_, heldBytes_, extra, tail};
  auto st = fileFollows ? sink_->writeSyncBeforeFile(parts) : sink_->writeSync(parts);
  buf_.clear();
  heldBytes_ = {};
  if (!st) broken_ = true;
  return st;
}

}  // namespace tessary::web
