#pragma once
// Advice sentences for the person who pressed Send, made from the error texts of the SMTP
// session; most end with the underlying text in parentheses.

#include <string>
#include <string_view>

#include "shared/mail/settings.h"

namespace tessary::mail {

std::string friendlyMailErr(std::string_view err);
std::string friendlyAuthErr(std::string_view err, const Settings& ms);

}  // namespace tessary::mail
