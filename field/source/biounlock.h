#pragma once
// Face ID / fingerprint unlock of the phone app: a passkey per session and host name, kept in the
// session's record, and a signed challenge in place of the PIN. The WebAuthn checks and the
// challenge table are shared with the dispatch program.

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// True, with the refusal answered, when passkeys can't be used for this request: turned off on
// the office PC, or not a secure address with a host name.
bool bioRefuse(web::ResponseWriter& w, const web::Request& r);

// /api/bio/regopts, /api/bio/register and /api/bio/remove go behind requireAuth; /api/bio/opts and
// /api/bio/unlock are for a locked phone.
void handleBioRegOpts(web::ResponseWriter& w, web::Request& r);
void handleBioRegister(web::ResponseWriter& w, web::Request& r);
void handleBioOpts(web::ResponseWriter& w, web::Request& r);
void handleBioUnlock(web::ResponseWriter& w, web::Request& r);
void handleBioRemove(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
