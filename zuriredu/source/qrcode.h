#pragma once
// QR codes for phones to scan: a PNG data URL.

#include <string>

#include "shared/qrcode/qrcode.h"

namespace tessary::zuriredu {

// The text as a QR code (error correction M) in a 220 x 220 PNG, as
// "data:image/png;base64,..."; "" when the text can't be encoded.
inline std::string qrData(const std::string& text) { return qrcode::pngDataURL(text, 220); }

}  // namespace tessary::zuriredu
