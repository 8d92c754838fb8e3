#pragma once
// Small text helpers for machine-made text (numbers, stamps, header values).

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::text {

// s without leading and trailing ASCII white space (blank, tab, CR, LF, VT, FF).
std::string_view trimAscii(std::string_view s);
// s without leading and trailing blanks and tabs only (HTTP header values, configuration lines).
std::string_view trimBlanks(std::string_view s);
// s in double quotes, with quotes, backslashes and control characters escaped by a backslash
// (\n, \r, \t, else \xhh), for showing someone's words inside a sentence.
std::string quoted(std::string_view s);

// A decimal integer, strictly: an optional '-', then digits only (no '+', blanks or other
// characters), within the range of int64_t.
Result<int64_t> parseInt64(std::string_view s);

// The id rule of key systems, work orders and the records named by them: 3 to 64 of A-Z, a-z,
// 0-9, "_" and "-".
bool recordIDOK(std::string_view id);

// The order of two dotted versions, compared part by part: below 0 when a is older, 0 when
// equal, above 0 when newer. A part counts as its leading decimal number (blanks and a sign may
// come first; what follows the digits is ignored: "1.2b" is 1.2, "3beta" is 3); a missing part
// or one without digits counts 0, so "1.16" equals "1.16.0".
int compareVersions(std::string_view a, std::string_view b);

// s with &, <, >, " and ' written as character references, for text placed in HTML.
std::string escapeHtml(std::string_view s);

// A URL query component: letters, digits and "-._~" kept, a blank as "+", every other byte %XX
// (so no CR or LF survives into a header or address).
std::string queryEscape(std::string_view s);
// A URL path segment: letters, digits and "-._~" kept, every other byte %XX.
std::string segmentEscape(std::string_view s);

}  // namespace tessary::text
