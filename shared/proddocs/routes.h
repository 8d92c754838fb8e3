#pragma once
// The library's routes under /api/proddocs, served by the dispatch and the field program with this
// same code, and the one way a library document is sent as a file.

#include <functional>
#include <string>

#include "shared/proddocs/attach.h"
#include "shared/proddocs/proddocs.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::proddocs {

struct ProdMount {
  // Put around every handler (sign-in); none when empty.
  web::Middleware wrap;
  // The data folder for a request.
  std::function<std::string(web::Request&)> dirOf;
  // Who uploads: the signed-in person of the request (a name sent with the request is never taken).
  std::function<std::string(web::Request&)> actor;
  // The program's JSON answer form.
  web::JsonForm form;
  // The program's locked survey change; when given, the lists on quotes and surveys are served too
  // (/of, /attach and the attach option of /up).
  SurveyPatch surveyPatch;
};

// /api/proddocs, /api/proddocs/file, /up, /edit and /del; with surveyPatch /of and /attach.
void prodRoutes(web::Router& router, const ProdMount& m);

// Sends the document's content: inline only for pdf and pictures a browser shows (or never with
// download=1), nosniff, never kept in a cache. 404 "That document isn't there any more." when
// the content is gone.
void prodServe(web::ResponseWriter& w, web::Request& r, const std::string& dataDir, const std::string& blob,
               const ProdDoc& d);

}  // namespace tessary::proddocs
