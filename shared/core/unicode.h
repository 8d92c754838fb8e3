#pragma once
// Unicode simple (one-to-one) case mapping over UTF-8 text. Invalid bytes pass through
// unchanged, so mapping never loses or invents data. The tables are generated at build time
// from the Unicode Character Database.

#include <string>
#include <string_view>

namespace tessary::text {

// The simple lower-case mapping of one code point (itself when it has none).
char32_t simpleLowerRune(char32_t cp);
// The simple case folding (statuses C and S) of one code point (itself when it has none).
char32_t simpleFoldRune(char32_t cp);

// s with every code point replaced by its simple lower-case mapping.
std::string simpleLower(std::string_view s);
// s with every code point replaced by its simple case folding.
std::string simpleFold(std::string_view s);
// True when a and b are equal after simple case folding (invalid bytes must match exactly).
bool equalFold(std::string_view a, std::string_view b);

}  // namespace tessary::text
