#pragma once
// The e-mail card of the setup page: the mail settings' status (never a secret).

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The 15-member status of the current mail settings.
json::Value mailStatus();
// Mail can go out now (the phones' /api/info "mail").
bool mailReadyForPhones();

// /admin/api/mail: GET the status; POST saves the settings (or clears them) and sends a test.
void handleAdminMail(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
