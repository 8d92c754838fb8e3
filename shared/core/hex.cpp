/*
 * Turns bytes into two hex digits each, high half first, and back, refusing malformed text as a
 * whole rather than returning a part.
 */
#include "shared/core/hex.h"

namespace tessary::codec {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, byte 0xE9 would be -23 and its shift a negative index into kDigits.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0F];
  }
  return out;
}

Result<std::string> hexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return failMsg("hex text has an odd length");
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hexValue(hex[2 * i]);
    const int lo = hexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return failMsg("hex text holds a character that is not a hex digit");
    // For "4f", hi is 4 and lo is 15: 64 + 15 gives byte 79.
    out[i] = static_cast<char>(hi << 4 | lo);
  }
  return out;
}

}  // namespace tessary::codec
