#include "shared/pdf/winansi.h"

#include <gtest/gtest.h>

#include "shared/pdf/fonts.h"

namespace tessary::pdf {
namespace {

TEST(WinAnsi, TranslatesToTheCodePage) {
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"plain ASCII 123", "plain ASCII 123"},
      {"caf\xC3\xA9", "caf\xE9"},  // é is in the code page
      {"\xE2\x82\xAC"
       "5",
       "\x80"
       "5"},                                       // euro sign at 0x80
      {"\xE2\x80\x93\xE2\x80\x94", "\x96\x97"},    // en and em dash keep their bytes
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},  // curly quotes
      {"\xC5\xBD\xC5\xB8", "\x8E\x9F"},            // Ž and Ÿ from the 0x80 row
      {"ok \xE2\x9C\x93", "ok ."},                 // a check mark is not in it
      {"\xF0\x9F\x98\x80!", ".!"},                 // nor is an emoji
      {"\xC2\x81", "."},                           // an unused position is no character
      {"bad \xFF byte", "bad . byte"},             // broken UTF-8
      {"\xC0\xAF", ".."},                          // overlong form
  };
  for (const auto& c : cases) EXPECT_EQ(toWinAnsi(c.in), c.want) << c.in;
}

TEST(WinAnsi, StandardWidths) {
  const StandardFont* h = findStandardFont("Helvetica", "");
  const StandardFont* hb = findStandardFont("helvetica", "B");
  const StandardFont* hi = findStandardFont("Helvetica", "I");
  const StandardFont* c = findStandardFont("Courier", "");
  ASSERT_TRUE(h && hb && hi && c);
  EXPECT_STREQ(hb->baseFont, "Helvetica-Bold");
  EXPECT_STREQ(hi->baseFont, "Helvetica-Oblique");
  struct Case {
    const StandardFont* f;
    std::string text;
    int64_t want;
  } cases[] = {
      {h, "Hello", 722 + 556 + 222 + 222 + 556},
      {hb, "Hello", 722 + 556 + 278 + 278 + 611},
      {hi, "W i", 944 + 278 + 222},
      {c, "Wi.", 1800},
      {h, "\x80\xE9\x97", 556 + 556 + 1000},
      {hb, "@", 975},
  };
  for (const auto& k : cases) EXPECT_EQ(textWidth1000(*k.f, k.text), k.want) << k.text;
  EXPECT_EQ(findStandardFont("Times", ""), nullptr);
  EXPECT_EQ(findStandardFont("Helvetica", "X"), nullptr);
}

}  // namespace
}  // namespace tessary::pdf
