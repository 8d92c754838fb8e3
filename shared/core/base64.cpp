/*
 * Turns bytes into base64 text and back by way of lookup tables built at compile time. Both
 * decoders deal with padding first, the tolerant one with white space too, and then hand bare
 * digits to decodeDigits, which does the bit work and the alphabet check. They differ in the table
 * they pass and in whether leftover bits must be zero. Bad input comes back as a failed Result.
 */
#include "shared/core/base64.h"

#include <array>
#include <cstdint>

namespace tessary::codec {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int8_t kInvalid = -1;

// Value of each byte in an alphabet; both = true accepts both alphabets.
constexpr std::array<int8_t, 256> makeTable(bool url, bool both) {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) {
    if (!url || both) t[static_cast<unsigned char>(kStd[i])] = static_cast<int8_t>(i);
    if (url || both) t[static_cast<unsigned char>(kUrl[i])] = static_cast<int8_t>(i);
  }
  return t;
}

constexpr auto kStdTable = makeTable(false, false);
constexpr auto kUrlTable = makeTable(true, false);
constexpr auto kAnyTable = makeTable(false, true);

bool isUrl(Base64 f) { return f == Base64::Url || f == Base64::RawUrl; }
bool isPadded(Base64 f) { return f == Base64::Std || f == Base64::Url; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Decodes unpadded base64 characters that are already known to be in the table.
Result<std::string> decodeDigits(std::string_view s, const std::array<int8_t, 256>& table, bool strictBits) {
  // Four digits carry three bytes, so 2 or 3 digits at the end give 1 or 2 bytes, but a single one
  // has just 6 bits and can't fill a byte.
  if (s.size() % 4 == 1) return failMsg("base64 text has a bad length");
  std::string out;
  out.reserve(s.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int8_t v = table[static_cast<unsigned char>(c)];
    if (v == kInvalid) return failMsg("base64 text holds a character outside its alphabet");
    // At most 6 bits are still waiting here, so what shifts out at the top of acc was already
    // written. For "Zg", 25 and 32 make 0x660: the upper 8 of its 12 bits are 0x66, 'f', and 4
    // zero bits stay behind.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // "Zh" leaves 0001 here where "Zg" leaves 0000, so the strict form accepts one spelling of 'f',
  // not several.
  if (strictBits && (acc & ((1u << bits) - 1)) != 0) return failMsg("base64 text has stray bits at its end");
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes, Base64 form) {
  const char* alphabet = isUrl(form) ? kUrl : kStd;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: one byte gives 2 digits, two give 3.
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (isPadded(form)) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text, Base64 form) {
  if (isPadded(form)) {
    if (text.size() % 4 != 0) return failMsg("base64 text has a bad length");
    // At most two '=' come off; a third stays in text and fails as a foreign character.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    text.remove_suffix(pad);
  }
  return decodeDigits(text, isUrl(form) ? kUrlTable : kStdTable, true);
}

Result<std::string> base64DecodeAny(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  std::size_t pad = 0;
  for (char c : text) {
    if (isBlank(c)) continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad > 0) return failMsg("base64 text has padding in the middle");
    digits += c;
  }
  // Padding may be absent, but once present it must fill the last group: "Zg=" has 2 + 1
  // characters and fails.
  if (pad > 2 || (pad > 0 && (digits.size() + pad) % 4 != 0)) return failMsg("base64 text has bad padding");
  return decodeDigits(digits, kAnyTable, false);
}

}  // namespace tessary::codec
