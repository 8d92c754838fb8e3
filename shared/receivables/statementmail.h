#pragma once
// The statement sent by e-mail straight from a phone: who it goes to, and its subject and text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/receivables/ar.h"

namespace tessary::receivables {

// The largest statement PDF that is mailed (20 MiB).
inline constexpr std::size_t kMaxStatementMail = 20971520;

// The addresses of a typed `to` (commas, semicolons and blanks between them). The error's text is
// the sentence for the user: a piece that isn't an address, none at all, more than five.
Result<std::vector<std::string>> arStatementTo(std::string_view to);

// "Open invoices from <shop> - <bill-to, or customer - site>".
std::string arStatementSubject(const std::vector<ArRow>& rows, std::string_view shop);
// The plain-text body; note (trimmed, at most 2000 bytes) goes above the thanks.
std::string arStatementBody(const std::vector<ArRow>& rows, std::string_view note, std::string_view shop);

}  // namespace tessary::receivables
