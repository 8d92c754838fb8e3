#pragma once
// The purchase order routes every program mounts (/api/po) and the office's vendors route.

#include <functional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::purchasing {

struct POSite {
  std::function<std::string()> dirOf;
  std::function<bool(const std::string&)> reachable;
  // Who acts, in the program's form, from the session (never from the body).
  std::function<std::string(const web::Request&)> by;
  // The signed-in person's own name, for the `by` of the vendors file.
  std::function<std::string(const web::Request&)> person;
  // The signed-in technician ("" outside the field program).
  std::function<std::string(const web::Request&)> tech;
  std::string from;  // "zuriredu", "field" or "bitwell"
  // The sender address of the request's documents ("" for none).
  std::function<std::string(const web::Request&)> fromEmail;
  web::JsonForm form;
};

// POST /api/po: savePOs; {pos, rev}.
void handlePO(const POSite& site, web::ResponseWriter& w, web::Request& r);
// GET /api/po.pdf?id=..[&download=1]: the PO as a PDF, ranges answered.
void handlePOPDF(const POSite& site, web::ResponseWriter& w, web::Request& r);
// GET and PUT /api/vendors of the office: under poMu, the size-and-time revision, the document
// saved laid out, with `by` naming who saves.
void handleVendors(const POSite& site, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::purchasing
