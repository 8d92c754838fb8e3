#pragma once
// Pictures as the programs need their pixels: JPEG, PNG and GIF decoded into RGBA under a pixel
// cap that each caller names, box-average scaling in premultiplied 16-bit colour, drawing over a
// canvas, and PNG and JPEG encoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::picture {

struct Image {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> rgba;  // straight (not premultiplied) alpha, row after row
};

// Which kinds decodeImage takes.
enum class Kinds { JpegPng, JpegPngGif };

// The picture by its first bytes. Its size is read from the header first: a picture without
// pixels or with more than maxPixels is refused before anything else is decoded ("the picture is
// too large"). A GIF gives its first picture.
Result<Image> decodeImage(std::string_view bytes, int64_t maxPixels, Kinds kinds = Kinds::JpegPng);
// A new w by h picture by box averaging in premultiplied 16-bit colour; w, h below 1 count as 1.
Image scale(const Image& src, int w, int h);
// A square canvas of opaque white.
Image whiteCanvas(int size);
// Draws src over dst at (x, y), blending by src's alpha.
void drawOver(Image& dst, const Image& src, int x, int y);
Result<std::string> encodePNG(const Image& img);
// The EXIF orientation (1 to 8) of a JPEG's first APP1 segment; 1 when there is none.
int exifOrientation(std::string_view jpeg);
// The picture turned as an EXIF orientation asks, so that it stands upright.
Image orient(const Image& img, int orientation);
// Baseline JPEG of the colour (alpha is not looked at) at quality 1 to 100.
Result<std::string> encodeJPEG(const Image& img, int quality);

}  // namespace tessary::picture
