#pragma once
// The first picture of a GIF file as palette indices.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::picture {

struct GifPicture {
  int w = 0;
  int h = 0;
  std::string palette;   // 3 bytes (red, green, blue) per colour
  int transparent = -1;  // the palette index shown as transparent, -1 for none
  std::string indices;   // one palette index per pixel, row after row; each below the colour count
};

// Decodes the first picture. fits judges its size from the header before any pixel is decoded;
// its error comes back as it is. Anything else unreadable: "The picture is not a readable GIF.".
Result<GifPicture> decodeGif(std::string_view bytes, const std::function<Status(int64_t w, int64_t h)>& fits);

}  // namespace tessary::picture
