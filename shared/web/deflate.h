#pragma once
// gzip of a whole buffer in one call. Depends on zlib alone, so the build-time embedding tool
// (tools/embed_gen.cpp) compiles it too.

#include <string>
#include <string_view>

namespace tessary::web {

// gzip at the given level; "" when compression fails.
std::string gzipBytes(std::string_view data, int level);

}  // namespace tessary::web
