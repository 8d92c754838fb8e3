#pragma once
// Token sets at rest: "dpapi:" and the standard base64 of the bytes sealed for this user, so the
// settings file copied to another account or computer gives nothing away.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::acctsync {

Result<std::string> protect(std::string_view data);
// "not protected" for a text without the prefix; the base64 error for a body that isn't base64;
// the platform's error for bytes sealed under another key.
Result<std::string> unprotect(std::string_view stored);

}  // namespace tessary::acctsync
