#pragma once
// Pictures as the brand icons need them: decoding PNG and JPEG into RGBA, box-average scaling,
// drawing over a canvas and PNG encoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::portal {

struct Image {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> rgba;  // straight (not premultiplied) alpha, row after row
};

// Pictures larger than this are refused before their pixels are decoded.
inline constexpr int64_t kMaxDecodePixels = 40'000'000;

// PNG or JPEG by their first bytes.
Result<Image> decodeImage(std::string_view bytes);
// A new w by h picture by box averaging in premultiplied 16-bit colour; w, h below 1 count as 1.
Image scale(const Image& src, int w, int h);
// A square canvas of opaque white.
Image whiteCanvas(int size);
// Draws src over dst at (x, y), blending by src's alpha.
void drawOver(Image& dst, const Image& src, int x, int y);
Result<std::string> encodePNG(const Image& img);

}  // namespace tessary::portal
