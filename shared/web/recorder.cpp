/*
 * Keeps a handler's answer in memory: the first status freezes a copy of the headers, and body
 * bytes collect in one string.
 */
#include "shared/web/recorder.h"

namespace tessary::web {

void Recorder::writeHeader(int status) {
  if (status_ != 0) return;
  status_ = status;
  // A copy, so header changes made after the status stay out of the recorded answer.
  sent_ = header_;
}

Status Recorder::write(std::string_view bytes) {
  // Even an empty first write settles the status as 200.
  if (status_ == 0) {
    if (!header_.has("Content-Type") && !bytes.empty())
      header_.set("Content-Type", "text/plain; charset=utf-8");
    writeHeader(200);
  }
  if (!bodyAllowed(status_))
    return failMsg("http: request method or response status code does not allow body");
  body_.append(bytes);
  return ok();
}

std::string Recorder::text() const {
  std::string out = std::to_string(status()) + "\n";
  for (const auto& [name, value] : headers().fields()) out += name + ": " + value + "\n";
  return out + "\n" + body_;
}

Recorder serveInProcess(const Handler& h, Request& r) {
  Recorder rec;
  try {
    h(rec, r);
  } catch (...) {
    rec.writeHeader(500);
  }
  return rec;
}

}  // namespace tessary::web
