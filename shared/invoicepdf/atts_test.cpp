// Job photos and documents listed from a data folder and appended to an invoice PDF, read back
// with the command-line PDF tools.

#include "shared/invoicepdf/atts.h"

#include <gtest/gtest.h>

#include "shared/invoicepdf/invoicepdf.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "tests/support/tempdir.h"

namespace tessary::invoicepdf {
namespace {

namespace pt = pdf::testing;
namespace it = invoicepdf::testing;

class InvoiceAtts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    it::writeDataFolder(tmp_.path());
    order_ = json::parse(it::readFile(tmp_.path() / "zuriredu/orders/wo-open.json")).value();
    auto pdf = buildInvoicePDF(order_, it::ownCustomer("net30"), "", json::Value::newObject());
    ASSERT_TRUE(pdf);
    invoice_ = *pdf;
  }
  std::string dir() const { return tmp_.path().string(); }
  std::vector<InvAtt> all() const { return invoiceAtts(dir(), "wo-open", order_); }

  tessary::testing::TempDir tmp_;
  json::Value order_;
  std::string invoice_;
};

std::vector<std::string> keysOf(const std::vector<InvAtt>& items) {
  std::vector<std::string> out;
  for (const auto& a : items) out.push_back(a.key);
  return out;
}

TEST_F(InvoiceAtts, ListsPhotosThenDocumentsWhoseBlobsAreThere) {
  auto items = all();
  EXPECT_EQ(keysOf(items), (std::vector<std::string>{"p:ph1", "p:ph2", "d:docword1", "d:docplan1",
                                                     "d:docbad01", "d:docpng01"}));
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].name, "Job photo 2");  // the photo without its picture isn't counted
  EXPECT_EQ(items[0].caption, "Front door");
  EXPECT_EQ(items[2].ext, "docx");
  EXPECT_FALSE(items[2].fits);
  EXPECT_TRUE(items[3].fits);
  EXPECT_EQ(items[3].type, "Permit");
  EXPECT_EQ(items[5].caption, "Keyway close-up");
  EXPECT_GT(items[0].size, 0);

  json::Writer out;
  writeInvAtts(out, {items[1], items[2]});
  EXPECT_EQ(
      out.str(),
      R"([{"key":"p:ph2","kind":"photo","name":"Job photo 2","ext":"jpg","by":"Sam Tech","fits":true,"size":)" +
          std::to_string(items[1].size) +
          R"(},{"key":"d:docword1","kind":"doc","name":"Scope of work.docx","type":"Contract","ext":"docx","by":"Office","at":"2025-03-01T15:00:00Z","fits":false,"size":)" +
          std::to_string(items[2].size) + "}]");

  EXPECT_TRUE(invoiceAtts(dir(), "../wo-open", json::Value::newObject()).empty());
  EXPECT_TRUE(invoiceAtts(dir(), std::string(81, 'a'), json::Value::newObject()).empty());
}

TEST_F(InvoiceAtts, PickKeepsListOrderAndIgnoresUnknownKeys) {
  auto items = all();
  struct Case {
    std::string wanted;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{"", {}},
                        {"  ", {}},
                        {"all", keysOf(items)},
                        {" d:docpng01 , p:ph2,p:zz", {"p:ph2", "d:docpng01"}},
                        {"p:ph1,,p:ph1", {"p:ph1"}}};
  for (const auto& c : cases) EXPECT_EQ(keysOf(invoiceAttPick(items, c.wanted)), c.keys) << c.wanted;
}

TEST_F(InvoiceAtts, PdfOKTakesOnlyWholeReadablePdfs) {
  struct Case {
    const char* name;
    std::string bytes;
    int pages;
  };
  const std::string good = it::rotatedAndLandscapePdf();
  const Case cases[] = {{"two pages", good, 2},
                        {"byte order mark first", "\xEF\xBB\xBF" + good, 0},
                        {"damaged", "%PDF-1.4\n1 0 obj\n<</Type /Catalog\n%%EOF\n", 0},
                        {"too short", "%PD", 0},
                        {"not a PDF", "PK\x03\x04", 0}};
  for (const auto& c : cases) {
    PdfCheck got = pdfOK(c.bytes);
    EXPECT_EQ(got.ok, c.pages > 0) << c.name;
    EXPECT_EQ(got.pages, c.pages) << c.name;
  }
}

