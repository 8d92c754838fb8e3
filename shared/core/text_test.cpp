#include "shared/core/text.h"

#include <gtest/gtest.h>

namespace tessary::text {
namespace {

TEST(Text, TrimAscii) {
  EXPECT_EQ(trimAscii(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimAscii(" \n "), "");
  EXPECT_EQ(trimAscii("\u00a0x\u00a0"), "\u00a0x\u00a0");  // only ASCII blanks
}

TEST(Text, ParseInt64IsStrict) {
  EXPECT_EQ(parseInt64("0").value(), 0);
  EXPECT_EQ(parseInt64("-42").value(), -42);
  EXPECT_EQ(parseInt64("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(parseInt64("-9223372036854775808").value(), INT64_MIN);
  for (const char* bad : {"", "-", "+1", " 1", "1 ", "1.0", "0x10", "9223372036854775808", "12a"}) {
    EXPECT_FALSE(parseInt64(bad).has_value()) << bad;
  }
}

TEST(Text, EscapeHtmlWritesEveryMarkupCharacterAsAReference) {
  EXPECT_EQ(escapeHtml(R"(<a href="x?a=1&b='2'">)"), "&lt;a href=&#34;x?a=1&amp;b=&#39;2&#39;&#34;&gt;");
  EXPECT_EQ(escapeHtml("plain \u00e9"), "plain \u00e9");
}

TEST(Text, RecordIDBounds) {
  struct Case {
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {"", false},
      {"ab", false},
      {"abc", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"Az09_-", true},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
      {"abc\n", false},
      {std::string("ab\0c", 4), false},
      {"caf\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(recordIDOK(c.id), c.ok) << c.id;
}

}  // namespace
}  // namespace tessary::text
