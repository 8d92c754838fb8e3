#pragma once
// QR codes for phones to scan: a PNG data URL.

#include <string>

namespace tessary::qrcode {

// The text as a QR code (error correction M) in a size x size grey PNG, as
// "data:image/png;base64,..."; "" when the text can't be encoded in that many pixels.
std::string pngDataURL(const std::string& text, int size);

}  // namespace tessary::qrcode
