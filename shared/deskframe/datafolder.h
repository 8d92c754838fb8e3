#pragma once
// The data folder's checks both desk programs make: whether the shop database manages it, and
// whether this computer can write to a folder about to be used.

#include <string>

#include "shared/core/error.h"

namespace tessary::deskframe {

// The managed database folder, or "" when this computer keeps a data folder of its own.
std::string managedDir();
// The shop database note ("" when this computer doesn't use the database).
std::string managedNote();

// Writes and removes dir/.write-test on the plain disk; the failure names the step and the file.
Status writeTest(const std::string& dir);

}  // namespace tessary::deskframe
