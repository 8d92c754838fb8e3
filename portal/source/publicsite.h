#pragma once
// The public server's handler: security headers on every answer, the health check, the app
// shell, the brand files, the API gate with its route table, and the embedded static files.

#include <string>

#include "portal/source/session.h"
#include "shared/web/response.h"

namespace tessary::portal {

// A route after the gate: the data folder and the signed-in phone.
using ApiHandler =
    std::function<void(web::ResponseWriter&, web::Request&, const std::string& dataDir, const Session&)>;

struct ApiRoute {
  std::string path;
  std::string method;  // "" for any: the handler sorts the methods out itself
  bool subtree = false;
  ApiHandler handler;
};

// The table of API routes (registration is before the session check and not in it).
const std::vector<ApiRoute>& apiRoutes();

// The whole public handler, with each request's failure caught (500, a line in portal.log).
web::Handler publicHandler();
// Runs h; an exception it lets out is logged and answered 500 when nothing was sent yet.
web::Handler catchFailures(web::Handler h);

}  // namespace tessary::portal
