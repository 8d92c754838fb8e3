/*
 * Answers a POST that ties a quote to an order. The method is checked before the body is read,
 * both ids must be strings, then the optional reachability check runs, and after that the link is
 * made. A refusal returns at once, so no later step runs after it. The 405 is plain text; the
 * other answers are JSON written in the caller's form.
 */
#include "shared/quotedoc/link.h"

#include <algorithm>

#include "shared/core/utf8.h"
#include "shared/quotes/quotelink.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::quotedoc {
namespace {

constexpr std::size_t kLinkBodyMax = 4096;

void error(web::ResponseWriter& w, const web::JsonForm& form, int status, std::string_view text) {
  json::Writer doc;
  doc.beginObject().member("error", text).endObject();
  web::writeJsonText(w, status, doc.str(), form);
}

}  // namespace

std::string bodyUpTo(web::Request& r, std::size_t max) {
  std::string body;
  char buf[16384];
  while (body.size() < max) {
    // The read size is capped by what is left, so a max of 4096 holds although the buffer is
    // larger. A failed read ends the loop just as the end of the body does, and what came before
    // it is returned.
    auto n = r.read(buf, std::min(sizeof buf, max - body.size()));
    if (!n || *n == 0) break;
    body.append(buf, *n);
  }
  return body;
}

void answerQuoteLink(web::ResponseWriter& w, web::Request& r, const web::JsonForm& form, const std::string& dir,
                     const std::function<std::string(const std::string& bodyBy)>& who,
                     const std::function<std::string(const std::string& dir)>& unreachable) {
  if (r.method != "POST") {
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.header().set("X-Content-Type-Options", "nosniff");
    w.writeHeader(405);
    (void)w.write("method not allowed\n");
    return;
  }
  auto body = json::parse(bodyUpTo(r, kLinkBodyMax));
  const json::Value* id = body && body->isObject() ? body->find("id") : nullptr;
  const json::Value* orderId = body && body->isObject() ? body->find("orderId") : nullptr;
  // Text that doesn't parse, or parses to something other than an object, leaves both pointers
  // null, so one test covers it. Past this point body is known to hold an object, which the lookup
  // of "by" relies on.
  if (id == nullptr || !id->isString() || orderId == nullptr || !orderId->isString()) {
    return error(w, form, 400, "bad request");
  }
  // The default argument is an empty std::function, and calling one throws, hence the test first.
  if (unreachable) {
    if (std::string why = unreachable(dir); !why.empty()) return error(w, form, 503, why);
  }
  const json::Value* by = body->find("by");
  // A missing or mistyped name becomes "", and who is still asked.
  std::string bodyBy = by != nullptr && by->isString() ? std::string(text::trimSpace(by->str())) : "";
  auto rec = quotes::linkQuoteOrder(dir, id->str(), orderId->str(), who(bodyBy));
  if (!rec) return error(w, form, 409, rec.error().message());
  json::Writer doc;
  doc.beginObject().member("quote", *rec).member("rev", store::Stamp(dir, store::Quotes)).endObject();
  web::writeJsonText(w, 200, doc.str(), form);
}

}  // namespace tessary::quotedoc