TEST_F(InvoiceAtts, AllAppendsPhotoPagesAndDocumentPagesAndNamesWhatWasLeftOut) {
  auto built = invoiceWithAtts(invoice_, invoiceAttPick(all(), "all"), "Invoice 25-1042");
  ASSERT_TRUE(built) << built.error().message();
  ASSERT_TRUE(pt::qpdfClean(built->pdf));
  auto pages = it::pageTexts(built->pdf);
  // The invoice, two photos, the PNG document, then the permit's two pages.
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_NE(pages[0].find("INVOICE"), std::string::npos);
  EXPECT_NE(
      pages[1].find("Invoice 25-1042 - Job photo 1 of 2 Front door Sam Tech \xC2\xB7 Mar 5, 2025 2:07 PM"),
      std::string::npos)
      << pages[1];
  EXPECT_NE(pages[2].find("Invoice 25-1042 - Job photo 2 of 2 Sam Tech"), std::string::npos) << pages[2];
  EXPECT_EQ(pages[2].find("\xC2\xB7"), std::string::npos) << pages[2];  // no time: no dangling dot
  EXPECT_NE(pages[3].find("Invoice 25-1042 - Document keyway.png Keyway close-up Sam Tech"),
            std::string::npos)
      << pages[3];
  EXPECT_NE(pages[4].find("Invoice 25-1042 - Permit: site.pdf (page 1 of 2)"), std::string::npos) << pages[4];
  EXPECT_NE(pages[4].find("Turned plan"), std::string::npos);
  EXPECT_NE(pages[5].find("Invoice 25-1042 - Permit: site.pdf (page 2 of 2)"), std::string::npos) << pages[5];
  EXPECT_EQ(keysOf(built->left), (std::vector<std::string>{"d:docword1", "d:docbad01"}));
  EXPECT_EQ(invAttLeftHeader(built->left), "Scope+of+work.docx,Floor+plan+%282%29.pdf");
  InvAtt sneaky{.name = "a\r\nX-Evil: 1"};
  EXPECT_EQ(invAttLeftHeader({sneaky}), "a%0D%0AX-Evil%3A+1");
  EXPECT_NE(pt::runOn(built->pdf, {"pdfinfo"}).out.find("Invoice 25-1042"), std::string::npos);
  // A wide photo fills the text width under its two lines; a tall one is scaled to the room left
  // down to 36 points above the bottom and centred.
  std::string plain = pt::qpdfRewrite(built->pdf, {"--qdf", "--object-streams=disable"});
  EXPECT_NE(plain.find("q 540.00 0 0 405.00 36.00 299.00 cm /I"), std::string::npos);
  EXPECT_NE(plain.find("q 510.75 0 0 681.00 50.6"), std::string::npos);
  // Every picture page draws its picture.
  pt::ToolRun images = pt::runOn(built->pdf, {"pdfimages", "-list"});
  int lines = 0;
  for (char c : images.out) lines += c == '\n';
  EXPECT_EQ(lines - 2, 3) << images.out;
}

TEST_F(InvoiceAtts, ImportedPagesAreFittedIntoTheFrameWithTheirTurnHonoured) {
  auto built = invoiceWithAtts(invoice_, invoiceAttPick(all(), "d:docplan1"), "Invoice 25-1042");
  ASSERT_TRUE(built);
  // The turned page shows as 792 by 612 and the landscape page is 792 by 612: both are scaled by
  // 564/792 to 564 by about 435.8 points, centred in the frame, at y 28.
  auto boxes = it::wordBoxes(built->pdf);
  const it::Box* turned = it::find(boxes, "Turned");
  const it::Box* wide = it::find(boxes, "Wide");
  ASSERT_TRUE(turned && wide);
  // Text at (72, 500) of the landscape page keeps its place, scaled; text at (72, 700) of the
  // portrait page turned clockwise shows 700 points from the left of the turned page.
  double scale = 564.0 / 792;
  EXPECT_NEAR(wide->xMin, 24 + 72 * scale, 1.5);
  EXPECT_NEAR(wide->yMax, 28 + (612 - 500) * scale, 5);  // the baseline, give or take the descent
  EXPECT_NEAR(turned->xMin, 24 + 700 * scale, 24 * scale);
  EXPECT_NEAR(turned->yMin, 28 + 72 * scale, 3);
  EXPECT_EQ(turned->page, 2);
}

TEST_F(InvoiceAtts, MissingBlobsAndOversizedPicturesAreLeftOutAndTheRestBuilt) {
  auto picked = invoiceAttPick(all(), "p:ph1,p:ph2,d:docplan1");
  // The permit vanished after the list was made; the second photo claims 30000 x 30000 pixels.
  std::filesystem::remove(tmp_.path() / "documents/docplan1.pdf");
  it::writeFile(tmp_.path() / "rovarin/jobphotos/wo-open/ph2.jpg", it::hugeJpeg());
  auto built = invoiceWithAtts(invoice_, picked, "Invoice 25-1042");
  ASSERT_TRUE(built);
  EXPECT_EQ(keysOf(built->left), (std::vector<std::string>{"p:ph2", "d:docplan1"}));
  EXPECT_EQ(it::pageTexts(built->pdf).size(), 2u);
}

TEST_F(InvoiceAtts, AnUnreadableInvoiceFailsTheWholeBuild) {
  auto picked = invoiceAttPick(all(), "p:ph1");
  auto built = invoiceWithAtts("%PDF-1.4 broken", picked, "Invoice 25-1042");
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().message().starts_with("the attachments couldn't be added to the PDF ("))
      << built.error().message();
  // Nothing picked: the invoice goes back unchanged.
  auto same = invoiceWithAtts(invoice_, {}, "Invoice 25-1042");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->pdf, invoice_);
}

}  // namespace
}  // namespace tessary::invoicepdf
