#pragma once
// The library's routes under /api/proddocs, served by the dispatch and the field program with this
// same code, and the one way a library document is sent as a file.

#include <functional>
#include <string>

#include "shared/proddocs/attach.h"
#include "shared/proddocs/proddocs.h"
#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::proddocs {

// /api/proddocs, /api/proddocs/file, /up, /edit and /del behind the permission key "proddocs",
// uploads in the host person's name (a name sent with the request is never taken); in the office
// also the lists on quotes and surveys (/of, /attach and the attach option of /up), changed under
// the survey routes' locks.
void prodRoutes(web::Router& router, const web::Host& m);

// Sends the document's content: inline only for pdf and pictures a browser shows (or never with
// download=1), nosniff, never kept in a cache. 404 "That document isn't there any more." when
// the content is gone.
void prodServe(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const std::string& blob,
               const ProdDoc& d);

}  // namespace tessary::proddocs
