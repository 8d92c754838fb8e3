#pragma once
// Hexadecimal text of bytes: lower case out, either case in.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::codec {

std::string hexEncode(std::string_view bytes);
// Fails on an odd length or a character that is not a hex digit.
Result<std::string> hexDecode(std::string_view hex);

}  // namespace tessary::codec
