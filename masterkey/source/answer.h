#pragma once
// How the key shop program answers: its form of JSON answers, and the suite's body readers and
// record answers under the names its handlers use.

#include "shared/json/rawmember.h"
#include "shared/web/jsonio.h"

namespace tessary::masterkey {

// The program's JSON answers: Content-Type application/json, <, > and & escaped, a newline after.
inline constexpr web::JsonForm kJsonForm{.escapeHtml = true};
inline constexpr web::JsonOutText jsonOutText{kJsonForm};
inline constexpr web::JsonErrorOut jsonError{kJsonForm};
// The heartbeat, the program's info and the scan layouts: the document as it is, no newline after.
inline constexpr web::JsonOutText jsonOutBare{web::JsonForm{.newline = false}};

// A store lock that couldn't be taken, in the program's form (409 busy, else 500).
inline void answerLockFailure(web::ResponseWriter& w, const Error& e) { web::answerLockFailure(w, e, kJsonForm); }
// The record or file is there but can't be read: its answer, in the program's form.
inline void answerUnreadable(web::ResponseWriter& w, int status, const std::string& rev, std::string_view sentence) {
  web::answerUnreadable(w, status, rev, sentence, kJsonForm);
}

using json::rawMember;
using web::dataRevJSON;
using web::readBodyOrRefuse;
using web::readUpTo;

}  // namespace tessary::masterkey
