#pragma once
// Deflate with the zlib header and checksum, as PDF's /FlateDecode expects.

#include <string>
#include <string_view>

namespace tessary::pdf {

// The bytes compressed at zlib's default level.
std::string zlibCompress(std::string_view data);

}  // namespace tessary::pdf
