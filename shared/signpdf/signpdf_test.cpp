// The signed copy's PDF work on real PDFs checked with qpdf and poppler: pages kept upright and
// sized, marks drawn where they were placed (transparency kept), refusals with their texts, and
// the pictures the phone sends.
#include "shared/signpdf/signpdf.h"

#include <gtest/gtest.h>

#include "pagegraft/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "shared/signpdf/testsupport.h"

namespace tessary::signpdf {
namespace {

namespace pg = pagegraft::testing;
namespace pt = pdf::testing;

using testing::dataURL;
using testing::letterPdf;

// The page sizes pdfinfo reports, "612 x 792" each.
std::vector<std::string> pageSizes(const std::string& pdf) {
  auto run = pt::runOn(pdf, {"pdfinfo", "-f", "1", "-l", "300"});
  std::vector<std::string> out;
  for (std::size_t at = run.out.find("\nPage"); at != std::string::npos; at = run.out.find("\nPage", at + 1)) {
    std::size_t size = run.out.find("size:", at), end = run.out.find('\n', at + 1);
    if (size > end) continue;
    std::size_t from = run.out.find_first_not_of(' ', size + 5), to = run.out.find(" pts", from);
    out.push_back(run.out.substr(from, to - from));
  }
  return out;
}

// The first page drawn at 18 dpi: width, height and RGB bytes.
struct Pixels {
  int w = 0, h = 0;
  std::string rgb;
  // Red, green, blue at a point given as fractions of the page.
  std::array<int, 3> at(double fx, double fy) const {
    int x = static_cast<int>(fx * w), y = static_cast<int>(fy * h);
    std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]), static_cast<unsigned char>(rgb[i + 2])};
  }
};
Pixels render(const std::string& pdf) {
  auto run = pt::runOn(pdf, {"pdftoppm", "-r", "18", "-f", "1", "-l", "1"});
  Pixels p;
  int maxv = 0, used = 0;
  if (std::sscanf(run.out.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxv, &used) != 3) return p;
  p.rgb = run.out.substr(used + 1, static_cast<std::size_t>(p.w) * p.h * 3);
  return p;
}

// A page filled black: whatever shows through a mark is black.
std::string blackPage(const std::string& extra) {
  auto objs = pg::onePage("/MediaBox [0 0 612 792] " + extra);
  objs[3] = pg::flateBody("", "0 g 0 0 612 792 re f");
  return pg::assemble(objs);
}



TEST(StampPDF, PagesComeOutUprightAndMarksWhereThePhonePlacedThem) {
  std::string red = dataURL("png", pt::makePng(40, 40, false));
  // A Letter page: clean, its size kept, the mark at the top left.
  auto plain = stampPDF(letterPdf(), {{1, 0, 0, 0.25, 0.25, red}});
  ASSERT_TRUE(plain) << plain.error().message();
  std::string report;
  EXPECT_TRUE(pt::qpdfClean(*plain, &report)) << report;
  EXPECT_EQ(pageSizes(*plain), std::vector<std::string>{"612 x 792"});
  EXPECT_NE(pt::pdfWords(*plain).find("Purchase order"), std::string::npos);

  // /Rotate 90 then A4 landscape: each page its own upright size; the mark fractions are of
  // the upright page, so the top-left mark is drawn at the top left of the turned page.
  std::string turned = pg::assemble(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 6 0 R] /Count 2>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Resources 5 0 R /Contents 4 0 R>>",
       pg::flateBody("", "0 g 0 0 612 792 re f"), "<</ProcSet [/PDF]>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Resources 5 0 R /Contents 4 0 R>>"});
  auto stamped = stampPDF(turned, {{1, 0, 0, 0.25, 0.25, red}});
  ASSERT_TRUE(stamped) << stamped.error().message();
  EXPECT_TRUE(pt::qpdfClean(*stamped, &report)) << report;
  EXPECT_EQ(pageSizes(*stamped), (std::vector<std::string>{"792 x 612", "842 x 595"}));
  Pixels px = render(*stamped);
  ASSERT_GT(px.w, px.h) << "the turned page is drawn wide";
  EXPECT_NE(px.at(0.1, 0.1), px.at(0.6, 0.6)) << "the mark is at the top left";
  EXPECT_EQ(px.at(0.1, 0.1), render(*plain).at(0.1, 0.1)) << "the same mark as on the plain page";

  // A mark on page 4 of 3 is taken and not drawn.
  std::string three = pg::assemble(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 612 792]>>",
       "<</Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 4 0 R>>", pg::flateBody("", "0 g 0 0 10 10 re f"),
       "<</Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 4 0 R>>",
       "<</Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 4 0 R>>", "<</ProcSet [/PDF]>>"});
  auto past = stampPDF(three, {{4, 0, 0, 0.5, 0.5, red}});
  ASSERT_TRUE(past) << past.error().message();
  EXPECT_EQ(pageSizes(*past).size(), 3u);
  // pdfimages lists a header of two lines, then one line a picture drawn.
  EXPECT_EQ(pt::countOf(pt::runOn(*past, {"pdfimages", "-list"}).out, "\n"), 2);
  EXPECT_EQ(pt::countOf(pt::runOn(*stampPDF(three, {{3, 0, 0, 0.5, 0.5, red}}), {"pdfimages", "-list"}).out, "\n"), 3);
}

