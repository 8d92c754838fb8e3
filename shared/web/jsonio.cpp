/*
 * Writes JSON answers in the form a program has chosen, and reads request bodies. Answers set
 * their headers first, then the status, then the body; apart from writeJsonDoc they all end in
 * writeJsonText. Read failures are returned to the caller, except in readBodyOrRefuse, which
 * answers them itself.
 */
#include "shared/web/jsonio.h"

#include <algorithm>

#include "shared/web/sealed.h"

namespace tessary::web {

void writeJsonText(ResponseWriter& w, int status, std::string_view encoded, JsonForm form) {
  w.header().set("Content-Type", form.charset ? "application/json; charset=utf-8" : "application/json");
  if (form.noStore) w.header().set("Cache-Control", "no-store");
  w.writeHeader(status);
  if (!form.newline) {
    (void)w.write(encoded);
    return;
  }
  // Copies the text so that it and its line break go out in one write.
  std::string out;
  out.reserve(encoded.size() + 1);
  out.append(encoded);
  out.push_back('\n');
  (void)w.write(out);
}

void writeJson(ResponseWriter& w, int status, const json::Value& v, JsonForm form) {
  std::string out = json::encode(v, json::EncodeOptions{.escapeHtml = form.escapeHtml});
  if (form.newline) out.push_back('\n');
  // out already ends in its line break when the form wants one, so newline is false here; passing
  // form on would add a second.
  writeJsonText(w, status, out, JsonForm{form.escapeHtml, form.charset, form.noStore, false});
}

void writeJsonDoc(ResponseWriter& w, int status, const SegmentedBody& doc, JsonForm form) {
  w.header().set("Content-Type", form.charset ? "application/json; charset=utf-8" : "application/json");
  if (form.noStore) w.header().set("Cache-Control", "no-store");
  w.header().set("Content-Length", std::to_string(doc.size()));
  w.writeHeader(status);
  (void)doc.writeTo(w);
}

void jsonError(ResponseWriter& w, int status, std::string_view text, JsonForm form) {
  std::string out = "{\"error\":";
  json::appendQuoted(out, text, form.escapeHtml);
  out += '}';
  writeJsonText(w, status, out, form);
}

void answerLockFailure(ResponseWriter& w, const Error& e, JsonForm form) {
  jsonError(w, e.is(ErrBusy) ? 409 : 500, e.message(), form);
}

std::string dataRevJSON(const std::string* raw, const std::string& rev) {
  json::Writer out;
  out.beginObject().key("data");
  // The record is spliced in unparsed, so it is validated first: a stored "{" would otherwise
  // break the whole answer.
  if (raw != nullptr && !raw->empty() && json::valid(*raw)) {
    out.raw(*raw);
  } else {
    out.null();
  }
  out.member("rev", rev).endObject();
  return out.take();
}

Result<json::Value> readJson(Request& r, json::ParseOptions opts) {
  auto body = r.readAll();
  if (!body) return std::unexpected(body.error());
  return json::parse(*body, opts);
}

Result<std::string> readBody(Request& r, std::size_t max) {
  // The cap is set before reading starts; with max 100, a body of 100 bytes passes and one of 101
  // fails.
  r.limitBody(static_cast<int64_t>(max));
  return r.readAll();
}

// body is assigned only on success. After false the answer has been written, so the caller must
// not write another.
bool readBodyOrRefuse(ResponseWriter& w, Request& r, std::size_t max, std::string& body) {
  auto got = readBody(r, max);
  if (got) {
    body = std::move(*got);
    return true;
  }
  if (got.error().is(ErrTooBig)) {
    error(w, "request body too large", 413);
  } else {
    error(w, "bad request", 400);
  }
  return false;
}

Result<std::string> readUpTo(Request& r, std::size_t max) {
  std::string body;
  char buf[16384];
  while (body.size() < max) {
    // Asks for no more than max still allows, so later bytes stay in the request for the next
    // reader. With max 20000, a full first read of 16384 leaves 3616 to ask for.
    auto n = r.read(buf, std::min(sizeof buf, max - body.size()));
    if (!n) return std::unexpected(n.error());
    // A read of zero bytes marks the end of the body.
    if (*n == 0) break;
    body.append(buf, *n);
  }
  return body;
}

void answerUnreadable(ResponseWriter& w, int status, const std::string& rev, std::string_view sentence,
                      JsonForm form) {
  json::Writer out;
  out.beginObject()
      .member("data", nullptr)
      .member("rev", rev)
      .member("unreadable", true)
      .member("error", sentence)
      .endObject();
  writeJsonText(w, status, out.str(), form);
}

}  // namespace tessary::web
