/*
 * Drives the PDF writer through its public calls and checks the results from two sides. Some tests
 * hand the finished bytes to qpdf, pdftotext, pdfimages and pdfinfo, so that independent readers
 * confirm structure, text, pictures and page sizes. Others turn compression off and search the
 * bytes for exact operators; they use points as the unit, so coordinates appear in the file
 * unscaled and only y is flipped. Cases that need a clean start build a new Document, since a
 * document is written once and keeps its first error.
 */
#include "shared/pdf/document.h"

#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "shared/pdf/testsupport.h"
#include "shared/pdf/winansi.h"

namespace tessary::pdf {
namespace {

using testing::pdftotext;
using testing::qpdfClean;
using testing::runOn;

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// One document that uses every facility; the outside tools must accept and read it.
TEST(Document, SampleDocumentPassesTheTools) {
  Document d(Orientation::Portrait, Unit::Mm, kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 18);
  // The title isn't plain ASCII, and two of its signs lie outside Windows-1252, so it needs the
  // UTF-16 form; the ASCII author takes the plain path.
  d.setTitle("Invoice \xE2\x84\x96 7 \xE2\x80\x94 Z\xC3\xBCrich \xE2\x9C\x93");
  d.setAuthor("Tessary Locks");
  d.aliasTotalPages();
  // Runs from addPage and output(), each time for the page being closed. {nb} stays in the text
  // because the total isn't known until writing.
  d.setFooter([&] {
    d.setY(-13);
    d.setFont("Helvetica", "I", 8);
    d.setTextColor(130, 130, 130);
    d.cell(0, 5, "page " + std::to_string(d.pageNo()) + " of {nb}", {}, Next::Right, Align::Center);
  });
  ASSERT_TRUE(d.registerImage("photo", testing::makeJpeg(64, 48), "JPG"));
  ASSERT_TRUE(d.registerImage("mark", testing::makePng(32, 16, true), "PNG"));
  ASSERT_TRUE(d.registerImage("plain", testing::makePng(10, 20, false), ""));
  ASSERT_TRUE(d.registerImage("anim", testing::makeGif(12, 6, true), "GIF"));
  d.addPage();
  d.setFont("Helvetica", "B", 16);
  d.setTextColor(19, 35, 58);
  d.cell(0, 10, "INVOICE", Border::none(), Next::NextLine, Align::Right);
  d.setFont("Helvetica", "", 10);
  d.setTextColor(20, 20, 20);
  d.setFillColor(230, 230, 230);
  d.setDrawColor(19, 35, 58);
  d.setLineWidth(0.6);
  // Text calls take Windows-1252, hence the conversion. The literal is split before the 5 because
  // a hex escape takes in every hex digit that follows it.
  d.cell(60, 6,
         toWinAnsi("Caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC"
                   "5"),
         Border::frame(), Next::Right, Align::Left, true);
  d.cell(60, 6, "Pay online", Border::sides("B"), Next::NextLine, Align::Center, false,
         "https://pay.example/x?a=1");
  d.multiCell(80, 5, "A long description that wraps over several lines inside its box of eighty millimetres.",
              Border::frame(), Align::Left);
  d.setFont("Courier", "", 9);
  d.write(5, "Flowing courier text follows here and wraps at the right margin when it is long enough. ");
  d.write(5, "Linked words", "https://example.com/");
  d.ln(8);
  d.line(16, d.y(), 200, d.y());
  d.rect(16, 120, 30, 10, Paint::Draw);
  d.rect(50, 120, 30, 10, Paint::Fill);
  d.roundedRect(84, 120, 30, 10, 3.2, Paint::DrawFill);
  d.image("photo", 16, 140, 40, 0);
  d.image("mark", 60, 140, 0, 10, "https://example.com/mark");
  d.image("plain", 100, 140, 10, 20);
  d.image("anim", 120, 140, 12, 0);
  // Set outside beginTransform, so endTransform doesn't undo it and the opacity has to be put back
  // by hand below.
  d.setAlpha(0.5);
  d.beginTransform();
  d.rotate(9, 150, 200);
  d.setFont("Helvetica", "B", 34);
  d.text(130, 200, "PAID");
  d.endTransform();
  d.setAlpha(1);
  // endTransform brought back the page's earlier font, while the document still remembers bold 34;
  // choosing a font again makes the two agree.
  d.setFont("Helvetica", "", 10);
  d.addPage();
  d.cell(0, 6, "Second page", {}, Next::NextLine);
  d.addPage(Orientation::Landscape, kA4);
  d.cell(0, 6, "Third page, landscape", {}, Next::NextLine);
  auto pdf = d.output();
  ASSERT_TRUE(pdf) << pdf.error().message();

  std::string report;
  EXPECT_TRUE(qpdfClean(*pdf, &report)) << report;
  std::string text = pdftotext(*pdf);
  for (const char* want : {"INVOICE",
                           "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC"
                           "5",
                           "Pay online", "eighty", "Flowing courier text", "Linked", "PAID", "Second page",
                           "page 1 of 3", "page 2 of 3", "page 3 of 3", "Third page, landscape"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
  EXPECT_EQ(text.find("{nb}"), std::string::npos);

  auto images = runOn(*pdf, {"pdfimages", "-list"}).out;
  // page num type width height color comp bpc enc ...
  std::regex row(R"((\d+)\s+\d+\s+(image|smask)\s+(\d+)\s+(\d+)\s+(\w+))");
  std::vector<std::string> rows;
  // Each listed picture is cut down to kind, pixel size and colour. The smask row is the
  // transparency of "mark", stored as a picture of its own.
  for (std::sregex_iterator it(images.begin(), images.end(), row), end; it != end; ++it) {
    rows.push_back((*it)[2].str() + " " + (*it)[3].str() + "x" + (*it)[4].str() + " " + (*it)[5].str());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"image 64x48 rgb", "image 32x16 rgb", "smask 32x16 gray",
                                            "image 10x20 rgb", "image 12x6 index"}))
      << images;

  auto info = runOn(*pdf, {"pdfinfo"}).out;
  EXPECT_TRUE(std::regex_search(
      info, std::regex("Title: +Invoice \xE2\x84\x96 7 \xE2\x80\x94 Z\xC3\xBCrich \xE2\x9C\x93\n")))
      << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\n"))) << info;
  auto third = runOn(*pdf, {"pdfinfo", "-f", "3", "-l", "3"}).out;
  EXPECT_TRUE(std::regex_search(third, std::regex("Page +3 size: +841.89 x 595.28"))) << third;
  EXPECT_EQ(count(*pdf, "/Subtype /Link"), 4);  // the cell, the picture, both lines of the linked words
  EXPECT_NE(pdf->find("/URI (https://pay.example/x?a=1)"), std::string::npos);
  EXPECT_NE(pdf->find("/ca 0.500 /CA 0.500 /BM /Normal"), std::string::npos);
}

// Checks that splitLines, lineCount and multiCell agree. Empty text still takes one line, and a
// newline at the very end adds none. For the run of 60 W's: a W is 3.33 mm wide at 10 pt and the
// box leaves 48 mm between its cell margins, so 14 fit on a line and 60 need 5.
TEST(Document, WrappedLineCountMatchesTheDrawnLines) {
  struct Case {
    std::string text;
    double w;
    int lines;
  } cases[] = {
      {"", 50, 1},
      {"short", 50, 1},
      {"one two three four five six seven eight nine ten eleven twelve", 50, 3},
      {"first\nsecond\n", 100, 2},
      {"first\n\nthird", 100, 3},
      {std::string(60, 'W'), 50, 5},  // a word wider than the box is cut where it overflows
      {"x", 1, 1},                    // narrower than the cell margins: still one character a line
  };
  for (const auto& c : cases) {
    Document d;
    d.addPage();
    d.setFont("Helvetica", "", 10);
    auto lines = d.splitLines(c.text, c.w);
    EXPECT_EQ(d.lineCount(c.text, c.w), c.lines) << c.text;
    ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << c.text;
    // A line must fit between the cell margins; a single character is let off, since a box
    // narrower than that has no shorter line to offer.
    for (auto& l : lines)
      EXPECT_LE(d.stringWidth(l), c.w - 2 * d.cellMargin() + 1e-9 + (l.size() == 1 ? 100 : 0)) << l;
    double y0 = d.y();
    d.multiCell(c.w, 5, c.text);
    EXPECT_NEAR(d.y() - y0, 5.0 * c.lines, 1e-9) << c.text;
  }
  // No page is added here: measuring and splitting need only a font.
  Document d;
  d.setFont("Helvetica", "", 10);
  auto lines = d.splitLines("one two three four five six seven eight nine ten eleven twelve", 50);
  EXPECT_EQ(lines.front(), "one two three four five six");
}

TEST(Document, AutomaticPageBreakRunsTheFooterOnEveryPage) {
  Document d(Orientation::Portrait, Unit::Mm, kLetter);
  d.setMargins(16, 14, 16);
  d.setAutoPageBreak(true, 18);
  std::vector<int> footers;
  d.setFooter([&] {
    footers.push_back(d.pageNo());
    d.setY(-13);
    d.cell(0, 5, "footer", {}, Next::NextLine);  // below the break line: must not break again
  });
  d.addPage();
  d.setFont("Helvetica", "", 10);
  // 279.4 - 18 = 261.4 is the break line; from y 14, 49 rows of 5 fit (ending at 259).
  for (int i = 0; i < 60; ++i) d.cell(50, 5, "row " + std::to_string(i), {}, Next::NextLine);
  // Rows 0 to 48 end at 259; row 49 would end at 264, past 261.4, and moves over. The remaining 11
  // rows start from y 14 again.
  EXPECT_EQ(d.pageNo(), 2);
  EXPECT_NEAR(d.y(), 14 + 11 * 5, 1e-9);
  auto pdf = d.output();
  ASSERT_TRUE(pdf);
  // The last page's footer runs inside output(), so the list is complete only here.
  EXPECT_EQ(footers, (std::vector<int>{1, 2}));
  auto pages = runOn(*pdf, {"pdftotext", "-f", "2", "-l", "2"}, {"-"}).out;
  EXPECT_NE(pages.find("row 49"), std::string::npos) << pages;
  EXPECT_EQ(pages.find("row 48"), std::string::npos) << pages;
}

TEST(Document, RefusedPictureSetsAnErrorTheCallerCanClear) {
  Document d;
  d.addPage();
  d.setFont("Helvetica", "", 10);
  auto r = d.registerImage("logo", "not a picture", "JPG");
  ASSERT_FALSE(r);
  EXPECT_FALSE(d.ok());
  d.cell(40, 5, "drawn while in error");  // does nothing while the error stands
  auto failed = d.output();
  ASSERT_FALSE(failed);
  // output() reports the first error, and the loader's reason is still in the message after
  // registerImage has wrapped it with the picture's name.
  EXPECT_NE(failed.error().message().find("not a readable JPEG"), std::string::npos);
  EXPECT_FALSE(d.imageSize("logo"));

  Document e;
  e.addPage();
  e.setFont("Helvetica", "", 10);
  ASSERT_FALSE(e.registerImage("logo", "not a picture", "JPG"));
  e.clearError();
  e.cell(40, 5, "after the refusal");
  auto pdf = e.output();
  ASSERT_TRUE(pdf) << pdf.error().message();
  EXPECT_TRUE(qpdfClean(*pdf));
  EXPECT_NE(pdftotext(*pdf).find("after the refusal"), std::string::npos);

  Document f;
  f.addPage();
  // setFont has no result, so the unknown family is kept as the error state and makes output()
  // fail.
  f.setFont("Times", "", 10);
  EXPECT_FALSE(f.output());
}

TEST(Document, PictureSizeFollowsItsProportions) {
  Document d(Orientation::Portrait, Unit::Pt, kLetter);
  d.setCompression(false);
  ASSERT_EQ(d.registerImage("p", testing::makePng(200, 100, false))->width, 200);
  EXPECT_EQ(d.imageSize("p")->height, 100);
  d.addPage();
  d.image("p", 10, 10, 100, 0);
  d.image("p", 10, 10, 0, 100);
  d.image("p", 10, 10, 0, 0);
  auto pdf = d.output();
  ASSERT_TRUE(pdf);
  // Each matrix holds the size and then the lower left corner. With y 10, heights of 50, 100 and
  // 75 give 792 - 10 - h = 732, 682 and 707. The last size comes from 200 x 100 pixels at 96 per
  // inch: 200 * 72 / 96 = 150 pt.
  EXPECT_NE(pdf->find("q 100.00 0 0 50.00 10.00 732.00 cm /I1 Do Q"), std::string::npos);
  EXPECT_NE(pdf->find("q 200.00 0 0 100.00 10.00 682.00 cm /I1 Do Q"), std::string::npos);
  EXPECT_NE(pdf->find("q 150.00 0 0 75.00 10.00 707.00 cm /I1 Do Q"), std::string::npos);
}

// Handed-in objects get numbers after the document's own and their placeholders are
// overwritten in place; a reference to an object nobody handed in fails the output.
TEST(Document, RawObjectsAreNumberedAndLinked) {
  std::string a(40, 'a'), b(40, 'b');
  auto build = [&](bool withB) {
    Document d(Orientation::Portrait, Unit::Pt, kLetter);
    d.setCompression(false);
    d.addPage();
    std::string formBody =
        "<</Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " + b +
        " 0 R >> >> /Length 0 >>\nstream\n\nendstream\nendobj\n";
    d.putRawObject(a, formBody);
    // The offset tells output() where the 40-character key stands. The number is written over it
    // right-aligned, 39 blanks and "8", so the body keeps its length and later bytes don't shift.
    d.putRawPositions(a, {{formBody.find(b), b}});
    if (withB) {
      d.putRawObject(
          b, "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream\nendobj\n");
    }
    d.putRawTemplate("/TPL0", a);
    d.drawRawTemplate("/TPL0", 0.5, 0.5, 24, -28 - 396);
    return d.output();
  };
  auto pdf = build(true);
  ASSERT_TRUE(pdf) << pdf.error().message();
  std::string report;
  EXPECT_TRUE(qpdfClean(*pdf, &report)) << report;
  // Own objects: catalog, tree, page, content, resources, info = 6; a is 7 and b 8.
  EXPECT_NE(pdf->find("/X " + std::string(39, ' ') + "8 0 R"), std::string::npos);
  EXPECT_NE(pdf->find("/TPL0 7 0 R"), std::string::npos);
  EXPECT_NE(pdf->find("q 0 J 1 w 0 j 0 G 0 g\nq 0.5000 0 0 0.5000 24.0000 368.0000 cm /TPL0 Do Q\nQ"),
            std::string::npos);
  // With b left out, the reference inside a has no target and output() must fail.
  auto dangling = build(false);
  ASSERT_FALSE(dangling);
}

}  // namespace
}  // namespace tessary::pdf

