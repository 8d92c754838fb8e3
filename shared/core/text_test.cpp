/*
 * Checks the text helpers against tables of input and expected output, with most cases sitting at
 * the edges of a rule: first and last allowed length, largest and smallest number, empty text,
 * bytes outside ASCII. Loops stream the failing input into the message, so a broken row can be
 * found without a debugger.
 */
#include "shared/core/text.h"

#include <gtest/gtest.h>

namespace tessary::text {
namespace {

TEST(Text, TrimAscii) {
  EXPECT_EQ(trimAscii(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimAscii(" \n "), "");
  // A no-break space is two bytes in UTF-8, neither of them in the trimmed set, so it has to
  // survive at both ends.
  EXPECT_EQ(trimAscii("\u00a0x\u00a0"), "\u00a0x\u00a0");  // only ASCII blanks
  EXPECT_EQ(trimAscii("\v\fx\f\v"), "x");
  EXPECT_EQ(trimBlanks(" \t a b \t "), "a b");
  EXPECT_EQ(trimBlanks("\r\n x \r\n"), "\r\n x \r\n");  // blanks and tabs only
  EXPECT_EQ(trimBlanks(" \t "), "");
}

TEST(Text, ParseInt64IsStrict) {
  EXPECT_EQ(parseInt64("0").value(), 0);
  EXPECT_EQ(parseInt64("-42").value(), -42);
  EXPECT_EQ(parseInt64("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(parseInt64("-9223372036854775808").value(), INT64_MIN);
  // The long number is INT64_MAX plus one and must fail instead of wrapping or being clamped.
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
  // The row with an embedded zero byte passes its length of 4 explicitly; built from the bare
  // literal it would be "ab" and fail for its length instead.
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

// Every id check is one of two character classes with the caller's lengths; both ends of the
// length are inclusive.
TEST(Text, IdChecksTakeTheirLengths) {
  // The two flags are the answers expected of idOK and lowerIdOK for the same text and lengths:
  // "abc-_9" passes the first and fails the second.
  const struct {
    std::string id;
    std::size_t min, max;
    bool ok, lower;
  } cases[] = {
      {"", 1, 80, false, false},        {"a", 1, 80, true, true},
      {std::string(80, 'z'), 1, 80, true, true}, {std::string(81, 'z'), 1, 80, false, false},
      {"abcde", 6, 40, false, false},   {"abc-_9", 6, 40, true, false},
      {"ABCDEF", 6, 40, true, false},   {"abc123", 6, 40, true, true},
      {std::string(32, 'K'), 32, 32, true, false}, {std::string(31, 'k'), 32, 32, false, false},
      {"ab.cd", 1, 80, false, false},   {"ab%2f", 1, 80, false, false},
      {"caf\xC3\xA9", 1, 80, false, false}, {std::string("ab\0c", 4), 1, 80, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idOK(c.id, c.min, c.max), c.ok) << c.id;
    EXPECT_EQ(lowerIdOK(c.id, c.min, c.max), c.lower) << c.id;
  }
}

// The one version order of the suite (updates, setup's hand-over, the portal's settings upgrade).
TEST(Text, VersionOrder) {
  struct Case {
    const char *a, *b;
    int order;  // a against b
  };
  // "x.1" against "0.9" ties at 0 in the first part and is decided by 1 against 9. The empty
  // middle part of "1..2" counts 0, hence equal to "1.0.2".
  const Case cases[] = {
      {"1.16", "1.9", 1},      {"1.9", "1.16", -1},   {"1.16", "1.16", 0},  {"1.16", "1.16.0", 0},
      {"1.16.0", "1.16", 0},   {"1.16.1", "1.16", 1}, {"2", "1.99", 1},     {"1.17", "1.16.9", 1},
      {"1.2b", "1.2", 0},      {"1.2b", "1.1", 1},    {"3beta", "2", 1},    {"3beta", "3", 0},
      {"beta", "0", 0},        {"0.1", "beta.0", 1},  {" 4", "3", 1},       {"1.x.1", "1.0", 1},
      {"", "1.16", -1},        {"", "", 0},           {"x.1", "0.9", -1},   {"1..2", "1.0.2", 0},
      {"99999999999999999999", "1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign. Both checks expect exactly -1, 0 or 1, which is
    // narrower than the sign the header promises.
    EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(Text, QuotedEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quoted("Acme Ltd"), "\"Acme Ltd\"");
  EXPECT_EQ(quoted("say \"hi\" \\ bye"), "\"say \\\"hi\\\" \\\\ bye\"");
  EXPECT_EQ(quoted("a\nb\tc\rd\x01\x7f"), "\"a\\nb\\tc\\rd\\x01\\x7f\"");
  // The two bytes of the accented letter must come back unescaped.
  EXPECT_EQ(quoted("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

}  // namespace
}  // namespace tessary::text
