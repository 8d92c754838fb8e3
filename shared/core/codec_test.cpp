/*
 * Tests the hex and base64 codecs against fixed texts. For base64, every form is encoded and
 * decoded back, then the strict decoder gets texts its form must refuse, and the tolerant one gets
 * a mix it must take or refuse.
 */
#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/core/hex.h"

namespace tessary::codec {
namespace {

TEST(Hex, EncodesLowerAndDecodesEitherCase) {
  // The explicit length 4 keeps the zero byte at the front, which would otherwise end the string
  // before anything is read.
  EXPECT_EQ(hexEncode(std::string("\x00\x01\xab\xff", 4)), "0001abff");
  EXPECT_EQ(hexDecode("0001ABff").value(), std::string("\x00\x01\xab\xff", 4));
  EXPECT_EQ(hexDecode("").value(), "");
  // An odd number of digits can't make whole bytes, and g lies past the last hex digit.
  EXPECT_FALSE(hexDecode("abc").has_value());
  EXPECT_FALSE(hexDecode("0g").has_value());
}

TEST(Base64, EncodesEveryForm) {
  // RFC 4648 test vectors, plus bytes that differ between the two alphabets.
  struct Case {
    std::string in, std, rawStd, url, rawUrl;
  } cases[] = {
      {"", "", "", "", ""},
      {"f", "Zg==", "Zg", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "+/+/", "-_-_", "-_-_"},
      {"\xfb\xff", "+/8=", "+/8", "-_8=", "-_8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.in), c.std);
    EXPECT_EQ(base64Encode(c.in, Base64::RawStd), c.rawStd);
    EXPECT_EQ(base64Encode(c.in, Base64::Url), c.url);
    EXPECT_EQ(base64Encode(c.in, Base64::RawUrl), c.rawUrl);
    EXPECT_EQ(base64Decode(c.std).value(), c.in);
    EXPECT_EQ(base64Decode(c.rawStd, Base64::RawStd).value(), c.in);
    EXPECT_EQ(base64Decode(c.url, Base64::Url).value(), c.in);
    EXPECT_EQ(base64Decode(c.rawUrl, Base64::RawUrl).value(), c.in);
    // The padded URL text and the bare standard text both go through the same tolerant call, with
    // no form named.
    EXPECT_EQ(base64DecodeAny(c.url).value(), c.in);
    EXPECT_EQ(base64DecodeAny(c.rawStd).value(), c.in);
  }
}

TEST(Base64, StrictDecodingRefusesWhatTheFormLacks) {
  // The last text has five digits, one more than a full group, and a single digit holds too few
  // bits for a byte.
  for (auto [text, form] : {std::pair{"Zg", Base64::Std},        // padding missing
                            std::pair{"Zg==", Base64::RawStd},   // padding not allowed
                            std::pair{"-_8=", Base64::Std},      // wrong alphabet
                            std::pair{"+/8=", Base64::Url},      // wrong alphabet
                            std::pair{"Zm 9v", Base64::RawStd},  // white space
                            std::pair{"Zh==", Base64::Std},      // stray low bits
                            std::pair{"Z===", Base64::Std},      // too much padding
                            std::pair{"Zm9vY", Base64::RawStd}}) {
    EXPECT_FALSE(base64Decode(text, form).has_value()) << text;
  }
}

TEST(Base64, TolerantDecoding) {
  EXPECT_EQ(base64DecodeAny(" Zm9v\r\nYmFy\n").value(), "foobar");
  EXPECT_EQ(base64DecodeAny("+/-_").value(), "\xfb\xff\xbf");  // alphabets mixed
  EXPECT_EQ(base64DecodeAny("-_8=").value(), "\xfb\xff");
  // The digit h ends in the bits 0001, which the strict decoder refuses in "Zh==" and this one
  // drops.
  EXPECT_EQ(base64DecodeAny("Zh").value(), "f");  // stray bits ignored
  // The failures, in order: a digit after padding, one digit left over, padding that doesn't fill
  // its group, and a character of neither alphabet.
  EXPECT_FALSE(base64DecodeAny("Zg=x").has_value());
  EXPECT_FALSE(base64DecodeAny("Zm9vY").has_value());
  EXPECT_FALSE(base64DecodeAny("Zg=").has_value());
  EXPECT_FALSE(base64DecodeAny("Zm9v!").has_value());
}

}  // namespace
}  // namespace tessary::codec
