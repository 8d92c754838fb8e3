/*
 * Checks the text formatters against exact expected results. Money cases come from a JSON fixture
 * that moneyCases loads, and that test also covers how the JSON values read dollars and stored
 * cents. The other test keeps its cases in tables beside the code: one for the calls that return
 * text and one for matching invoice and order numbers. It ends by passing its own code page to
 * pdfText to see what arrives there.
 */
#include "shared/pdftext/pdftext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessary::pdftext {
namespace {

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// Reads the whole fixture in binary mode, so that its bytes reach the parser unchanged.
// TESSARY_FIXTURES has to be defined as the path of the fixture folder.
json::Value moneyCases() {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/money.cases.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return parsed(s.str());
}

// The browser apps' test reads the same file: money shows, and dollars and stored cents read, the
// same on both sides.
TEST(PdfText, SharedMoneyCases) {
  // Held in a local because the loops below refer to values inside it.
  json::Value file = moneyCases();
  // A loop over an empty list would pass without checking anything, so each list must first have a
  // minimum number of cases.
  ASSERT_GT(file["shown"].size(), 5u);
  for (const json::Value& c : file["shown"].array())
    EXPECT_EQ(pMoney(c["cents"].asDouble().value()), c["text"].str()) << c["cents"].numberText();
  ASSERT_GT(file["dollars"].size(), 5u);
  for (const json::Value& c : file["dollars"].array()) {
    // The amounts are strings in the fixture, so number() gets the digits exactly as they were
    // written there.
    auto cents = json::Value::number(c["dollars"].str())->dollarsAsCents();
    // An assertion and not an expectation, because the next line reads the value and must not run
    // without one.
    ASSERT_TRUE(cents) << c["dollars"].str();
    EXPECT_EQ(*cents, c["cents"].asInt().value()) << c["dollars"].str();
  }
  ASSERT_GT(file["stored"].size(), 3u);
  for (const json::Value& c : file["stored"].array()) {
    // Same pattern for cents as records store them; here the fixture's "whole" member holds the
    // expected integer.
    auto cents = json::Value::number(c["cents"].str())->storedCents();
    ASSERT_TRUE(cents) << c["cents"].str();
    EXPECT_EQ(*cents, c["whole"].asInt().value()) << c["cents"].str();
  }
}

// One table over every formatter: each row is a call and the exact text it must give.
TEST(PdfText, FormattersTable) {
  // One member for each kind of JSON value, so that every branch of pStr can be reached. "q" holds
  // digits as text, which pNum must not take for a number.
  json::Value rec = parsed(
      R"({"s":"Front door","d":12.50,"w":12,"e":5e-05,"t":true,"f":false,"n":null,"o":{},"l":[1],"q":"12"})");
  // got is filled while the table is built, so all calls have run before the first comparison;
  // call is only the label shown on a failure. The date rows sit on zone edges: 05:59:59Z on 1
  // January is still 23:59:59 of the day before in Chicago, six hours behind, while 17:00Z in July
  // is noon, five hours behind.
  struct Case {
    const char* call;
    std::string got;
    const char* want;
  } cases[] = {
      {"pStr text", pStr(&rec, "s"), "Front door"},
      {"pStr decimal text kept", pStr(&rec, "d"), "12.50"},
      {"pStr whole number", pStr(&rec, "w"), "12"},
      {"pStr exponent text kept", pStr(&rec, "e"), "5e-05"},
      {"pStr true", pStr(&rec, "t"), "true"},
      {"pStr false", pStr(&rec, "f"), ""},
      {"pStr null", pStr(&rec, "n"), ""},
      {"pStr object", pStr(&rec, "o"), ""},
      {"pStr list", pStr(&rec, "l"), ""},
      {"pStr missing", pStr(&rec, "zz"), ""},
      {"pStr no object", pStr(nullptr, "s"), ""},
      {"float whole", pStrFloat(12.0), "12"},
      {"float fraction", pStrFloat(2.5), "2.5"},
      {"float small", pStrFloat(0.00005), "5e-05"},
      {"float at the lower bound", pStrFloat(0.0001), "0.0001"},
      {"float large fraction", pStrFloat(1234567.5), "1.2345675e+06"},
      {"float below a million", pStrFloat(999999.5), "999999.5"},
      {"float negative", pStrFloat(-0.25), "-0.25"},
      {"pMoney 0", pMoney(0), "$0.00"},
      {"pMoney 5", pMoney(5), "$0.05"},
      {"pMoney 99999", pMoney(99999), "$999.99"},
      {"pMoney 100000", pMoney(100000), "$1,000.00"},
      {"pMoney 123456", pMoney(123456), "$1,234.56"},
      {"pMoney 100000000", pMoney(100000000), "$1,000,000.00"},
      {"pMoney -250", pMoney(-250), "-$2.50"},
      {"pMoney half a cent", pMoney(0.5), "$0.01"},
      {"pMoney 123456.5", pMoney(123456.5), "$1,234.57"},
      {"pMoney 99.5", pMoney(99.5), "$1.00"},
      {"pMoney -150", pMoney(-150), "-$1.50"},
      {"pMoney 123456789", pMoney(123456789), "$1,234,567.89"},
      {"pMoney minus half a cent", pMoney(-0.5), "-$0.01"},
      {"pMoney rounds to zero", pMoney(-0.4), "$0.00"},
      {"pQty whole", pQty(3), "3"},
      {"pQty 1.5", pQty(1.5), "1.5"},
      {"pQty 2.25", pQty(2.25), "2.25"},
      {"pQty 2.999", pQty(2.999), "3"},
      {"pQty 0.001", pQty(0.001), "0"},
      {"pQty negative", pQty(-1.5), "-1.5"},
      {"pDate", pDate("2025-03-05T20:07:00Z", false), "March 5, 2025"},
      {"qDay", qDay("2025-03-07"), "March 7, 2025"},
      {"qDay December", qDay("2024-12-31"), "December 31, 2024"},
      {"qDay not in the calendar", qDay("2025-02-30"), "2025-02-30"},
      {"qDay other text", qDay("next week"), "next week"},
      {"qDay a moment", qDay("2025-03-07T10:00:00Z"), "2025-03-07T10:00:00Z"},
      {"qDay empty", qDay(""), ""},
      {"pDate with time", pDate("2025-03-05T20:07:00Z", true), "Mar 5, 2025 2:07 PM"},
      {"pDate fraction and offset", pDate("2025-03-05T08:07:09.123-06:00", true), "Mar 5, 2025 8:07 AM"},
      {"pDate New Year's Eve in Chicago", pDate("2026-01-01T05:59:59Z", false), "December 31, 2025"},
      {"pDate New Year in Chicago", pDate("2026-01-01T06:00:00Z", true), "Jan 1, 2026 12:00 AM"},
      {"pDate noon", pDate("2026-07-01T17:00:00Z", true), "Jul 1, 2026 12:00 PM"},
      {"pDate empty", pDate("", false), ""},
      {"pDate day only", pDate("2025-03-05", false), ""},
      {"pdf name year-serial", invoicePDFName(parsed(R"({"invoice":{"no":"25-1042"}})")),
       "Invoice 25-1042.pdf"},
      {"pdf name seven digits", invoicePDFName(parsed(R"({"invoice":{"no":"25-1234567"}})")),
       "25-1234567.pdf"},
      {"pdf name unsafe", invoicePDFName(parsed(R"({"invoice":{"no":"INV/7:a*b"}})")), "INV_7_a_b.pdf"},
      {"pdf name none", invoicePDFName(parsed(R"({"no":"25-1042"})")), "Invoice.pdf"},
      {"marks", plainMarks("2×3 — “A” – ‘b’ · c’s"), "2x3 - \"A\" - 'b' - c's"},
      {"code page keeps é", toWin1252("café"), "caf\xE9"},
      {"code page € and ™", toWin1252("€5™"),
       "\x80"
       "5\x99"},
      {"code page outside", toWin1252("ok ✓ 中"), "ok . ."},
      {"code page bad byte", toWin1252("a\xFFz"), "a.z"},
      {"pdf text", pdfText("“Quote” — ✓ é"), "\"Quote\" - . \xE9"},
  };
  // Expectations carry on after a failure, so one run reports every wrong row.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.call;

  EXPECT_EQ(pNum(&rec, "q"), 0) << "a number written as text is not a number";
  EXPECT_EQ(pNum(&rec, "d"), 12.5);
  EXPECT_EQ(pNum(&rec, "w"), 12);
  // A null object must give 0 and not be read.
  EXPECT_EQ(pNum(nullptr, "w"), 0);

  struct Same {
    const char* inv;
    const char* wo;
    // The rule is one-sided: an order number without digits matches any invoice, but an empty
    // invoice number does not match order "12".
    bool same;
  } same[] = {{"25-1042", "WO 25 1042", true},
              {"25-1043", "25-1042", false},
              {"25-1042", "", true},
              {"", "12", false}};
  for (const auto& c : same) EXPECT_EQ(invSameNo(c.inv, c.wo), c.same) << c.inv << " / " << c.wo;

  // The hand-off: the writer's own code page gets the text with the marks already plain.
  std::string seen;
  // The assignment both records the text and returns it, so the result and seen can be checked
  // separately.
  EXPECT_EQ(pdfText("a—b", [&](std::string_view t) { return seen = std::string(t); }), "a-b");
  // The result alone would not prove the order of steps: with the marks replaced after the code
  // page it would still be "a-b", but seen would hold the dash.
  EXPECT_EQ(seen, "a-b");
}

}  // namespace
}  // namespace tessary::pdftext
