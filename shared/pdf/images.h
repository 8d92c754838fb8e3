#pragma once
// Pictures for the PDF writer: JPEG goes in as its own bytes (DCT), PNG and GIF are decoded
// to pixels and deflated, a PNG's alpha channel becoming a soft mask.

#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::pdf {

// Pictures larger than these are refused before their pixels are decoded.
inline constexpr int kMaxImageSide = 20000;
inline constexpr long long kMaxImagePixels = 40'000'000;

// One picture as it goes into the file.
struct ImageData {
  int width = 0;  // pixels
  int height = 0;
  std::string colorSpace;  // PDF text: "/DeviceRGB", or a whole "[/Indexed ...]" array
  int bitsPerComponent = 8;
  std::string filter;  // "/DCTDecode" or "/FlateDecode"
  std::string extra;   // more dictionary entries, e.g. "/Decode [...]" or "/Mask [...]"
  std::string data;    // the stream bytes
  std::string alpha;   // deflated 8-bit soft mask, empty when the picture has none
};

// Reads a picture. type is "JPG", "JPEG", "PNG" or "GIF" in any case; an empty type is
// taken from the picture's first bytes. A picture that can't be read fails with a sentence.
Result<ImageData> loadImage(std::string_view bytes, std::string_view type);

}  // namespace tessary::pdf
