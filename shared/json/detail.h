#pragma once
// Helpers shared by the library's own files; not part of its interface.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::json::detail {

// A JSON number's value as significant digits times a power of ten.
struct Decimal {
  bool neg = false;
  std::string digits;    // no leading or trailing zeros; empty for zero
  std::int64_t exp = 0;  // value = digits * 10^exp
};

// Splits valid number text (see validNumber).
Decimal splitDecimal(std::string_view text);

// Appends the JavaScript-style shortest text of a finite double.
void appendDouble(std::string& out, double d);

// "a string", "an object", ... for messages.
const char* typeName(Type t);

// Appends pre-encoded JSON re-laid out with the options' indentation, starting at nesting depth.
// Strings and numbers are copied as they are unless opts.shortestNumbers asks to read them again.
void appendIndented(std::string& out, std::string_view json, const EncodeOptions& opts, std::size_t depth);

}  // namespace tessary::json::detail
