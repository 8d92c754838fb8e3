/*
 * Checks the strict decoder, the encoder and the cutting and trimming functions against
 * hand-written byte sequences. Malformed input is expected to come back as one-byte units, so the
 * cases pin both the reported length and the replacement code point. The tests share no state and
 * need no order.
 */
#include "shared/core/utf8.h"

#include <gtest/gtest.h>

namespace tessary::text {
namespace {

TEST(Utf8, DecodeRejectsMalformedSequences) {
  struct Case {
    std::string in;
    char32_t cp;
    std::size_t len;
    bool ok;
  } cases[] = {
      {"A", 'A', 1, true},
      {"é", 0xE9, 2, true},
      {"€", 0x20AC, 3, true},
      {"😀", 0x1F600, 4, true},
      {"\xc0\xaf", kReplacementChar, 1, false},          // overlong '/'
      {"\xe0\x80\xaf", kReplacementChar, 1, false},      // overlong, three bytes
      {"\xed\xa0\x80", kReplacementChar, 1, false},      // surrogate
      {"\xf4\x90\x80\x80", kReplacementChar, 1, false},  // above U+10FFFF
      {"\xe2\x82", kReplacementChar, 1, false},          // cut short
      {"\x80", kReplacementChar, 1, false},              // lone continuation byte
      {"", 0, 0, false},
  };
  // The empty input is the one case with len 0; a caller that steps by len relies on every other
  // failure giving 1.
  for (const auto& c : cases) {
    Rune r = decodeRune(c.in);
    EXPECT_EQ(r.cp, c.cp) << c.in;
    EXPECT_EQ(r.len, c.len) << c.in;
    EXPECT_EQ(r.ok, c.ok) << c.in;
  }
  EXPECT_TRUE(validUtf8("plain ascii, é € 😀"));
  EXPECT_FALSE(validUtf8("ok then \xe2\x82"));
}

TEST(Utf8, EncodeRoundTripsAndReplacesNonCharacters) {
  // The values cover each encoded length from one to four bytes, plus the highest code point.
  for (char32_t cp :
       {char32_t(0x24), char32_t(0xA2), char32_t(0x20AC), char32_t(0x10348), char32_t(0x10FFFF)}) {
    std::string s = encodeRune(cp);
    Rune r = decodeRune(s);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.cp, cp);
    EXPECT_EQ(r.len, s.size());
  }
  // EF BF BD is U+FFFD in UTF-8, written in place of a surrogate and of a value one past the top.
  EXPECT_EQ(encodeRune(0xD800), "\xef\xbf\xbd");
  EXPECT_EQ(encodeRune(0x110000), "\xef\xbf\xbd");
}

TEST(Utf8, CutsNeverSplitACharacter) {
  const std::string s = "a€b😀";  // 1 + 3 + 1 + 4 bytes
  struct Case {
    std::size_t limit;
    // The last character fills bytes 5 to 8, so a limit of 8 still drops it whole and only 9 lets
    // it in.
    std::string want;
  } byBytes[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a€"}, {5, "a€b"}, {8, "a€b"}, {9, s}, {99, s}};
  for (const auto& c : byBytes) EXPECT_EQ(cutBytes(s, c.limit), c.want) << c.limit;
  EXPECT_EQ(cutBytes("ab\xff\xfe", 3), "ab\xff");  // an invalid byte is a unit of its own

  EXPECT_EQ(cutRunes(s, 0), "");
  EXPECT_EQ(cutRunes(s, 2), "a€");
  EXPECT_EQ(cutRunes(s, 4), s);
  EXPECT_EQ(cutRunes(s, 10), s);
  EXPECT_EQ(runeCount(s), 4u);
  EXPECT_EQ(runeCount("a\xff"), 2u);
}

TEST(Utf8, TrimSpaceUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trimSpace(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(trimSpace("\u00a0\u3000\u2003name\u2028\u0085\u202f\u205f\u1680"), "name");
  EXPECT_EQ(trimSpace("\u200bname\u200b"), "\u200bname\u200b");  // zero width space is not white space
  EXPECT_EQ(trimSpace("  é€  "), "é€");
  EXPECT_EQ(trimSpace(" \xff "), "\xff");
  // The leading pass consumes the whole text, so the trailing pass has nothing left to step over.
  EXPECT_EQ(trimSpace(" \u3000 "), "");
}

}  // namespace
}  // namespace tessary::text