TEST(StampPDF, ASeeThroughMarkLeavesThePageVisible) {
  // The PNG's left half is transparent: the black page shows there, the bands on the right.
  std::string half = dataURL("png", pt::makePng(60, 60, true));
  auto out = stampPDF(blackPage(""), {{1, 0, 0, 1, 1, half}});
  ASSERT_TRUE(out) << out.error().message();
  Pixels px = render(*out);
  EXPECT_EQ(px.at(0.2, 0.5), (std::array<int, 3>{0, 0, 0}));
  EXPECT_NE(px.at(0.8, 0.5), (std::array<int, 3>{0, 0, 0}));
  // The same picture without its see-through half covers the black everywhere.
  auto solid = stampPDF(blackPage(""), {{1, 0, 0, 1, 1, dataURL("png", pt::makePng(60, 60, false))}});
  ASSERT_TRUE(solid);
  EXPECT_NE(render(*solid).at(0.2, 0.5), (std::array<int, 3>{0, 0, 0}));
}

TEST(StampPDF, RefusalsSayWhy) {
  std::string many;
  {
    std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", ""};
    std::string kids;
    for (int i = 0; i < 201; ++i) {
      kids += std::to_string(i + 3) + " 0 R ";
      objs.push_back("<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]>>");
    }
    objs[1] = "<</Type /Pages /Kids [" + kids + "] /Count 201>>";
    many = pg::assemble(objs);
  }
  std::string red = dataURL("png", pt::makePng(4, 4, false));
  struct Case {
    std::string name, pdf;
    std::vector<SignMark> marks;
    std::string error;  // the start of the failure's text
  } cases[] = {
      {"text", "hello", {}, "not a PDF"},
      {"201 pages", many, {}, "no pages"},
      {"no pages", pg::assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"}), {}, "no pages"},
      {"importer refuses", testing::refusedPdf(), {}, "this PDF can't be copied ("},
      {"mark not a picture", letterPdf(), {{1, 0, 0, 1, 1, red}, {1, 0, 0, 1, 1, "data:image/png;base64,R0lGODlh"}},
       "signature 2: not a PNG / JPEG picture"},
      {"mark past the pixel caps (30000 x 30000 claimed)", letterPdf(),
       {{1, 0, 0, 1, 1, red}, {2, 0, 0, 1, 1, red}, {1, 0, 0, 1, 1, dataURL("jpeg", invoicepdf::testing::hugeJpeg())}},
       "signature 3 can't be read"},
  };
  for (const auto& c : cases) {
    auto out = stampPDF(c.pdf, c.marks);
    ASSERT_FALSE(out) << c.name;
    EXPECT_TRUE(out.error().message().starts_with(c.error)) << c.name << ": " << out.error().message();
  }
  EXPECT_EQ(pdfPageCount(many), 201);
  EXPECT_EQ(pdfPageCount("hello"), 0);
  auto blanks = stampPDF(" \r\n\t" + letterPdf(), {});
  EXPECT_TRUE(blanks || blanks.error().message() != "not a PDF") << "blanks before %PDF are no refusal";
}

TEST(PagesPDF, EachPictureAPageOfItsSize) {
  std::string wide = dataURL("jpeg", pt::makeJpeg(300, 100));
  std::string tall = dataURL("png", pt::makePng(100, 300, false));
  auto out = pagesPDF({wide, tall, wide, wide}, {{612, 792}, {30, 500}, {612, 20000}});
  ASSERT_TRUE(out) << out.error().message();
  std::string report;
  EXPECT_TRUE(pt::qpdfClean(*out, &report)) << report;
  // Sent sizes when sensible, else the picture's shape with its longer side 792 (also when none).
  EXPECT_EQ(pageSizes(*out), (std::vector<std::string>{"612 x 792", "264 x 792", "792 x 264", "792 x 264"}));
  struct Case {
    std::vector<std::string> pages;
    std::string error;
  } cases[] = {
      {{wide, "data:image/gif;base64,R0lGODlh"}, "page 2: not a picture"},
      {{"data:image/jpeg;base64,/9j/4AAQ"}, "page 1 can't be read"},
  };
  for (const auto& c : cases) {
    auto bad = pagesPDF(c.pages, {});
    ASSERT_FALSE(bad) << c.error;
    EXPECT_EQ(bad.error().message(), c.error);
  }
}

TEST(DecodeDataURL, TheBytesDecideTheKind) {
  std::string jpeg = pt::makeJpeg(4, 4), png = pt::makePng(4, 4, false);
  struct Case {
    std::string name, text;
    std::size_t limit;
    std::string kind, error;
  } cases[] = {
      {"JPEG labelled png", dataURL("png", jpeg), kMarkMax, "JPG", ""},
      {"PNG labelled jpg", dataURL("jpg", png), kMarkMax, "PNG", ""},
      {"at the limit", dataURL("png", png), png.size(), "PNG", ""},
      {"one byte over", dataURL("png", png), png.size() - 1, "", "picture missing or too large"},
      {"4 MiB + 1", dataURL("jpeg", jpeg + std::string(kMarkMax + 1 - jpeg.size(), 'x')), kMarkMax, "",
       "picture missing or too large"},
      {"GIF", dataURL("png", pt::makeGif(4, 4, false)), kMarkMax, "", "not a PNG / JPEG picture"},
      {"gif label", dataURL("gif", png), kMarkMax, "", "not a picture"},
      {"no data URL", "iVBORw0KGgo=", kMarkMax, "", "not a picture"},
      {"nothing after the comma", "data:image/png;base64,", kMarkMax, "", "picture missing or too large"},
      {"bad base64", "data:image/png;base64,@@@@", kMarkMax, "", "picture missing or too large"},
  };
  for (const auto& c : cases) {
    auto got = decodeDataURL(c.text, c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      EXPECT_EQ(got->kind, c.kind) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessary::signpdf
