#pragma once
// How the dispatch program answers: its form of JSON answers, and the suite's body readers and
// record answers under the names its handlers use.

#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// The program's JSON answers: Content-Type application/json, <, > and & escaped, a newline after.
inline constexpr web::JsonForm kJsonForm{.escapeHtml = true};
inline constexpr web::JsonOut jsonOut{kJsonForm};
// The same for a document already encoded (ordered members, spliced records).
inline constexpr web::JsonOutText jsonOutText{kJsonForm};
// {"error": text}.
inline constexpr web::JsonErrorOut jsonError{kJsonForm};

// A store lock that couldn't be taken, in the program's form (409 busy, else 500).
inline void answerLockFailure(web::ResponseWriter& w, const Error& e) { web::answerLockFailure(w, e, kJsonForm); }
// The record or file is there but can't be read: its answer, in the program's form.
inline void answerUnreadable(web::ResponseWriter& w, int status, const std::string& rev, std::string_view sentence) {
  web::answerUnreadable(w, status, rev, sentence, kJsonForm);
}

// Encodes one value; "" when that fails.
std::string mustJSON(const json::Value& v);

using web::dataRevJSON;
using web::readBody;
using web::readBodyOrRefuse;
using web::readUpTo;

}  // namespace tessary::zuriredu
