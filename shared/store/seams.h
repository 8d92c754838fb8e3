#pragma once
// Time, host and product seams of the store. The clock is the process-wide one of
// shared/core/clock.h, so tests move it with tessary::ScopedClock.

#include <string>

#include "shared/store/fs.h"

namespace tessary::store {

// The current time of the process-wide clock, in ns.
Time now();

// This computer's host name without blanks, read once ("" when it can't be read).
const std::string& hostName();

// The program's product name, set once at start by each program ("" in the setup program).
std::string Product();
void SetProduct(std::string name);

}  // namespace tessary::store
