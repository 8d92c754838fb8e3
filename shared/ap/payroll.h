#pragma once
// The payroll projection: for each pay period between two days its payday and every employee's
// gross pay, from the time cards once a period is over and predicted from past payrolls while it
// isn't, with salaries, vacation and holiday pay. Days are the computer's local days.

#include <string>

#include "shared/core/error.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::ap {

// The answer of /api/payroll for the two days, or "bad dates".
Result<std::string> payrollJSON(const std::string& dataDir, std::string_view from, std::string_view to);

// Registers /api/payroll behind the permission key "ap".
void payrollRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::ap
