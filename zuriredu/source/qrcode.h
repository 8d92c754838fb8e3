#pragma once
// QR codes for phones to scan: a PNG data URL.

#include <string>

namespace tessary::zuriredu {

// The text as a QR code (error correction M) in a 220 x 220 PNG, as
// "data:image/png;base64,..."; "" when the text can't be encoded.
std::string qrData(const std::string& text);

}  // namespace tessary::zuriredu
