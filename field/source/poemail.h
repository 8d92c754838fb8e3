#pragma once
// A purchase order e-mailed to its vendor from a phone: the draft the phone edits, and the send
// that goes out over the shop's mail account while the phone waits.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// GET ?id=: the draft {to, vendor, subject, body, from, ready}; POST {id, to, subject, body}: the
// send. Both need poMailAllowed (403 with perm otherwise).
void handlePOEmail(web::ResponseWriter& w, web::Request& r);
void poEmailDraft(web::ResponseWriter& w, web::Request& r);

inline constexpr const char* kPOMailOff =
    "Emailing purchase orders to vendors isn't turned on for you - the office can turn it on in Tessary Zuriredu "
    "> Settings > Operators.";
inline constexpr const char* kPOMailNotSetUp =
    "Email isn't set up on the office PC yet (Tessary Rovarin's Setup page > Email for invoices).";

}  // namespace tessary::field
