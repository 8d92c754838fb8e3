#pragma once
// Start-up of Tessary_Accounting_Sync: the port as the single-instance lock, the route table
// behind its guards, the start-up tasks, and serving until the process ends.

#include "shared/web/response.h"

namespace tessary::acctsync {

// A failure inside next answers 500 and leaves one line in the log; the program goes on.
web::Handler caught(web::Handler next);
// The whole route table behind the web guard (what the server serves).
web::Handler routes();
int run(int argc, char** argv);

}  // namespace tessary::acctsync
