// The invoice PDF drawn from work orders in memory, read back with the command-line PDF tools:
// the texts, where the blocks and the stamp land, pages and footers.

#include <gtest/gtest.h>

#include <cmath>

#include "shared/invoicepdf/invoicepdf.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"

namespace tessary::invoicepdf {
namespace {

namespace pt = pdf::testing;
namespace it = invoicepdf::testing;

// The name carries a typographic apostrophe (U+2019), while the tests look for "Keystone Lock 'n
// Key" with a plain one, so each match on the name also checks that this character is replaced.
const json::Value kProfile =
    json::parse(R"({"name":"Keystone Lock \u2019n Key","addr1":"12 Main St","city":"Austin","state":"TX",
                   "zip":"78701","phone":"512-555-0100","email":"office@example.com"})")
        .value();

// A failed build is recorded here and gives an empty string, so the calling test goes on and its
// own checks fail too. The logo is empty in this helper; tests that need a logo or the error
// itself call buildInvoicePDF directly.
std::string draw(const json::Value& order, const json::Value& customer = {}, InvoiceLook look = {}) {
  auto pdf = buildInvoicePDF(order, customer, "", kProfile, look);
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().message());
  return pdf ? *pdf : std::string();
}

// The word boxes come in points and the expected places are written in millimetres, so every place
// is multiplied by this: 10 mm is about 28.3 points.
constexpr double kPt = 72.0 / 25.4;  // points per millimetre

