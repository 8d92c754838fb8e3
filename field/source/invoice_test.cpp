// The phone invoice: line limits, dollars to cents by decimal rounding, the fixed tax, the
// exemption, the signature check and the summary.

#include "field/source/invoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

json::Value body(const std::string& text) { return json::parse(text).value(); }

// With n 0 this is an empty list. The closing bracket is the last character, which the case for a
// 101st line relies on when it cuts it off to add one more.
std::string lines(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + R"({"text":"Rekey","qty":1,"price":1})";
  return out + "]";
}

// Twelve bytes, PNG's eight-byte signature and four more: enough for signatureOK, which looks at
// the length and at bytes 1 to 3, but no picture that could be drawn.
const std::string kPng = "data:image/png;base64," + codec::base64Encode(std::string("\x89PNG\r\n\x1a\nrest", 12));

// buildInvoice returns at its first refusal, so the exact sentence shows which check spoke. The
// quantity rows cover zero, just over the top, absent and a string; the signature rows cover a
// missing data prefix, content that isn't a PNG, base64 without its closing "=" and a text one
// character over the 600000 limit.
TEST(PhoneInvoice, RefusalsNameTheLineInOrder) {
  struct Case {
    std::string body, error;
  } const cases[] = {
      {"{}", "Add at least one line item for what was done."},
      {R"({"lines":[]})", "Add at least one line item for what was done."},
      {R"({"lines":)" + lines(101) + "}", "Too many line items (100 at most)."},
      // The count is refused before any line is looked at.
      {R"({"lines":)" + lines(100).substr(0, lines(100).size() - 1) + R"(,{"text":""}]})",
       "Too many line items (100 at most)."},
      {R"({"lines":[{"text":"A","qty":1,"price":1},{"text":"   ","qty":1}]})", "Line 2 has no description."},
      {R"({"lines":[{"text":" Rekey ","qty":0,"price":1}]})", "Check the quantity on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","qty":10000.01,"price":1}]})", "Check the quantity on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","price":1}]})", "Check the quantity on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","qty":"2","price":1}]})", "Check the quantity on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":-0.01}]})", "Check the price on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":1000000.01}]})", "Check the price on \"Rekey\"."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":1}],"signature":{"image":"iVBORw0KGgo=","name":"Al"}})",
       "The signature didn't come through - have the customer sign again."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":1}],"signature":{"image":"data:image/png;base64,bm90IGEgcG5n"}})",
       "The signature didn't come through - have the customer sign again."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":1}],"signature":{"image":"data:image/png;base64,iVBORw0KGgo"}})",
       "The signature didn't come through - have the customer sign again."},
      {R"({"lines":[{"text":"Rekey","qty":1,"price":1}],"signature":{"image":")" + kPng +
           std::string(600001 - kPng.size(), 'A') + R"("}})",
       "The signature didn't come through - have the customer sign again."},
  };
  // One body is over 600000 characters long, so a failure prints no more than the first 200.
  for (const auto& c : cases) {
    json::Value b = body(c.body);
    auto got = buildInvoice(&b, "26-1042", "Ann", false);
    ASSERT_FALSE(got) << c.body.substr(0, 200);
    EXPECT_EQ(got.error().message(), c.error) << c.body.substr(0, 200);
  }
  EXPECT_EQ(buildInvoice(nullptr, "26-1042", "Ann", false).error().message(),
            "Add at least one line item for what was done.");
  json::Value hundred = body(R"({"lines":)" + lines(100) + "}");
  EXPECT_TRUE(buildInvoice(&hundred, "26-1042", "Ann", false));
}

