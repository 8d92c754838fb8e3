#pragma once
// How a path of a data folder becomes the key columns of its row. The store, the setup program
// and the database tool must agree on these byte for byte, so every writer uses these functions.

#include <string>
#include <string_view>

namespace tessary::store::pg {

// The path with every character mapped by the Unicode simple lower-case mapping (one code
// point to one code point, so "/" stays where it is and the length in characters is kept).
std::string lowerPath(std::string_view path);

// The lower-cased folder part of a path: everything before the last "/", "" at the top.
std::string parentOf(std::string_view path);

// The last segment of a path, in the letter case given.
std::string_view nameOf(std::string_view path);

}  // namespace tessary::store::pg