TEST(InvoicePDF, PaidThirdPartyInvoiceShowsStampBetweenTwoNarrowBlocksAndNoDueOrPayLink) {
  json::Value order = it::order("25-1042", "25-1042");
  order.set("_paid", json::parse(R"({"date":"2025-03-10","method":"check","checkNo":"1001"})").value());
  // The order carries both a paid record and a pay link, so the missing button below shows that
  // the paid record wins.
  order.set("_payUrl", "https://pay.example/l/abc");
  order.set("_fromEmail", "sam@example.com");
  std::string pdf = draw(order, it::thirdPartyCustomer("net30"));
  ASSERT_TRUE(pt::qpdfClean(pdf));
  std::string text = it::words(pdf);
  for (const char* want :
       {"INVOICE", "PAID", "JOB SITE", "BILL TO", "Acme Property Mgmt", "Attn: Dana Ruiz", "Contact: Pat Lee",
        "Terms Net 30", "Keystone Lock 'n Key", "512-555-0100 - sam@example.com"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  }
  // The search is for a piece of text anywhere on the invoice, so "Due" also matches "Due on
  // Receipt". The test depends on the net30 terms, which print without that word.
  for (const char* never : {"Due", "PAY ONLINE", "pay.example", "Work order #", "office@example.com"}) {
    EXPECT_EQ(text.find(never), std::string::npos) << never;
  }
  auto boxes = it::wordBoxes(pdf);
  const it::Box* paid = it::find(boxes, "PAID");
  // A box holds a single word, so the heading "BILL TO" can only be found by its first word.
  const it::Box* billTo = it::find(boxes, "BILL");
  ASSERT_TRUE(paid && billTo);
  // The stamp is measured by its centre: 108 mm is about 306 points, the middle of a Letter page
  // 612 points wide. The 8 points of slack are a little under 3 mm.
  EXPECT_NEAR((paid->xMin + paid->xMax) / 2, 108 * kPt, 8);
  EXPECT_NEAR(billTo->xMin, 141 * kPt + 1, 2);  // 59 wide at the right margin, 1 mm cell padding
}

TEST(InvoicePDF, BlockLayoutsOfTheFourCases) {
  struct Case {
    const char* name;
    bool third, paid;
    double billToX;  // mm, where "BILL TO" starts
    double stampX;   // mm, the stamp's centre; 0 for none
  };
  // For a third party the bill-to block starts at 113 mm, or at 141 mm when the stamp has to fit
  // between it and the job site. A customer billed directly has the block at the left, with the
  // stamp at the right.
  const Case cases[] = {{"third party, unpaid", true, false, 113, 0},
                        {"third party, paid", true, true, 141, 108},
                        {"own customer, paid", false, true, 16, 162},
                        {"own customer, unpaid", false, false, 16, 0}};
  for (const auto& c : cases) {
    json::Value order = it::order("25-1042", "25-1042");
    if (c.paid) order.set("_paid", json::parse(R"({"date":"2025-03-10","method":"cash"})").value());
    json::Value customer = c.third ? it::thirdPartyCustomer("net30") : it::ownCustomer("net30");
    auto boxes = it::wordBoxes(draw(order, customer));
    const it::Box* billTo = it::find(boxes, "BILL");
    ASSERT_TRUE(billTo) << c.name;
    // The text starts 1 mm inside its block, so the 113 mm case expects (113 + 1) * 72 / 25.4,
    // about 323.1 points.
    EXPECT_NEAR(billTo->xMin, c.billToX * kPt + kPt, 2) << c.name;
    const it::Box* stamp = it::find(boxes, "PAID");
    // A stampX of 0 means the word must be missing, so the unpaid cases fail if a stamp is drawn
    // anywhere.
    EXPECT_EQ(stamp != nullptr, c.stampX > 0) << c.name;
    if (stamp != nullptr) {
      EXPECT_NEAR((stamp->xMin + stamp->xMax) / 2, c.stampX * kPt, 8) << c.name;
    }
    // The comparison is with the whole word in capitals, so the customer's site name "Main store"
    // can't be taken for the "JOB SITE" heading.
    EXPECT_EQ(it::find(boxes, "SITE") != nullptr, c.third) << c.name;
  }
}

TEST(InvoicePDF, FactRowsFollowNumbersTermsAndState) {
  struct Case {
    const char* name;
    std::string invNo, orderNo, terms;
    bool voided, paid;
    std::vector<std::string> has, hasNot;
  };
  // The invoice is dated March 10, and 30 days later is April 9 because March has 31 days. Absence
  // is tested with "Due April", since the terms row itself may read "Due on Receipt". The work
  // order row needs a number that differs from the invoice's and contains digits: "WO 25-1042" is
  // printed, "walk-in" is not.
  const Case cases[] = {
      {"same number",
       "25-1042",
       "25-1042",
       "net30",
       false,
       false,
       {"Due April 9, 2025", "Terms Net 30"},
       {"Work order #"}},
      {"other number", "25-1043", "WO 25-1042", "net30", false, false, {"Work order # WO 25-1042"}, {}},
      {"order number without digits", "25-1043", "walk-in", "net30", false, false, {}, {"Work order #"}},
      {"terms of 0 days", "25-1042", "25-1042", "due", false, false, {"Terms Due on Receipt"}, {"Due April"}},
      {"cancelled",
       "25-1042",
       "25-1042",
       "net30",
       true,
       false,
       {"VOID - CANCELLED",
        "This invoice was cancelled March 12, 2025 - Duplicate. No payment is due on it."},
       {"Due April"}},
      {"paid", "25-1042", "25-1042", "net30", false, true, {"PAID"}, {"Due April"}},
  };
  for (const auto& c : cases) {
    json::Value order = it::order(c.invNo, c.orderNo);
    json::Value inv = order["invoice"];
    if (c.voided)
      inv.set("void", json::parse(R"({"at":"2025-03-12T15:00:00Z","reason":"Duplicate"})").value());
    order.set("invoice", inv);
    if (c.paid) order.set("_paid", json::parse(R"({"date":"2025-03-10","method":"cash"})").value());
    std::string text = it::words(draw(order, it::ownCustomer(c.terms)));
    for (const auto& s : c.has)
      EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << s << " in " << text;
    for (const auto& s : c.hasNot) EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << s;
  }
}

TEST(InvoicePDF, FortyRowsGoOnASecondPageWithTheHeaderAndEveryPageHasItsFooter) {
  json::Value order = it::order("25-1042", "25-1042");
  json::Value inv = order["invoice"];
  json::Value lines = json::Value::newArray();
  for (int i = 1; i <= 40; ++i) {
    // The row number is pasted into the JSON text, so each row can be told apart in the drawn
    // pages. The subtotal stays at 5000 although forty rows of 2500 make 100000; this test doesn't
    // look at the totals.
    lines.push(json::parse(R"({"text":"Rekey cylinder )" + std::to_string(i) +
                           R"(","qty":1,"price":2500,"amount":2500})")
                   .value());
  }
  inv.set("lines", lines);
  order.set("invoice", inv);
  std::string pdf = draw(order, it::ownCustomer("net30"));
  ASSERT_TRUE(pt::qpdfClean(pdf));
  // pageTexts cuts at the form feed that pdftotext writes after each page, so the number of
  // entries is the number of pages. The size must be asserted before pages[1] is read.
  auto pages = it::pageTexts(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // The column titles directly followed by a row show that the table header is repeated at the top
  // of the second page.
  EXPECT_NE(pages[1].find("Description Qty Price Amount Rekey cylinder"), std::string::npos) << pages[1];
  EXPECT_NE(pages[0].find("Keystone Lock 'n Key - Invoice 25-1042 - page 1"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Keystone Lock 'n Key - Invoice 25-1042 - page 2"), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("Rekey cylinder 40"), std::string::npos);
}

TEST(InvoicePDF, LinesByCategoryTaxLabelsAndRowHeight) {
  json::Value order = it::order("25-1042", "25-1042");
  json::Value inv = order["invoice"];
  // The lines are given as service, part, misc and one without a category, and must be drawn as
  // labor, part, service. The line without a category takes the labor place, "misc" is not drawn,
  // and the bare string must not stop the drawing.
  inv.set("lines", json::parse(R"([
      {"text":"Service call","cat":"service","qty":1,"price":8900,"amount":8900},
      {"text":"Padlock","cat":"part","no":"PL-5","qty":2,"price":1500,"amount":3000},
      "not a line",
      {"text":"Misc fee","cat":"misc","qty":1,"price":100,"amount":100},
      {"text":"Labor without category words words words words words words words words words words words words words words words words end","qty":1.5,"price":9500,"amount":14250}])")
                       .value());
  inv.set("taxable", true);
  inv.set("taxRate", json::Value::number("0.08").value());
  order.set("invoice", inv);
  std::string pdf = draw(order, it::ownCustomer("net30"));
  std::string text = it::words(pdf);
  std::size_t labor = text.find("Labor without"), part = text.find("Padlock (#PL-5)"),
              service = text.find("Service call");
  ASSERT_NE(labor, std::string::npos);
  ASSERT_NE(part, std::string::npos);
  ASSERT_NE(service, std::string::npos);
  EXPECT_LT(labor, part);
  EXPECT_LT(part, service);
  EXPECT_EQ(text.find("Misc fee"), std::string::npos);
  EXPECT_NE(text.find("Sales tax 8%"), std::string::npos);
  // Money is held in cents and the quantity keeps its fraction: 1.5 * 9500 = 14250, printed as
  // $142.50.
  EXPECT_NE(text.find("1.5 $95.00 $142.50"), std::string::npos) << text;
  // The wrapped labor line (three lines) makes its row 17 high: the next row starts 17 mm lower.
  auto boxes = it::wordBoxes(pdf);
  // Both words open their rows, so the distance between their tops is the height of the labor row:
  // 17 mm, about 48.2 points.
  const it::Box* first = it::find(boxes, "Labor");
  const it::Box* next = it::find(boxes, "Padlock");
  ASSERT_TRUE(first && next);
  EXPECT_NEAR(next->yMin - first->yMin, 17 * kPt, 0.5);

  // The rate of 0.08 stays in the invoice, so the exemption alone must change the label and keep
  // the percentage out of it.
  inv.set("taxable", false);
  inv.set("taxExempt", true);
  order.set("invoice", inv);
  EXPECT_NE(it::words(draw(order, it::ownCustomer("net30"))).find("Sales tax (tax exempt) $0.00"),
            std::string::npos);
}

TEST(InvoicePDF, PayButtonOnlyOnAnOpenInvoice) {
  json::Value order = it::order("25-1042", "25-1042");
  order.set("_payUrl", "https://pay.example/l/abc");
  std::string text = it::words(draw(order, it::ownCustomer("net30")));
  EXPECT_NE(text.find("PAY ONLINE BY CARD https://pay.example/l/abc Secure online checkout"),
            std::string::npos)
      << text;
  json::Value inv = order["invoice"];
  // The link is still on the order for this second drawing, so only the cancellation can make the
  // button go.
  inv.set("void", json::parse(R"({"at":"2025-03-12T15:00:00Z"})").value());
  order.set("invoice", inv);
  EXPECT_EQ(it::words(draw(order, it::ownCustomer("net30"))).find("PAY ONLINE"), std::string::npos);
}

TEST(InvoicePDF, WithoutACustomerRecordTheOrdersCustomerIsBilled) {
  json::Value order = it::order("25-1042", "25-1042");
  order.set("cust",
            json::parse(R"({"name":"Walk-in Wanda","site":"Back office","contact":"Wanda W","addr1":"9 Elm",
                                  "addr2":"Suite 4","city":"Austin","state":"TX","zip":"78702","phone":"512-555-0199",
                                  "email":"w@example.com"})")
                .value());
  // No customer is passed, so the block is filled from the order's own "cust". The second address
  // line, the phone and the terms are not printed in this form.
  std::string text = it::words(draw(order));
  EXPECT_NE(text.find("BILL TO Walk-in Wanda Back office 9 Elm Austin, TX 78702 Attn: Wanda W w@example.com"),
            std::string::npos)
      << text;
  for (const char* never : {"Suite 4", "512-555-0199", "Terms"})
    EXPECT_EQ(text.find(never), std::string::npos) << never;
}

