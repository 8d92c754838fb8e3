#pragma once
// The customer portal's jobs, run by this program: the portal (on the internet, with no mail
// account and no quote logic) leaves a job file in its outbox folder; a pass here claims it by
// renaming it, e-mails the quote or survey or carries out a quote answer, and leaves a result
// file the portal reads back.

#include <string>

#include "shared/json/json.h"
#include "shared/web/router.h"

namespace tessary::field {

// The outbox folder of the data folder.
std::string portalOutboxDir(const std::string& dataDir);
// One job's result from its claimed ".work" file: {ok: true} or {ok: false, error: the sentence
// for the customer}, with the e-mail handler's own answer members for the e-mail kinds.
json::Value portalJob(const std::string& dataDir, const std::string& workPath);
// An e-mail handler called in-process past its sign-in wrapper: a POST {id: ref, to} acting for
// who; its answer with ok set by its status, and a sentence when a refusal gave none.
json::Value portalMailJob(const web::Handler& handler, const std::string& ref, const std::string& to,
                          const std::string& who);
// One pass over the outbox: the 48-hour clean-up of results and left-behind claims, then every
// waiting job claimed and run.
void portalOutboxOnce();
// Runs a pass every 3 seconds on a background thread; called once, after the port is held.
void startPortalOutbox();

}  // namespace tessary::field
