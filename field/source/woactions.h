#pragma once
// POST /api/wo/act: a technician's phone moves a work order along (on the way, on site, follow-up,
// a note, the work to be done, completion with or without an invoice, an invoice afterwards).
// Every request carries the status the phone saw and may come twice from its offline queue: an
// office change is never overwritten unseen and a repeat acts once.

#include <functional>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

void handleWorkOrderAct(web::ResponseWriter& w, web::Request& r);

// What runs once an action is decided, just before the order is written (tests make the office's
// change there); nothing until it is set.
void setBeforeActWrite(std::function<void()> fn);

}  // namespace tessary::field
