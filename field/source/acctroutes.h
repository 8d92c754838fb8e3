#pragma once
// The accounting routes of the phones: bills, bill posting, the payroll projection, reading
// vendor invoices and the vendors, each only for a signed-in technician whose accounting switch
// is on. Every bill and payroll POST is stamped with the technician, whatever the phone sent.

#include <functional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/router.h"

namespace tessary::field {

// Registers the routes once at start-up; dataDirOf gives the data folder of the moment. It also
// switches the shared bill code to the phones' side.
void acctRoutes(web::Router& router, std::function<std::string()> dataDirOf);

// POST bodies are read (1 MiB at most), must be JSON objects (else 400 "bad request"), and get
// `by` = the technician followed by " (field)"; other methods pass unchanged.
web::Handler acctBy(web::Handler h);

// The vendors of the vendors file, empty when it is missing or doesn't decode. The caller holds
// purchasing::poMu().
json::Value acctVendorsLocked(const std::string& dataDir);

}  // namespace tessary::field
