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
using testing::appendStreamUpdate;
using testing::assemble;
using testing::flateBody;
using testing::hybridOf;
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

// A document of our own writer: Letter pages, each with its own line of text ("<name> page <n>"),
// a photo of the given size on page 1 when asked (a large one pushes offsets past 64 KB).
std::string textPages(const std::string& name, int pages, int photoWidth = 0) {
  pdf::Document d(pdf::Orientation::Portrait, pdf::Unit::Mm, pdf::kLetter);
  if (photoWidth > 0) d.registerImage("photo", pdf::testing::makeJpeg(photoWidth, photoWidth * 3 / 4), "JPG");
  for (int p = 1; p <= pages; ++p) {
    d.addPage();
    d.setFont("Helvetica", "", 14);
    d.cell(0, 10, name + " page " + std::to_string(p), {}, pdf::Next::NextLine);
    if (p == 1 && photoWidth > 0) d.image("photo", 20, 40, 150, 0);
  }
  return *d.output();
}

// The text of each page of a PDF, in order.
std::vector<std::string> pageTexts(const std::string& pdf) {
  std::vector<std::string> out;
  std::string text = pdftotext(pdf);
  for (std::size_t from = 0;;) {
    std::size_t ff = text.find('\f', from);
    if (ff == std::string::npos) break;
    out.push_back(text.substr(from, ff - from));
    from = ff + 1;
  }
  return out;
}

// Imports the pages (source, page number) in order into a new document, each drawn at its own
// size on a page of its own.
Result<std::string> importAll(const std::vector<std::pair<Source, int>>& pages) {
  Importer imp;
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  for (const auto& [source, p] : pages) {
    auto id = importPageInto(imp, doc, source, p);
    if (!id) return std::unexpected(id.error());
    auto sizes = imp.getPageSizes();
    if (!sizes) return std::unexpected(sizes.error());
    auto place = *imp.useTemplate(*id, 0, 0, 0, 0);
    double w = place.scaleX * (*sizes)[p]["/MediaBox"]["w"], h = place.scaleY * (*sizes)[p]["/MediaBox"]["h"];
    bool turned = imp.getPageRotation(p) % 180 != 0;
    doc.addPage(pdf::Orientation::Portrait, turned ? pdf::PageSize{h, w} : pdf::PageSize{w, h});
    if (auto s = useTemplateOn(imp, doc, *id, 0, 0, 0, 0); !s) return std::unexpected(s.error());
  }
  return doc.output();
}

