/*
 * Renders purchase orders to PDF and reads the results back with outside tools, so the checks see
 * what a reader of the document sees. The text helpers are tested first on plain strings. One long
 * cancelled order is then built with a vendor and a logo, and the same record is changed and built
 * again without them.
 */
#include "shared/purchasing/popdf.h"

#include <gtest/gtest.h>

#include "shared/pdf/testsupport.h"

namespace tessary::purchasing {
namespace {

namespace pt = tessary::pdf::testing;

TEST(POPDF, Texts) {
  EXPECT_EQ(poPhone("+1 (512) 555-0100"), "(512)555-0100");
  EXPECT_EQ(poPhone("512.555.0100"), "(512)555-0100");
  EXPECT_EQ(poPhone("555-0100"), "555-0100");
  // 03:00 UTC on January 1 is 21:00 on December 31 in Chicago, six hours behind in winter, so both
  // the day and the weekday move back.
  EXPECT_EQ(pDayShort("2026-01-01T03:00:00Z"), "Wed, Dec 31");  // the Chicago day
  EXPECT_EQ(pDayShort("2024-03-05T12:00:00-08:00"), "Tue, Mar 5");
  EXPECT_EQ(pDayShort(""), "");
  EXPECT_EQ(pYMDShort("2024-03-05"), "Tue, Mar 5");
  // Text that is no day still comes back cut to 10 characters, the trailing space included.
  EXPECT_EQ(pYMDShort("soon-ish, maybe"), "soon-ish, ");
  EXPECT_EQ(poPDFName(*json::parse(R"({"id":"PO-25-1001"})")), "PO-25-1001.pdf");
  // This id fails the PO pattern, so its ../ stays out of the file name.
  EXPECT_EQ(poPDFName(*json::parse(R"({"id":"../x"})")), "Purchase order.pdf");
}

// A cancelled order long enough for three pages: the header, vendor block, box quantities and
// footers as the text of the document shows them.
TEST(POPDF, ThreePagesCancelled) {
  json::Value lines = json::Value::newArray();
  for (int i = 0; i < 70; ++i) {
    json::Value l = json::Value::newObject();
    // The dash and curly quotes go in as Unicode and are looked for below as a plain hyphen and
    // straight quotes.
    l.set("text", "Part number " + std::to_string(i) + " \u2014 \u201Cgrade 1\u201D");
    l.set("qty", 1);
    lines.push(std::move(l));
  }
  lines.push(*json::parse(R"({"text":"Key blanks - SC1 - by the box","qty":2,"unit":"box","no":"SC1-B"})"));
  lines.push(*json::parse(R"({"text":"Key blanks - KW1 - by the box","qty":1,"unit":"box"})"));
  json::Value po = *json::parse(R"({"id":"PO-25-1001","status":"cancel","created":"2025-03-05T15:00:00.000Z",
                                    "vendorId":"v1","vendorName":"Old name","neededBy":"2025-03-10","notes":"Call first."})");
  po.set("lines", std::move(lines));
  // The name differs from the order's vendorName, which shows below that the vendor entry wins
  // when there is one.
  Vendor v{.id = "v1", .name = "Acme Supply", .contact = "Dee", .phone = "+1 (512) 555-0100", .account = "A-9"};
  json::Value profile = *json::parse(R"({"name":"Lock & Key","addr1":"1 Main St","phone":"555-0199"})");
  auto pdf = buildPOPDF(po, &v, profile, pt::makeJpeg(60, 30));
  ASSERT_TRUE(pdf) << pdf.error().message();
  EXPECT_TRUE(pt::qpdfClean(*pdf));
  auto pages = pt::runOn(*pdf, {"pdfinfo"});
  EXPECT_NE(pages.out.find("Pages:           3"), std::string::npos) << pages.out;
  EXPECT_NE(pages.out.find("Purchase order PO-25-1001"), std::string::npos) << pages.out;
  std::string text = pt::pdftotext(*pdf);
  for (const char* want : {"CANCELLED", "(512)555-0100", "2 boxes", "1 box", "Page 2 of 3", "Page 3 of 3",
                           "Our account # A-9", "Acme Supply", "Needed by Mon, Mar 10", "Wed, Mar 5",
                           "- \"grade 1\"", "Please reference PO # PO-25-1001", "Lock & Key", "Call first."})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(text.find("Old name"), std::string::npos);
  auto second = pt::runOn(*pdf, {"pdftotext", "-f", "2", "-l", "2"}, {"-"});
  EXPECT_NE(second.out.find("Part #"), std::string::npos) << "a new page starts with the table header";

  // Without the vendor's entry: its name on the order, no lines; none at all: "-".
  po.set("lines", json::Value::newArray());
  // The record is reused, so the status has to change for the CANCELLED mark to go.
  po.set("status", "draft");
  std::string gone = pt::pdftotext(*buildPOPDF(po, nullptr, profile, ""));
  EXPECT_NE(gone.find("Old name"), std::string::npos);
  EXPECT_EQ(gone.find("CANCELLED"), std::string::npos);
  EXPECT_NE(gone.find("No parts or keys on this purchase order."), std::string::npos);
  EXPECT_NE(gone.find("Page 1 of 1"), std::string::npos);
}

}  // namespace
}  // namespace tessary::purchasing
