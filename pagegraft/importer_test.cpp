#include "pagegraft/importer.h"

#include <gtest/gtest.h>

#include "pagegraft/testsupport.h"
#include "shared/pdf/document.h"
#include "shared/pdf/testsupport.h"

namespace tessary::pagegraft {
namespace {

using pdf::testing::pdftotext;
using pdf::testing::qpdfClean;
using pdf::testing::qpdfRewrite;
using testing::assemble;
using testing::flateBody;
using testing::onePage;

Source src(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A document of our own writer: a Letter page with text and a photo, an A4 landscape page.
std::string mixedSizes() {
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  d.registerImage("photo", pdf::testing::makeJpeg(32, 24), "JPG");
  d.addPage();
  d.setFont("Helvetica", "B", 14);
  d.cell(0, 10, "Letter page one", {}, pdf::Next::NextLine);
  d.image("photo", 20, 40, 50, 0);
  d.addPage(pdf::Orientation::Landscape, pdf::kA4);
  d.setFont("Courier", "", 12);
  d.cell(0, 10, "A4 landscape page two", {}, pdf::Next::NextLine);
  return *d.output();
}

std::string updatedSource() {
  std::string base = assemble(onePage("/MediaBox [0 0 612 792]", "Old text"));
  std::size_t oldXref = base.rfind("xref\n0 ");
  std::string upd =
      fmt::format("4 0 obj\n{}\nendobj\n", flateBody("", "BT /F1 24 Tf 72 700 Td (Updated text) Tj ET"));
  std::size_t xref = base.size() + upd.size();
  upd += fmt::format(
      "xref\n4 1\n{:010d} 00000 n \ntrailer\n<</Size 6 /Root 1 0 R /Prev {}>>\nstartxref\n{}\n%%EOF\n",
      base.size(), oldXref, xref);
  return base + upd;
}

// Every fixture's pages go into a new document, each drawn at its own size on a page of that
// size; qpdf must accept the result and its text must be there.
TEST(Importer, FixturesImportIntoANewDocument) {
  std::string mixed = mixedSizes();
  struct Case {
    std::string name, bytes;
    std::vector<std::string> texts;
    std::vector<std::string> formLines;  // lines the form objects must hold
  } cases[] = {
      {"classic table, Letter and A4 landscape",
       mixed,
       {"Letter page one", "A4 landscape page two"},
       {"/BBox [0.00 0.00 612.00 792.00]", "/BBox [0.00 0.00 841.89 595.28]"}},
      {"xref stream with object streams",
       qpdfRewrite(mixed, {"--object-streams=generate"}),
       {"Letter page one", "A4 landscape page two"},
       {"/BBox [0.00 0.00 612.00 792.00]"}},
      {"incremental update", updatedSource(), {"Updated text"}, {}},
      {"rotated page",
       assemble(onePage("/MediaBox [0 0 612 792] /Rotate 90", "Turned")),
       {"Turned"},
       {"/Matrix [0.00000 -1.00000 1.00000 0.00000 -0.00000 612.00000]"}},
  };
  ASSERT_NE(cases[1].bytes.find("/ObjStm"), std::string::npos);
  for (auto& c : cases) {
    Importer imp;
    pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
    Source s = src(c.bytes);
    ASSERT_TRUE(imp.setSourceStream(s)) << c.name;
    int pages = *imp.getNumPages();
    auto sizes = *imp.getPageSizes();
    for (int p = 1; p <= pages; ++p) {
      auto id = importPageInto(imp, doc, s, p);
      ASSERT_TRUE(id) << c.name << ": " << id.error().message();
      auto place = *imp.useTemplate(*id, 0, 0, 0, 0);
      double w = place.scaleX * sizes[p]["/MediaBox"]["w"], h = place.scaleY * sizes[p]["/MediaBox"]["h"];
      bool turned = imp.getPageRotation(p) % 180 != 0;
      doc.addPage(pdf::Orientation::Portrait, turned ? pdf::PageSize{h, w} : pdf::PageSize{w, h});
      ASSERT_TRUE(useTemplateOn(imp, doc, *id, 0, 0, 0, 0));
    }
    auto out = doc.output();
    ASSERT_TRUE(out) << c.name << ": " << out.error().message();
    std::string report;
    EXPECT_TRUE(qpdfClean(*out, &report)) << c.name << "\n" << report;
    std::string text = pdftotext(*out);
    for (auto& t : c.texts) EXPECT_NE(text.find(t), std::string::npos) << c.name << ": " << t << "\n" << text;
    for (auto& l : c.formLines) EXPECT_NE(out->find(l + "\n"), std::string::npos) << c.name << ": " << l;
    EXPECT_EQ(text.find("Old text"), std::string::npos) << c.name;
  }
  // The boxes of each page are its own: page 2 is A4 landscape after a Letter page.
  Importer imp;
  ASSERT_TRUE(imp.setSourceStream(src(mixed)));
  auto sizes = *imp.getPageSizes();
  EXPECT_EQ(sizes[1]["/MediaBox"]["w"], 612);
  EXPECT_NEAR(sizes[2]["/MediaBox"]["w"], 841.89, 1e-9);
  EXPECT_NEAR(sizes[2]["/MediaBox"]["h"], 595.28, 1e-9);
  EXPECT_TRUE(sizes[2]["/TrimBox"].empty());
  pdf::Document doc;
  auto id = importPageInto(imp, doc, src(mixed), 2);  // another object over the same bytes
  ASSERT_TRUE(id);
  auto p = *imp.useTemplate(*id, 0, 0, 0, 0);
  EXPECT_NEAR(p.scaleX, 1, 1e-12);
}

TEST(Importer, TemplatesAndPlacement) {
  Source four =
      src(assemble({"<</Type /Catalog /Pages 2 0 R>>",
                    "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 612 792]>>",
                    "<</Type /Page /Parent 2 0 R /Resources <<>> /Rotate -90>>",
                    "<</Type /Page /Parent 2 0 R /Resources <<>> /Rotate 450>>",
                    "<</Type /Page /Parent 2 0 R /Resources <<>> /Rotate 0>>",
                    "<</Type /Page /Parent 2 0 R /Resources <<>>>>"}));
  Source other = src(assemble(onePage("/MediaBox [0 0 612 792]")));
  Importer imp;
  pdf::Document doc;
  ASSERT_TRUE(imp.setSourceStream(four));
  PdfReader* first = imp.getReader();
  EXPECT_EQ(imp.getPageRotation(1), 270);
  EXPECT_EQ(imp.getPageRotation(2), 90);
  EXPECT_EQ(imp.getPageRotation(3), 0);
  EXPECT_EQ(imp.getPageRotation(4), 0);
  EXPECT_EQ(imp.getPageRotation(9), 0);
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(*importPageInto(imp, doc, four, p), p - 1);
  // The same page again: the same id, no new template, and the source is not read again.
  EXPECT_EQ(*importPageInto(imp, doc, four, 3), 2);
  EXPECT_EQ(imp.getWriter()->templates().size(), 4u);
  EXPECT_EQ(imp.getReader(), first);
  auto forms = *imp.putFormXobjectsUnordered();
  EXPECT_TRUE(forms.contains("/PAGEGRAFTTPL0") && forms.contains("/PAGEGRAFTTPL3"));
  // A second source continues the names.
  int id = *importPageInto(imp, doc, other, 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(imp.useTemplate(id, 0, 0, 0, 0)->name, "/PAGEGRAFTTPL4");
  EXPECT_NE(imp.getReader(), first);
  // Half size at (24, 28) on a 792-point page: lower-left corner at (24, 368).
  auto p = *imp.useTemplate(id, 24, 28, 306, 396);
  EXPECT_DOUBLE_EQ(p.scaleX, 0.5);
  EXPECT_DOUBLE_EQ(p.scaleY, 0.5);
  EXPECT_DOUBLE_EQ(p.moveX, 24);
  EXPECT_DOUBLE_EQ(p.moveY + 792, 368);
  auto byWidth = *imp.useTemplate(id, 0, 0, 306, 0);
  EXPECT_DOUBLE_EQ(byWidth.scaleY, 0.5);
  EXPECT_FALSE(imp.useTemplate(99, 0, 0, 0, 0));

  Importer empty;
  ASSERT_TRUE(empty.setSourceStream(
      src(assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"}))));
  auto n = empty.getNumPages();
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "Page count is 0");
}

// Importing page after page hands in new copies of earlier templates; the document keeps only
// the newest copy of each (and whatever it reaches).
TEST(Importer, OnlyTheNewestCopiesAreWritten) {
  Source s = src(mixedSizes());
  Importer imp;
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  doc.addPage();
  for (int p = 1; p <= 2; ++p) {
    int id = *importPageInto(imp, doc, s, p);
    ASSERT_TRUE(useTemplateOn(imp, doc, id, 0, 0, 0, 0));
  }
  auto out = doc.output();
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(qpdfClean(*out));
  EXPECT_EQ(count(*out, "/FormType 1"), 2);
  EXPECT_EQ(count(*out, "/Subtype /Image"), 1);
}

// A source whose objects are numbered past 9999: everything the page reaches is written.
TEST(Importer, HighObjectNumbersAreWritten) {
  auto objs = onePage("/MediaBox [0 0 612 792]", "High numbers");
  objs[2] =
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources <</Font <</F1 12000 0 R>>>> /Contents "
      "4 0 R>>";
  while (objs.size() < 11999) objs.push_back("null");
  objs.push_back("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Extra 12001 0 R>>");
  objs.push_back("(second level)");
  Source s = src(assemble(objs));
  Importer imp;
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  doc.addPage();
  int id = *importPageInto(imp, doc, s, 1);
  ASSERT_TRUE(useTemplateOn(imp, doc, id, 0, 0, 0, 0));
  auto out = doc.output();
  ASSERT_TRUE(out) << out.error().message();
  std::string report;
  EXPECT_TRUE(qpdfClean(*out, &report)) << report;
  EXPECT_NE(pdftotext(*out).find("High numbers"), std::string::npos);
  EXPECT_NE(out->find("(second level)"), std::string::npos);
}

}  // namespace
}  // namespace tessary::pagegraft
