#include "shared/core/unicode.h"

#include <gtest/gtest.h>

namespace tessary::text {
namespace {

TEST(Unicode, SimpleLowerMapsEachCodePoint) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"ABC xyz 123", "abc xyz 123"},
      {"ÀÉÎÕÜ", "àéîõü"},
      {"ĀĂĄ ĲŁŃ", "āăą ĳłń"},  // alternating upper/lower blocks
      {"ΣΑΣ ΆΈ", "σασ άέ"},    // simple mapping: no final-sigma rule
      {"ДОМ Ѐ", "дом ѐ"},
      {"İ", "i"},                // U+0130 has the simple mapping to plain i
      {"ẞ", "ß"},                // U+1E9E
      {"\u212a \u212b", "k å"},  // Kelvin and Angstrom signs
      {"ᲐᲑ", "აბ"},          // Georgian Mtavruli
      {"𐐀𐐁", "𐐨𐐩"},              // Deseret, four-byte forms
      {"ß ǅ", "ß ǆ"},            // no full mappings; titlecase digraph lowers
  };
  for (const auto& c : cases) EXPECT_EQ(simpleLower(c.in), c.want) << c.in;
}

TEST(Unicode, InvalidBytesPassThrough) {
  const std::string in = std::string("A\xff") + "B\xc3" + "C\xed\xa0\x80";
  EXPECT_EQ(simpleLower(in), std::string("a\xff") + "b\xc3" + "c\xed\xa0\x80");
  EXPECT_EQ(simpleFold(in), simpleLower(in));
}

TEST(Unicode, FoldingDiffersFromLowering) {
  // Case folding maps some lower-case letters on, where lower-casing leaves them.
  EXPECT_EQ(simpleFold("ſ"), "s");  // long s
  EXPECT_EQ(simpleLower("ſ"), "ſ");
  EXPECT_EQ(simpleFold("ς"), "σ");    // final sigma
  EXPECT_EQ(simpleFold("ẞ"), "ß");    // status S, not the full "ss"
  EXPECT_EQ(simpleFold("ꭰ"), "Ꭰ");  // Cherokee folds to upper case
  EXPECT_EQ(simpleFold("İ"), "İ");    // only a full (F) and Turkic (T) folding exist
}

TEST(Unicode, EqualFold) {
  EXPECT_TRUE(equalFold("Hello", "hELLO"));
  EXPECT_TRUE(equalFold("ΣΊΣΥΦΟΣ", "σίσυφος"));
  EXPECT_TRUE(equalFold("straſſe", "STRASSE"));
  EXPECT_TRUE(equalFold("\u212a", "K"));  // Kelvin sign
  EXPECT_TRUE(equalFold("", ""));
  EXPECT_FALSE(equalFold("straße", "strasse"));
  EXPECT_FALSE(equalFold("abc", "abcd"));
  EXPECT_FALSE(equalFold("a\xff", "a\xfe"));
  EXPECT_TRUE(equalFold("A\xff", "a\xff"));
}

}  // namespace
}  // namespace tessary::text