namespace tessary::pdf {
namespace {

// Our width tables against the standard-font metrics the viewer uses: every printable
// character, drawn alone, must measure the same in pdftotext's word boxes as in stringWidth.
TEST(Document, WidthsMatchTheViewersMetrics) {
  // Room for the whole grid: the last column starts at 20 + 15 * 250 = 3770, and two styles of 14
  // rows, 150 apart, reach y 4200.
  Document d(Orientation::Portrait, Unit::Pt, PageSize{4200, 6000});
  d.setCompression(false);
  d.addPage();
  struct Expect {
    double x, y, w;
    int c;
    const char* style;
  };
  std::vector<Expect> want;
  double y = 0;
  for (const char* style : {"", "B"}) {
    d.setFont("Helvetica", style, 100);
    for (int c = 32; c < 256; ++c) {
      // Must come before the skip below, because 32, 144 and 160 each begin a row and are left
      // out.
      if (c % 16 == 0) y += 150;
      // Blanks make no word; the unused code points have no glyph.
      if (c == 32 || c == 127 || c == 129 || c == 141 || c == 143 || c == 144 || c == 157 || c == 160 ||
          c == 173)
        continue;
      double x = 20 + (c % 16) * 250;
      d.text(x, y, std::string(1, static_cast<char>(c)));
      want.push_back({x, y, d.stringWidth(std::string(1, static_cast<char>(c))), c, style});
    }
  }
  auto pdf = d.output();
  ASSERT_TRUE(pdf);
  std::string html = runOn(*pdf, {"pdftotext", "-bbox"}, {"-"}).out;
  std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re");
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  ASSERT_EQ(boxes.size(), want.size());
  for (const auto& e : want) {
    const Box* best = nullptr;
    for (const auto& b : boxes) {
      // Characters in one column share x, so among the boxes within 0.5 of it the one whose lower
      // edge is nearest the baseline wins; rows are 150 apart, which keeps the choice clear.
      if (std::abs(b.x0 - e.x) < 0.5 && (!best || std::abs(b.y1 - e.y) < std::abs(best->y1 - e.y))) best = &b;
    }
    ASSERT_TRUE(best) << e.c;
    // At size 100 one unit of the width table is 0.1 pt, so a tolerance of 0.05 catches an error
    // of a single unit.
    EXPECT_NEAR(best->x1 - best->x0, e.w, 0.05) << "Helvetica " << e.style << " byte " << e.c;
  }
}

}  // namespace
}  // namespace tessary::pdf