// Some rows hold values that binary fractions get wrong: 0.29 * 100 comes out just under 29 as a
// double, and 1.005 is held slightly too small, so rounding the double would give 100 instead of
// 101.
TEST(PhoneInvoice, MoneyIsRoundedFromTheDecimalText) {
  // price and amount are in cents, qty is the stored number's text. 2.5 x 1.99 is 250 * 199 =
  // 49750, rounded up to 498. 0.004 is above zero as typed but rounds to 0 hundredths, so that
  // line keeps quantity 0 and costs nothing. The largest row reaches both upper bounds at once.
  struct Case {
    const char* line;
    const char* qty;
    int64_t price, amount;
  } const cases[] = {
      {R"({"text":"Rekey cylinder","qty":2.5,"price":1.99})", "2.5", 199, 498},
      {R"({"text":"Pin","qty":1,"price":0.29})", "1", 29, 29},
      {R"({"text":"Pin","qty":1,"price":1.005})", "1", 101, 101},
      {R"({"text":"Pin","qty":1.005,"price":100})", "1.01", 10000, 10100},
      {R"({"text":"Pin","qty":0.004,"price":5})", "0", 500, 0},
      {R"({"text":"Pin","qty":10000,"price":1000000})", "10000", 100000000, 1000000000000},
      {R"({"text":"Free","qty":3,"price":0})", "3", 0, 0},
  };
  for (const auto& c : cases) {
    json::Value b = body(std::string(R"({"lines":[)") + c.line + "]}");
    auto got = buildInvoice(&b, "26-1042", "Ann", false);
    ASSERT_TRUE(got) << c.line << ": " << got.error().message();
    const json::Value& l = got->invoice["lines"].at(0);
    // Comparing the digits rather than a double also catches a stored 2.50 or 3.0.
    EXPECT_EQ(l["qty"].numberText(), c.qty) << c.line;
    EXPECT_EQ(l["price"].asInt().value(), c.price) << c.line;
    EXPECT_EQ(l["amount"].asInt().value(), c.amount) << c.line;
    EXPECT_EQ(got->invoice["subtotal"].asInt().value(), c.amount) << c.line;
  }
}

// The line amounts the browser apps show, from the cases both languages read: the phone sends the
// typed quantity and dollars, and the invoice keeps the same amount.
TEST(PhoneInvoice, SharedLineAmountCases) {
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/money.cases.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  json::Value file = json::parse(s.str()).value();
  int seen = 0;
  for (const json::Value& c : file["lineAmounts"].array()) {
    const std::string& qty = c["qty"].str();
    const std::string& price = c["price"].str();
    if (!json::validNumber(price)) continue;  // typed with a comma: the phone sends the number itself
    // The fixture keeps both numbers as strings, put in here without quotes so that buildInvoice
    // reads exactly the typed digits.
    json::Value b = body(R"({"lines":[{"text":"Rekey","qty":)" + qty + R"(,"price":)" + price + "}]}");
    auto got = buildInvoice(&b, "26-1042", "Ann", false);
    ASSERT_TRUE(got) << qty << " x " << price << ": " << got.error().message();
    EXPECT_EQ(got->invoice["lines"].at(0)["amount"].asInt().value(), c["amount"].asInt().value()) << qty << " x " << price;
    ++seen;
  }
  // Guards against a loop that checked nothing: a fixture with an empty list, or one whose prices
  // were all skipped, fails here.
  EXPECT_GT(seen, 3);
}

