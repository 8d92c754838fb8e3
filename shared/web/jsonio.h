#pragma once
// JSON answers and request bodies.

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::web {

class SegmentedBody;

// How a program writes its JSON answers. The programs' web apps and peers were built against
// slightly different bytes, so each program names its form once and keeps it.
struct JsonForm {
  bool escapeHtml = false;  // <, > and & as \u003c, \u003e, \u0026
  bool charset = false;     // Content-Type "application/json; charset=utf-8" (else "application/json")
  bool noStore = false;     // Cache-Control: no-store
  bool newline = true;      // a line break after the document
};

// The Content-Type (and Cache-Control) of the form, the status, the value as JSON.
void writeJson(ResponseWriter& w, int status, const json::Value& v, JsonForm form = {});
// The same for a document already encoded (ordered members, spliced records): sent as given.
void writeJsonText(ResponseWriter& w, int status, std::string_view encoded, JsonForm form = {});
// A finished document kept as stretches (its line break already in it), its length up front so
// it goes whole rather than in chunks.
void writeJsonDoc(ResponseWriter& w, int status, const SegmentedBody& doc, JsonForm form = {});
// {"error": text} with the status.
void jsonError(ResponseWriter& w, int status, std::string_view text, JsonForm form = {});

// A program's answer writers bound to its form, called as jsonOut(w, status, value),
// jsonOutText(w, status, encoded) and jsonError(w, status, text).
struct JsonOut {
  JsonForm form;
  void operator()(ResponseWriter& w, int status, const json::Value& v) const { writeJson(w, status, v, form); }
};
struct JsonOutText {
  JsonForm form;
  void operator()(ResponseWriter& w, int status, std::string_view encoded) const {
    writeJsonText(w, status, encoded, form);
  }
};
struct JsonErrorOut {
  JsonForm form;
  void operator()(ResponseWriter& w, int status, std::string_view text) const { jsonError(w, status, text, form); }
};

// A store lock that couldn't be taken: 409 with the busy sentence when another writer holds it,
// else 500 with what failed.
void answerLockFailure(ResponseWriter& w, const Error& e, JsonForm form);
// {"data": raw or null, "rev": rev}: one record or settings document as the API carries it (null
// for a missing, empty or undecodable record).
std::string dataRevJSON(const std::string* raw, const std::string& rev);
// {"data": null, "rev", "unreadable": true, "error": sentence}: the record or file is there but
// can't be read, so nothing is saved over it (409 for a save, 200 for a read).
void answerUnreadable(ResponseWriter& w, int status, const std::string& rev, std::string_view sentence,
                      JsonForm form);

// The body (within the request's cap) parsed as JSON.
Result<json::Value> readJson(Request& r, json::ParseOptions opts = {});
// The whole body when it is at most max bytes; ErrTooBig when it is longer, or the read error.
Result<std::string> readBody(Request& r, std::size_t max);
// readBody, answering the failure itself: 413 "request body too large" for a body over max bytes,
// 400 "bad request" for one that couldn't be read. False when it answered.
bool readBodyOrRefuse(ResponseWriter& w, Request& r, std::size_t max, std::string& body);
// At most max bytes of the body, without failing on a longer one (the rest stays unread); a read
// error is reported.
Result<std::string> readUpTo(Request& r, std::size_t max);

}  // namespace tessary::web
