#pragma once
// The technicians the phones may sign in as, with their PINs and switches, copied from the office
// operators file: at start, every 15 seconds and before every sign-in. The first sync on a data
// folder also copies this program's own earlier technicians and switch defaults into that file,
// once.

#include <chrono>
#include <string>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// One sync; failures are kept for opsSyncError.
void rvOpsSync();
// The last failure to load or write the operators file; "" after a load that worked.
std::string opsSyncError();
// Runs rvOpsSync now and then every period, for the life of the process.
void startOpsLoop(std::chrono::milliseconds period = std::chrono::seconds(15));

// The setup page routes that moved to the office program: 409.
void handleAdminMoved(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
