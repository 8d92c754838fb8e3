// Who a quote is for, its line order and its tax caption: the pieces the HTML document and the
// PDFs share, so that every drawing shows the same blocks and lines in the same order.

#include "shared/quotedoc/parts.h"

#include <gtest/gtest.h>

namespace tessary::quotedoc {
namespace {

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// Each row pairs a quote and an optional customer on file with the exact blocks expected. Together
// the rows cover the typed customer, the customer on file, the fallback between them and the
// conditions for two blocks.
TEST(QuoteDocParties, Blocks) {
  struct Case {
    const char* name;
    const char* quote;
    const char* system;  // nullptr: no customer on file
    bool thirdParty;
    std::vector<QdParty> blocks;
  };
  // In the first row " 1 Main " is trimmed, the city without a state loses its comma before the
  // zip is added, and the email appears nowhere. In the third row the blank first phone is passed
  // over for 555-0202.
  const Case cases[] = {
      {"typed customer, contact as Attn, city without state",
       R"({"cust":{"name":"Ann's Bakery","site":"Main St","contact":"Ann","addr1":" 1 Main ","city":"Austin",)"
       R"("zip":"78701","phone":"555-0101","email":"ann@x.test"}})",
       nullptr, false, {{"", "Ann's Bakery", {"1 Main", "Austin 78701", "Attn: Ann", "555-0101"}, "Main St"}}},
      {"state alone, no contact name",
       R"({"cust":{"name":"B","state":"TX","contact":"  "}})", nullptr, false, {{"", "B", {"TX"}, ""}}},
      {"system site equal to the customer shows no site; phone from the phones list",
       R"({"cust":{"name":"typed"}})",
       R"({"customer":"Acme","site":" Acme ","sigCard":{"contact":{"name":"Bo","city":"Waco","state":"TX",)"
       R"("phones":[{"num":" "},{"num":"555-0202"}]}}})",
       false, {{"", "Acme", {"Waco, TX", "Attn: Bo", "555-0202"}, ""}}},
      {"system without a customer name falls back to the typed one",
       R"({"cust":{"name":"Typed Co"}})", R"({"customer":"","site":"Dock 4"})", false,
       {{"", "Typed Co", {}, "Dock 4"}}},
      {"third party: job site with Contact, bill-to with Attn",
       R"({})",
       R"({"customer":"Mall","site":"East wing","thirdParty":true,"sigCard":{"contact":{"name":"Cy","addr1":"2 Elm"}},)"
       R"("billTo":{"name":"Mgmt LLC","attn":"Di","addr1":"PO Box 9","city":"Dallas","state":"TX","zip":"75201",)"
       R"("phone":"555-0303"}})",
       true,
       {{"JOB SITE", "Mall", {"2 Elm", "Contact: Cy"}, "East wing"},
        {"BILL TO", "Mgmt LLC", {"PO Box 9", "Dallas, TX 75201", "Attn: Di", "555-0303"}, ""}}},
      {"third party with a blank bill-to name is the single block",
       R"({})", R"({"customer":"Mall","thirdParty":true,"sigCard":{"contact":{"name":"Cy"}},"billTo":{"name":" "}})",
       false, {{"", "Mall", {"Attn: Cy"}, ""}}},
  };
  for (const auto& c : cases) {
    json::Value q = parsed(c.quote);
    // Holds the parsed customer for as long as the pointer to it is in use; left empty, it makes
    // the call pass nullptr.
    std::optional<json::Value> sys;
    if (c.system != nullptr) sys = parsed(c.system);
    QdParties got = quoteDocParties(q, sys ? &*sys : nullptr);
    // The row's name is printed on failure, as both checks run for each row of the table.
    EXPECT_EQ(got.thirdParty, c.thirdParty) << c.name;
    EXPECT_EQ(got.blocks, c.blocks) << c.name;
  }
}

// The ranks in stored order are 3, 1, 0, 0, 2, 0, 1, once the bare string "7" is skipped for not
// being an object. Sorting them stably puts "other" and the line without a category right behind
// labor, and p1 before p2.
TEST(QuoteDocLines, CategoryOrder) {
  json::Value q = parsed(
      R"({"lines":[{"cat":"service","text":"s"},{"cat":"part","text":"p1"},{"cat":"labor","text":"l"},)"
      R"("7",{"cat":"Labour","text":"other"},{"cat":"key","text":"k"},{"text":"none"},{"cat":"part","text":"p2"}]})");
  std::vector<std::string> texts;
  // The results point into q, so q has to be a named value that outlives the loop.
  for (const json::Value* line : quoteDocLines(q)) texts.push_back(line->get("text").str());
  EXPECT_EQ(texts, (std::vector<std::string>{"l", "other", "none", "p1", "p2", "k", "s"}));
  // A lines member that is not an array reads as no lines. The temporary quote lives to the end of
  // the statement, long enough for empty().
  EXPECT_TRUE(quoteDocLines(parsed(R"({"lines":"x"})")).empty());
}

TEST(QuoteDocParts, CaptionsAndFacts) {
  // The first member is the row's label for the failure message. The got strings are computed
  // while the table is filled, before the loop compares them.
  struct Case {
    const char* quote;
    std::string got;
    const char* want;
  };
  // These helpers may parse into a temporary because the functions they call return strings of
  // their own, not pointers into the quote.
  auto tax = [](const char* q) { return quoteDocTaxLabel(parsed(q)); };
  // Rows for this helper use the raw string delimiter j, since a value such as "Bo (dispatch)"
  // contains the two characters that would end a plain raw string.
  auto by = [](const char* q) { return preparedBy(parsed(q)); };
  auto desc = [](const char* l) { return lineDescription(parsed(l)); };
  // The exempt row carries a rate on purpose: without taxable the rate must not show in the
  // caption. The key shop row shows that no suffix but " (dispatch)" is cut.
  const Case cases[] = {
      {"8.25", tax(R"({"taxable":true,"taxRate":0.0825})"), "Sales tax 8.25%"},
      {"7.5", tax(R"({"taxable":true,"taxRate":0.075})"), "Sales tax 7.5%"},
      {"7", tax(R"({"taxable":true,"taxRate":0.07})"), "Sales tax 7%"},
      {"10", tax(R"({"taxable":true,"taxRate":0.1})"), "Sales tax 10%"},
      {"no rate", tax(R"({"taxable":true})"), "Sales tax 0%"},
      {"exempt", tax(R"({"taxExempt":true,"taxRate":0.0825})"), "Sales tax (tax exempt)"},
      {"neither", tax(R"({"taxable":false})"), "Sales tax"},
      {"tech wins", by(R"j({"tech":"Ann Lee","createdBy":"Bo (dispatch)"})j"), "Ann Lee"},
      {"dispatch suffix cut", by(R"j({"createdBy":"Ann Lee (dispatch)"})j"), "Ann Lee"},
      {"key shop suffix kept", by(R"j({"createdBy":"Ann Lee (key shop)"})j"), "Ann Lee (key shop)"},
      {"part number", desc(R"({"text":"Rekey","no":"A-12"})"), "Rekey  (#A-12)"},
      {"no part number", desc(R"({"text":"Rekey","no":""})"), "Rekey"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.quote;
}

}  // namespace
}  // namespace tessary::quotedoc
