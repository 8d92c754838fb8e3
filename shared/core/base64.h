#pragma once
// Base64 (RFC 4648) in the standard and URL-safe alphabets, with or without padding.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::codec {

enum class Base64 {
  Std,     // A-Z a-z 0-9 + /, padded with '='
  RawStd,  // standard alphabet, no padding
  Url,     // A-Z a-z 0-9 - _, padded with '='
  RawUrl,  // URL-safe alphabet, no padding
};

std::string base64Encode(std::string_view bytes, Base64 form = Base64::Std);

// Strict: only the form's alphabet, padding exactly as the form has it, no white space, and
// unused low bits of the last character zero.
Result<std::string> base64Decode(std::string_view text, Base64 form = Base64::Std);

// Tolerant, for text from outside: either alphabet (even mixed), padding optional, white space
// anywhere ignored, unused low bits ignored. Still fails on other characters, on padding in the
// middle and on a length that can't be base64 (one character left over).
Result<std::string> base64DecodeAny(std::string_view text);

}  // namespace tessary::codec