TEST(InvoicePDF, KeyShopNotesComeBeforeTheCancellationNotice) {
  json::Value order = it::order("25-1042", "25-1042");
  json::Value inv = order["invoice"];
  inv.set("notes", "Keys left with the manager.\nCall before next visit.");
  inv.set("void", json::parse(R"({"at":"2025-03-12T15:00:00Z","reason":"Duplicate"})").value());
  inv.set("signature", it::signature());
  order.set("invoice", inv);
  std::string text = it::words(draw(order, it::ownCustomer("net30"), {.notes = true}));
  // The offsets in the extracted text stand for the order on the page: signature, then notes, then
  // the cancellation.
  std::size_t sig = text.find("CUSTOMER SIGNATURE"), notes = text.find("Notes Keys left with the manager."),
              voided = text.find("This invoice was cancelled");
  ASSERT_NE(sig, std::string::npos) << text;
  ASSERT_NE(notes, std::string::npos) << text;
  ASSERT_NE(voided, std::string::npos);
  EXPECT_LT(sig, notes);
  EXPECT_LT(notes, voided);
  // The signature was stored as 20:07 UTC; Chicago is six hours behind on March 5, before daylight
  // saving time starts, which gives 2:07 PM.
  EXPECT_NE(text.find("Pat Lee - signed Mar 5, 2025 2:07 PM"), std::string::npos) << text;
  // The other programs print no notes.
  EXPECT_EQ(it::words(draw(order, it::ownCustomer("net30"))).find("Keys left"), std::string::npos);
}

