#include "zuriredu/source/answer.h"

#include <algorithm>

#include "shared/web/jsonio.h"

namespace tessary::zuriredu {

void jsonOutText(web::ResponseWriter& w, int status, std::string_view encoded) {
  w.header().set("Content-Type", "application/json");
  w.writeHeader(status);
  std::string out(encoded);
  out += '\n';
  (void)w.write(out);
}

void jsonOut(web::ResponseWriter& w, int status, const json::Value& v) {
  web::writeJson(w, status, v, /*escapeHtml=*/true);
}

void jsonError(web::ResponseWriter& w, int status, std::string_view text) {
  json::Writer out;
  out.beginObject().member("error", text).endObject();
  jsonOutText(w, status, out.str());
}

void answerLockFailure(web::ResponseWriter& w, const Error& e) {
  zuriredu::jsonError(w, e.is(ErrBusy) ? 409 : 500, e.message());
}

std::string mustJSON(const json::Value& v) { return json::encode(v); }

Result<std::string> readBody(web::Request& r, std::size_t max) {
  r.limitBody(static_cast<int64_t>(max));
  return r.readAll();
}

bool readBodyOrRefuse(web::ResponseWriter& w, web::Request& r, std::size_t max, std::string& body) {
  auto got = readBody(r, max);
  if (got) {
    body = std::move(*got);
    return true;
  }
  if (got.error().is(ErrTooBig)) {
    web::error(w, "request body too large", 413);
  } else {
    web::error(w, "bad request", 400);
  }
  return false;
}

Result<std::string> readUpTo(web::Request& r, std::size_t max) {
  std::string body;
  char buf[16384];
  while (body.size() < max) {
    auto n = r.read(buf, std::min(sizeof buf, max - body.size()));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    body.append(buf, *n);
  }
  return body;
}

bool sysIDOK(std::string_view id) {
  if (id.size() < 3 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string dataRevJSON(const std::string* raw, const std::string& rev) {
  json::Writer out;
  out.beginObject().key("data");
  if (raw != nullptr && !raw->empty() && json::parse(*raw)) {
    out.raw(*raw);
  } else {
    out.null();
  }
  out.member("rev", rev).endObject();
  return out.take();
}

void answerUnreadable(web::ResponseWriter& w, int status, const std::string& rev, std::string_view sentence) {
  json::Writer out;
  out.beginObject()
      .member("data", nullptr)
      .member("rev", rev)
      .member("unreadable", true)
      .member("error", sentence)
      .endObject();
  jsonOutText(w, status, out.str());
}

}  // namespace tessary::zuriredu
