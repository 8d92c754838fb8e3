#pragma once
// Who a document or mail comes from: operators' e-mail addresses from the operators file, found
// by display name; the sender address put on a document for its company block; and the choice
// of recipients of a customer with a separate bill-to.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"

namespace tessary::mailtext {

// An operator's address as the operators screens accept it: one address, no blanks, brackets,
// quotes, commas or semicolons, one "@" with a dot after it. Checked on the trimmed text.
bool validOpEmail(std::string_view email);

// Display name (trimmed, lower-cased) → address (trimmed), for every operator whose address is
// valid; a later operator of the same name wins. An unreadable file gives an empty table.
std::map<std::string, std::string, std::less<>> opEmailList(const std::string& dataDir);

// The address of the operator known by that display name (a note in parentheses after the name
// is ignored), else by that user name, else the one operator whose first name matches; "" when
// none or more than one.
std::string opEmailByName(const std::string& dataDir, std::string_view name);

// A copy of the record carrying the sender address as `_fromEmail`, for the company block of the
// document drawn from it; the record itself when it is not an object or the address is blank.
json::Value docFrom(const json::Value& record, std::string_view address);

struct MailChoice {
  std::string label;
  std::string email;
  bool operator==(const MailChoice&) const = default;
};
// The bill-to and the job site as two recipients, for a customer with a separate bill-to whose
// two addresses differ; none otherwise.
std::vector<MailChoice> mailChoicesFor(const json::Value& customer);
// The choices as the apps get them: a list of {label, email}.
json::Value mailChoicesJSON(const std::vector<MailChoice>& choices);

}  // namespace tessary::mailtext