TEST(InvoicePDF, SignaturesAndLogosThatCantBeReadAreLeftOut) {
  struct Case {
    const char* name;
    std::string image;
    bool heading;  // the heading and the signer's line
    int pictures;  // drawn pictures
  };
  // The prefix "data:image/png;base64," is 22 characters long, so substr(22) leaves the bare
  // base64, which must work as well. In the last case the heading and the signer's line stay
  // although no picture can be drawn.
  const Case cases[] = {
      {"a PNG", it::signature()["image"].str(), true, 1},
      {"plain base64 of a PNG", it::signature()["image"].str().substr(22), true, 1},
      {"eight bytes or fewer", "data:image/png;base64,AAAAAAAAAAA=", false, 0},
      {"not base64", "data:image/png;base64,***", false, 0},
      {"more than eight bytes, not a picture", "data:image/png;base64,bm90IGEgcGljdHVyZSBhdCBhbGw=", true, 0},
  };
  for (const auto& c : cases) {
    json::Value order = it::order("25-1042", "25-1042");
    json::Value inv = order["invoice"];
    json::Value sig = it::signature();
    sig.set("image", c.image);
    inv.set("signature", sig);
    order.set("invoice", inv);
    // The logo is unreadable in every case, so it must neither fail the invoice nor add to the
    // picture count.
    auto pdf = buildInvoicePDF(order, {}, "not a jpeg", kProfile);
    ASSERT_TRUE(pdf) << c.name;
    std::string text = it::words(*pdf);
    EXPECT_EQ(text.find("CUSTOMER SIGNATURE") != std::string::npos, c.heading) << c.name;
    EXPECT_EQ(text.find("Pat Lee - signed") != std::string::npos, c.heading) << c.name;
    // pdfimages lists a picture's soft mask on a row of its own.
    std::string list = pt::runOn(*pdf, {"pdfimages", "-list"}).out;
    // The list starts with two heading lines, which are taken off. A signature with a soft mask
    // gives four lines, and 4 - 2 - 1 leaves one picture; an empty list gives 2 - 2 = 0.
    EXPECT_EQ(pt::countOf(list, "\n") - 2 - pt::countOf(list, " smask "), c.pictures) << c.name << list;
    EXPECT_NE(text.find("Thank you for your business."), std::string::npos) << c.name;
  }
}

TEST(InvoicePDF, TextIsMadePlainAndAnOrderWithoutInvoiceIsRefused) {
  json::Value order = it::order("25-1042", "25-1042");
  json::Value inv = order["invoice"];
  inv.set(
      "lines",
      json::parse(
          R"([{"text":"Re\u2011key \u201cfront\u201d \u2014 caf\u00e9 \u2713","qty":1,"price":100,"amount":100}])")
          .value());
  order.set("invoice", inv);
  std::string pdf = draw(order);
  // Curly quotes and the long dash become their plain forms and the accented e is kept, while the
  // non-breaking hyphen and the check mark each become a dot.
  EXPECT_NE(it::words(pdf).find("Re.key \"front\" - café ."), std::string::npos) << it::words(pdf);
  // pdfinfo reads the document's properties, not its pages, so the company name must be made plain
  // there too.
  EXPECT_NE(pt::runOn(pdf, {"pdfinfo"}).out.find("Keystone Lock 'n Key"), std::string::npos);

  order.erase("invoice");
  auto none = buildInvoicePDF(order, {}, "", kProfile);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), kNoInvoice);
  // An "invoice" that is there but is text instead of an object is refused as well.
  order.set("invoice", "25-1042");
  EXPECT_FALSE(buildInvoicePDF(order, {}, "", kProfile));
}

}  // namespace
}  // namespace tessary::invoicepdf
