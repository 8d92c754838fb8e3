#pragma once
// Plain log files: one line per event, "YYYY-MM-DD HH:MM:SS", two blanks, the text, CR LF,
// with the machine's local date and time.

#include <string>
#include <string_view>

#include "shared/core/clock.h"
#include "shared/core/error.h"

namespace tessary::logline {

// The line for text at moment t. Line breaks inside text become blanks, so one event is
// always one line and outside text can't forge further lines.
std::string format(TimePoint t, std::string_view text);

// Appends the line for text at tessary::now() to the file at path, creating it owner-only
// (0600). One write per line, so lines of concurrent writers don't interleave. Never throws;
// the result says whether the line was written.
Status append(const std::string& path, std::string_view text) noexcept;

}  // namespace tessary::logline
