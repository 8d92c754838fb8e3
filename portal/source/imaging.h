#pragma once
// Pictures as the brand icons need them, from the shared picture module under the portal's own
// pixel cap: PNG and JPEG only.

#include <cstdint>
#include <string_view>

#include "shared/picture/picture.h"

namespace tessary::portal {

using picture::drawOver;
using picture::encodePNG;
using picture::Image;
using picture::scale;
using picture::whiteCanvas;

// Pictures larger than this are refused before their pixels are decoded.
inline constexpr int64_t kMaxDecodePixels = 40'000'000;

// PNG or JPEG by their first bytes.
inline Result<Image> decodeImage(std::string_view bytes) { return picture::decodeImage(bytes, kMaxDecodePixels); }

}  // namespace tessary::portal