TEST(PhoneInvoice, TaxExemptionSignatureAndSummary) {
  // The invoice date and the signature's at both come from the clock, so a fixed time makes them
  // comparable. clock is declared before fixed and so outlives it.
  FakeClock clock(timefmt::parseRfc3339("2026-03-02T15:04:05.678Z").value());
  ScopedClock fixed(clock);
  // Four lines in spite of the name. They cover texts and part numbers with outer blanks, a part
  // number of blanks alone, which is left out, and the category "Labor", which isn't a known key
  // and falls back to labor.
  const std::string two = R"("lines":[{"text":"Rekey cylinder","qty":2.5,"price":1.99,"cat":"labor"},
      {"text":" Service call / trip charge ","qty":1,"price":0,"cat":"service","no":"  "},
      {"text":"Deadbolt","qty":1,"price":0,"cat":"part","no":" SC1-9 "},
      {"text":"Extra","qty":1,"price":0,"cat":"Labor"}])";
  // The lines add up to 498 cents; 498 * 825 / 10000 is 41.085, so tax is 41 and the total 539. An
  // exemption beats a tax flag of true, and a signature with an empty image counts as none, name
  // or not.
  struct Case {
    std::string body;
    bool exempt;
    int64_t tax, total;
    bool taxable;
    std::string summaryEnd;
  } const cases[] = {
      {"{" + two + R"(,"tax":true})", false, 41, 539, true, " $5.39 (incl. tax $0.41)"},
      {"{" + two + R"(,"tax":true})", true, 0, 498, false, " $4.98 (tax exempt)"},
      {"{" + two + R"(,"tax":false})", false, 0, 498, false, " $4.98"},
      {"{" + two + R"(,"tax":true,"signature":{"image":")" + kPng + R"(","name":" Pat Doe "}})", true, 0, 498, false,
       " $4.98 (tax exempt) - signed by Pat Doe"},
      {"{" + two + R"(,"signature":{"image":")" + kPng + R"("}})", false, 0, 498, false,
       " $4.98 - signed by the customer"},
      {"{" + two + R"(,"signature":{"image":"","name":"Pat"}})", false, 0, 498, false, " $4.98"},
  };
  for (const auto& c : cases) {
    json::Value b = body(c.body);
    auto got = buildInvoice(&b, "26-1042", "Ann", c.exempt);
    ASSERT_TRUE(got) << c.body << ": " << got.error().message();
    const json::Value& inv = got->invoice;
    EXPECT_EQ(inv["tax"].asInt().value(), c.tax) << c.body;
    EXPECT_EQ(inv["total"].asInt().value(), c.total) << c.body;
    EXPECT_EQ(inv["taxable"].asBool(), c.taxable) << c.body;
    EXPECT_EQ(inv["taxExempt"].asBool(), c.exempt) << c.body;
    // The front part is the same for every row: Extra joins Rekey cylinder under Labor, and Parts
    // comes before Service call although the lines have them the other way round.
    EXPECT_EQ(got->summary, "Labor: Rekey cylinder x 2.5, Extra; Parts: Deadbolt; Service call: Service call / trip "
                            "charge - invoice 26-1042" + c.summaryEnd)
        << c.body;
    EXPECT_EQ(inv.find("signature") != nullptr, c.summaryEnd.find("signed") != std::string::npos) << c.body;
  }
  json::Value b = body("{" + two + R"(,"tax":true,"signature":{"image":")" + kPng + R"(","name":" Pat Doe "}})");
  auto got = buildInvoice(&b, "26-1042", "Ann", false);
  ASSERT_TRUE(got);
  // The whole stored text is compared, so an added, renamed or dropped member fails too. Members
  // come out in byte order, which puts taxExempt and taxRate before taxable.
  EXPECT_EQ(store::EncodeJSON(got->invoice).value_or(""),
            R"({"date":"2026-03-02T15:04:05.678Z","lines":[)"
            R"({"amount":498,"cat":"labor","price":199,"qty":2.5,"text":"Rekey cylinder"},)"
            R"({"amount":0,"cat":"service","price":0,"qty":1,"text":"Service call / trip charge"},)"
            R"({"amount":0,"cat":"part","no":"SC1-9","price":0,"qty":1,"text":"Deadbolt"},)"
            R"({"amount":0,"cat":"labor","price":0,"qty":1,"text":"Extra"}],)"
            R"("no":"26-1042","note":"Amounts in cents",)"
            R"("signature":{"at":"2026-03-02T15:04:05.678Z","image":")" + kPng + R"(","name":"Pat Doe"},)"
            R"("subtotal":498,"tax":41,"taxExempt":false,"taxRate":0.0825,"taxable":true,"tech":"Ann","total":539})");
  TypedTasks typed{{"labor", {"Rekey cylinder", "Extra"}}, {"part", {"Deadbolt"}}, {"service", {"Service call / trip charge"}}};
  EXPECT_EQ(got->typed, typed);
}

TEST(PhoneInvoice, LongDescriptionIsCutToTwoHundredCharacters) {
  std::string longText;
  // This letter takes two bytes in UTF-8, so 200 characters are 400 bytes; a cut counting bytes
  // would stop after 100 letters.
  for (int i = 0; i < 250; ++i) longText += "\u00e9";
  json::Value b = body(R"({"lines":[{"text":")" + longText + R"(","qty":2,"price":1,"cat":"key"}]})");
  auto got = buildInvoice(&b, "26-1042", "Ann", false);
  ASSERT_TRUE(got);
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "\xc3\xa9";
  EXPECT_EQ(got->invoice["lines"].at(0)["text"].str(), cut);
  EXPECT_EQ(got->typed["key"], std::vector<std::string>{cut});
  EXPECT_EQ(got->summary, "Keys: " + cut + " x 2 - invoice 26-1042 $2.00");
}

}  // namespace
}  // namespace tessary::field