// Every fixture's pages go into a new document; qpdf must accept the result, and each page must
// show the text of the page it came from (and no other's).
TEST(Importer, FixturesImportIntoANewDocument) {
  std::string mixed = mixedSizes();
  std::string three = textPages("Three", 3);
  std::string big = textPages("Big", 3, 1600);
  ASSERT_GT(big.size(), 65536u);
  std::string bigStreams = qpdfRewrite(big, {"--object-streams=generate"});
  ASSERT_NE(bigStreams.find("/Columns 5"), std::string::npos);  // 3-byte offsets
  auto updatedContent = [](const std::string& text) {
    return flateBody("", "BT /F1 14 Tf 72 700 Td (" + text + ") Tj ET");
  };
  struct Case {
    std::string name, bytes;
    std::vector<std::string> texts;           // per page
    std::vector<std::string> formLines = {};  // lines the form objects must hold
  } cases[] = {
      {"classic table, Letter and A4 landscape",
       mixed,
       {"Letter page one", "A4 landscape page two"},
       {"/BBox [0.00 0.00 612.00 792.00]", "/BBox [0.00 0.00 841.89 595.28]"}},
      {"xref stream with object streams",
       qpdfRewrite(mixed, {"--object-streams=generate"}),
       {"Letter page one", "A4 landscape page two"},
       {"/BBox [0.00 0.00 612.00 792.00]"}},
      {"object streams past 64 KB (/Columns 5)", bigStreams, {"Big page 1", "Big page 2", "Big page 3"}},
      {"linearized", qpdfRewrite(three, {"--linearize"}), {"Three page 1", "Three page 2", "Three page 3"}},
      {"linearized with object streams",
       qpdfRewrite(big, {"--linearize", "--object-streams=generate"}),
       {"Big page 1", "Big page 2", "Big page 3"}},
      {"incremental update", updatedSource(), {"Updated text"}},
      // Pages 1 and 3 get new content; their objects (4 and 8) and the update's own stream are
      // listed by /Index pairs with gaps between them.
      {"incremental update with a sparse /Index",
       appendStreamUpdate(three, {{4, updatedContent("Fresh one")}, {8, updatedContent("Fresh three")}}),
       {"Fresh one", "Three page 2", "Fresh three"}},
      {"hybrid: object streams found through /XRefStm",
       hybridOf(qpdfRewrite(three, {"--object-streams=generate"})),
       {"Three page 1", "Three page 2", "Three page 3"}},
      {"rotated page",
       assemble(onePage("/MediaBox [0 0 612 792] /Rotate 90", "Turned")),
       {"Turned"},
       {"/Matrix [0.00000 -1.00000 1.00000 0.00000 -0.00000 612.00000]"}},
  };
  ASSERT_NE(cases[1].bytes.find("/ObjStm"), std::string::npos);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report;
    ASSERT_TRUE(qpdfClean(c.bytes, &report)) << report;  // the fixture itself is sound
    Source s = src(c.bytes);
    std::vector<std::pair<Source, int>> pages;
    for (int p = 1; p <= static_cast<int>(c.texts.size()); ++p) pages.emplace_back(s, p);
    auto out = importAll(pages);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_TRUE(qpdfClean(*out, &report)) << report;
    auto texts = pageTexts(*out);
    ASSERT_EQ(texts.size(), c.texts.size());
    for (std::size_t p = 0; p < texts.size(); ++p) {
      for (std::size_t q = 0; q < c.texts.size(); ++q) {
        EXPECT_EQ(texts[p].find(c.texts[q]) != std::string::npos, p == q)
            << "page " << p + 1 << " and the text of page " << q + 1 << ": " << texts[p];
      }
      EXPECT_EQ(texts[p].find("Old text"), std::string::npos);
    }
    for (auto& l : c.formLines) EXPECT_NE(out->find(l + "\n"), std::string::npos) << l;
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

// An encrypted source is refused with a sentence that says so, whether its streams are
// compressed or not (its content can't be read without the key).
TEST(Importer, EncryptedSourcesAreRefused) {
  std::string plain = textPages("Secret", 1);
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"--encrypt", "", "owner", "256", "--"},
           {"--encrypt", "user", "owner", "128", "--use-aes=y", "--", "--stream-data=uncompress"}}) {
    std::string locked = qpdfRewrite(plain, options);
    ASSERT_NE(locked.find("/Encrypt"), std::string::npos);
    Importer imp;
    pdf::Document doc;
    auto id = importPageInto(imp, doc, src(locked), 1);
    ASSERT_FALSE(id);
    EXPECT_TRUE(id.error().message().ends_with(
        "This PDF is encrypted (protected by a password or permissions), so its pages can't be copied into "
        "another PDF; save it again without protection and use that copy."))
        << id.error().message();
  }
}

// Template names come from the importer-wide id: pages of two sources taken in turns each draw
// their own page.
TEST(Importer, SourcesTakenInTurnsKeepTheirOwnPages) {
  Source a = src(textPages("Alpha", 2)), b = src(textPages("Bravo", 1));
  auto out = importAll({{a, 1}, {b, 1}, {a, 2}});
  ASSERT_TRUE(out) << out.error().message();
  std::string report;
  EXPECT_TRUE(qpdfClean(*out, &report)) << report;
  auto texts = pageTexts(*out);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("Alpha page 1"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Bravo page 1"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("Alpha page 2"), std::string::npos) << texts[2];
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

// Importing page after page writes each template and each source object once, so the work of a
// page doesn't grow with the pages before it; the document gets what every page drew.
TEST(Importer, EachTemplateIsWrittenOnce) {
  Source s = src(textPages("Once", 3, 64));
  Importer imp;
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  for (int p = 1; p <= 3; ++p) {
    doc.addPage();
    int id = *importPageInto(imp, doc, s, p);
    ASSERT_TRUE(useTemplateOn(imp, doc, id, 0, 0, 0, 0));
  }
  int forms = 0;
  for (const auto& [key, body] : imp.getImportedObjectsUnordered()) forms += count(body, "/FormType 1");
  EXPECT_EQ(forms, 3);
  EXPECT_EQ(imp.putFormXobjectsUnordered()->size(), 3u);  // every template's name, none written again
  auto out = doc.output();
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(qpdfClean(*out));
  EXPECT_EQ(count(*out, "/FormType 1"), 3);
  EXPECT_EQ(count(*out, "/Subtype /Image"), 1);
  std::string text = pdftotext(*out);
  for (const char* t : {"Once page 1", "Once page 2", "Once page 3"})
    EXPECT_NE(text.find(t), std::string::npos);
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