namespace tessary::pdf {
namespace {

// Where a cell puts its text and where the position goes next: the layouts of every document
// rest on these.
TEST(Document, CellTextPlacementAndNextPosition) {
  // Right alignment takes the cell margin and the text width off the right edge: 150 - 2.835 -
  // 12.23 = 134.935. Centring uses the full width, so the margins cancel out. Width 0 stretches
  // the cell from 50 to the right margin at 612 - 10 = 602.
  struct Case {
    double x, w;
    Align align;
    Next next;
    double textX;         // points
    double nextX, nextY;  // document units (points here)
  } cases[] = {
      // "Ab" in Helvetica 10 is 12.23 wide; the cell margin is 2.835.
      {50, 100, Align::Left, Next::Right, 52.835, 150, 100},
      {50, 100, Align::Right, Next::NextLine, 50 + 100 - 2.835 - 12.23, 10, 120},
      {50, 100, Align::Center, Next::Below, 50 + (100 - 12.23) / 2, 50, 120},
      {50, 0, Align::Right, Next::Right, 602 - 2.835 - 12.23, 602, 100},  // w 0: to the right margin
  };
  for (const auto& c : cases) {
    Document d(Orientation::Portrait, Unit::Pt, kLetter);
    d.setCompression(false);
    d.setMargins(10, 10, 10);
    d.addPage();
    d.setFont("Helvetica", "", 10);
    // Has to follow addPage, which would put the position back at the margins.
    d.setXY(c.x, 100);
    d.cell(c.w, 20, "Ab", {}, c.next, c.align);
    // The position is kept unrounded and is compared closely, while the text operator below holds
    // two decimals.
    EXPECT_NEAR(d.x(), c.nextX, 1e-9);
    EXPECT_NEAR(d.y(), c.nextY, 1e-9);
    auto pdf = d.output();
    ASSERT_TRUE(pdf);
    // Baseline: the cell's middle plus 0.3 of the font size, from the top (792 - 113).
    std::string want = fmt::format("BT {:.2f} 679.00 Td (Ab) Tj ET", c.textX);
    EXPECT_NE(pdf->find(want), std::string::npos) << want;
  }
}

}  // namespace
}  // namespace tessary::pdf
