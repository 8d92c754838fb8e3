/*
 * Checks the lexer, the PNG row decoder, the reader and the form writer on inputs built in memory,
 * so no sample file on disk is needed. Reader and writer tests share one path: object bodies
 * become the bytes of a PDF through assemble or assembleXrefStream, openPdf turns those into a
 * PdfReader, and its answers or its error text are compared. The form writer tests go on from
 * there: importPage makes a template of a page, putFormXobjects then writes it, and the written
 * objects are searched as text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pagegraft/filters.h"
#include "pagegraft/formwriter.h"
#include "pagegraft/importer.h"
#include "pagegraft/lexer.h"
#include "pagegraft/reader.h"
#include "pagegraft/testsupport.h"

namespace tessary::pagegraft {
namespace {

using testing::assemble;
using testing::assembleXrefStream;
using testing::flateBody;
using testing::onePage;
using testing::streamBody;

// The fixed source key "test" goes into the writer's hashed keys, so the SHA-1 literal in
// ValueLayoutAndReferences holds only as long as this name stays.
Result<std::unique_ptr<PdfReader>> openPdf(std::string bytes) {
  return PdfReader::open(std::make_shared<const std::string>(std::move(bytes)), "test");
}

// The search resumes after the inserted text. A replacement may therefore contain what it
// replaces, as "/W [" becoming "/Index [0 7 9] /W [" does below; resuming at the match itself
// would never end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST(Lexer, TokensAndValues) {
  struct Case {
    std::string input;
    std::function<void(Lexer&, const Value&)> check;
  } cases[] = {
      {"/Type/Page ",
       [](Lexer& lx, const Value& v) {
         EXPECT_EQ(v.str, "/Type");
         // The slash of the second name ends the first, with no blank between them, and stays
         // unread for the next token.
         EXPECT_EQ(*lx.token(), "/Page");
       }},
      {"<< /A 1 /B >>",
       [](Lexer&, const Value& v) {
         ASSERT_EQ(v.type, Kind::Dictionary);
         EXPECT_EQ(v.get("/A")->i, 1);
         // A key with no value before the end takes the closing ">>" as its value, a plain token,
         // and the dictionary still reads without an error.
         EXPECT_EQ(v.get("/B")->type, Kind::Token);
         EXPECT_EQ(v.get("/B")->str, ">>");
       }},
      {"(a(b)c\\)d) rest ",
       [](Lexer& lx, const Value& v) {
         EXPECT_EQ(v.type, Kind::String);
         // The text between the outer parentheses is kept raw: the balanced inner pair does not
         // end the string, nor does the escaped parenthesis, and the backslash stays in.
         EXPECT_EQ(v.str, "a(b)c\\)d");
         EXPECT_EQ(*lx.token(), "rest");
       }},
      {"<48656C6C6F>",
       [](Lexer&, const Value& v) {
         EXPECT_EQ(v.type, Kind::HexString);
         // Hex strings keep their digits as written; nothing is decoded at this level.
         EXPECT_EQ(v.str, "48656C6C6F");
       }},
      {"12 0 R ",
       [](Lexer&, const Value& v) {
         EXPECT_EQ(v.type, Kind::Reference);
         EXPECT_EQ(v.id, 12);
       }},
      {"12 0 foo ",
       [](Lexer& lx, const Value& v) {
         EXPECT_EQ(v.type, Kind::Numeric);
         EXPECT_EQ(v.i, 12);
         // Telling a number from a reference takes a look at two more tokens. When the third is
         // neither R nor obj, both must come back in their old order, or the caller would lose "0"
         // and "foo".
         EXPECT_EQ(*lx.token(), "0");
         EXPECT_EQ(*lx.token(), "foo");
       }},
      {"7 3 obj ",
       [](Lexer&, const Value& v) {
         EXPECT_EQ(v.type, Kind::ObjDec);
         EXPECT_EQ(v.gen, 3);
       }},
      {"-2.5 ",
       [](Lexer&, const Value& v) {
         EXPECT_EQ(v.type, Kind::Real);
         EXPECT_DOUBLE_EQ(v.real, -2.5);
       }},
      {"[true false null 1 % comment\r\n /N]",
       [](Lexer&, const Value& v) {
         // The comment ends at its line end, so /N on the next line still counts: true, false,
         // null, 1 and /N make five.
         ASSERT_EQ(v.array.size(), 5u);
         EXPECT_TRUE(v.array[0].b);
         EXPECT_EQ(v.array[1].type, Kind::Boolean);
         EXPECT_EQ(v.array[2].type, Kind::Null);
         EXPECT_EQ(v.array[4].str, "/N");
       }},
  };
  for (auto& c : cases) {
    Lexer lx(c.input, 0);
    auto t = lx.token();
    ASSERT_TRUE(t) << c.input;
    auto v = lx.value(*t);
    ASSERT_TRUE(v) << c.input << ": " << v.error().message();
    c.check(lx, *v);
  }
  // A token that runs into the end of the data, and an array that never closes.
  Lexer cut("abc", 0);
  // A token needs something after it that ends it, which is why several inputs above close with a
  // blank.
  EXPECT_FALSE(cut.token());
  Lexer open("[1 2 ", 0);
  // An unclosed array is an error, not an array of the two elements read so far.
  EXPECT_NE(open.value(*open.token()).error().message().find("Token is empty"), std::string::npos);
}

// Blanks around a number and hexadecimal digits after 0x pass. A decimal point needs a digit after
// it but none before, and an exponent needs a mantissa and a whole number.
TEST(Lexer, NumberTest) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"12", true},  {" -3 ", true}, {"+.5", true},    {"1.5e3", true}, {"0x1F", true},
               {"0x", false}, {"-", false},   {"", false},      {"5.", false},   {"1.2.3", false},
               {"e5", false}, {"1e", false},  {"1e5.0", false}, {"1ee5", false}, {"12a", false}};
  for (auto& c : cases) EXPECT_EQ(isNumberText(c.text), c.number) << c.text;
}

// Reader cases over whole fixture files: each builds a source and checks what the reader made
// of it, or the refusal it gives.
TEST(Reader, CrossReferenceCases) {
  // Refusals here come from open itself, before any page is asked for. A case with an error text
  // needs no check function, hence the nullptr in those rows.
  struct Case {
    std::string name;
    std::function<std::string()> build;
    std::string error;  // empty: must read
    std::function<void(PdfReader&)> check;
  };
  auto updated = [] {
    // A small update appended to a file: page 1's content object replaced, the trailer's
    // /Prev pointing back at the first table.
    auto objs = onePage("", "Old text");
    std::string base = assemble(objs);
    // The "0 " after the line end keeps this from stopping at the later "startxref", whose line is
    // followed by the table's offset instead.
    std::size_t oldXref = base.rfind("xref\n0 ");
    std::size_t at = base.size();
    std::string upd =
        fmt::format("4 0 obj\n{}\nendobj\n", flateBody("", "BT /F1 24 Tf 72 700 Td (New text) Tj ET"));
    // Taken before the table is appended, so it is the table's own offset in the finished file.
    // The base stays byte for byte the same, which keeps the offsets in its old table valid.
    std::size_t xref = at + upd.size();
    // The subsection "4 1" lists object 4 alone; the other objects are found only by following
    // /Prev to the first table.
    upd += fmt::format(
        "xref\n4 1\n{:010d} 00000 n \ntrailer\n<</Size 6 /Root 1 0 R /Prev {} /Marker "
        "(new)>>\nstartxref\n{}\n%%EOF\n",
        at, oldXref, xref);
    return base + upd;
  };
  // For onePage the cross-reference stream has seven rows: entry 0, five objects and the stream
  // itself. So /Index [0 5 9 3], which lists 5 + 3 = 8, is one too many. A row is 1 + w2 + w3
  // bytes long: /W [1 2 1] gives 4 and clashes with /Columns 5, while /W [1 3 1] gives 5 and fits.
  // Text replaced in the stream's dictionary moves no offset, since that object comes last and its
  // start stays put.
  std::vector<Case> cases = {
      {"classic table", [] { return assemble(onePage("/MediaBox [0 0 612 792]")); }, "",
       [](PdfReader& r) { EXPECT_EQ(r.pageCount(), 1); }},
      {"update through /Prev: newer offsets and trailer win", updated, "",
       [](PdfReader& r) {
         EXPECT_EQ(*r.content(1), "BT /F1 24 Tf 72 700 Td (New text) Tj ET");
         EXPECT_TRUE(r.trailer().get("/Marker"));
       }},
      {"entry marked f is entered like n",
       [] {
         std::string pdf = assemble(onePage(""));
         std::size_t at = pdf.find(" 00000 n \n", pdf.find("xref"));  // object 1's entry
         // The match begins at the blank before the generation, so the status letter is 7 further
         // on. Object 1 is the catalog: were its entry dropped as free, the file could not open.
         pdf[at + 7] = 'f';
         return pdf;
       },
       "", [](PdfReader& r) { EXPECT_EQ(r.pages(), 1); }},
      {"xref stream /W [1 2 2] reads both bytes of the third field",
       [] {
         auto objs = onePage("");
         // Generation 256 is the bytes 1 and 0. A reader taking just one of them would get 1 or 0,
         // and the references, rewritten here to match, would no longer fit.
         for (auto& o : objs) o = replaceAll(o, " 0 R", " 256 R");
         return assembleXrefStream(objs, 2, 2, 0, 256);
       },
       "", [](PdfReader& r) { EXPECT_EQ(r.pages(), 1); }},
      {"xref stream rows predicted from the row above (/Columns 4 /Predictor 12)",
       [] { return assembleXrefStream(onePage(""), 2, 1, 4); }, "",
       [](PdfReader& r) { EXPECT_NE(r.content(1)->find("Hello"), std::string::npos); }},
      {"/Columns 5 with /W [1 3 1] reads", [] { return assembleXrefStream(onePage(""), 3, 1, 5); }, "",
       [](PdfReader& r) { EXPECT_NE(r.content(1)->find("Hello"), std::string::npos); }},
      {"/Columns 5 against /W [1 2 1] refused", [] { return assembleXrefStream(onePage(""), 2, 1, 5); },
       "Unsupported /DecodeParms - /Columns 5 doesn't match the 4 bytes of a row by /W", nullptr},
      {"/Predictor 2 refused",
       [] { return replaceAll(assembleXrefStream(onePage(""), 2, 1, 4), "/Predictor 12", "/Predictor 2"); },
       "Unsupported /DecodeParms - /Predictor 2 of a cross-reference stream", nullptr},
      {"/Index with an odd number of elements refused",
       [] { return replaceAll(assembleXrefStream(onePage(""), 2, 1, 0), "/W [", "/Index [0 7 9] /W ["); },
       "The /Index array holds an odd number of elements", nullptr},
      {"/Index listing more objects than there are rows refused",
       [] { return replaceAll(assembleXrefStream(onePage(""), 2, 1, 0), "/W [", "/Index [0 5 9 3] /W ["); },
       "The cross-reference stream has 7 rows but its /Index lists 8 objects", nullptr},
      {"/W with a field above 4 bytes refused", [] { return assembleXrefStream(onePage(""), 5, 1, 0); },
       "Unsupported /W", nullptr},
      {"no startxref", [] { return std::string("%PDF-1.4\nnothing here\n"); },
       "Failed to read pdf from stream: Failed to initialize parser: Failed to read pdf: Failed to find xref "
       "position: ",
       nullptr},
      {"wrong offset: object number does not match",
       [] {
         std::string pdf = assemble(onePage(""));
         // Both headers have the same length, so the offsets still hold and entry 2 leads to an
         // object that calls itself 9.
         return replaceAll(pdf, "2 0 obj", "9 0 obj");
       },
       "Object ID (9) does not match ObjSpec ID (2)", nullptr},
      {"bad status letter",
       [] {
         std::string pdf = assemble(onePage(""));
         pdf[pdf.find(" 00000 n \n", pdf.find("xref")) + 7] = 'x';
         return pdf;
       },
       "Expected objStatus to be 'n' or 'f', got: x", nullptr},
      {"page count 0 reads",
       [] {
         return assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>"});
       },
       "", [](PdfReader& r) { EXPECT_EQ(r.pageCount(), 0); }},
      {"unknown node type in the page tree",
       [] {
         return assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                          "<</Type /Font>>"});
       },
       "Unknown object type '/Font'.  Expected: /Pages or /Page", nullptr},
      {"object listed only in a missing object stream",
       [] { return assemble({"<</Type /Catalog /Pages 7 0 R>>"}); },
       "Could not find object ID 7 in xref stream or xref table.", nullptr},
  };
  for (auto& c : cases) {
    auto r = openPdf(c.build());
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      if (c.check) c.check(**r);
    } else {
      ASSERT_FALSE(r) << c.name;
      // Looks for the text anywhere in the message, because outer steps may put their own words in
      // front.
      EXPECT_NE(r.error().message().find(c.error), std::string::npos)
          << c.name << ": " << r.error().message();
    }
  }
}

// Rows of a cross-reference stream predicted by each PNG filter decode to the same entries.
TEST(Filters, PngRowsEachByTheirOwnFilter) {
  // The lengths are given because the rows contain zero bytes, which would otherwise cut the
  // strings short.
  const std::vector<std::string> raw = {std::string("\x01\x00\x10\x00", 4),
                                        std::string("\x01\x02\xff\x00", 4),
                                        std::string("\x02\x00\x05\x03", 4)};
  // Bytes left of the row count as 0. The unsigned cast matters for 0xff, which must be 255 and
  // not -1 in the sums below.
  auto at = [](const std::string& row, int c) { return c < 0 ? 0 : static_cast<unsigned char>(row[c]); };
  for (int filter = 0; filter <= 4; ++filter) {
    std::string data;
    for (std::size_t r = 0; r < raw.size(); ++r) {
      std::string up = r == 0 ? std::string(4, '\0') : raw[r - 1];
      data += static_cast<char>(filter);
      for (int c = 0; c < 4; ++c) {
        int left = at(raw[r], c - 1), above = at(up, c), upLeft = at(up, c - 1);
        // Paeth takes the neighbour nearest to left + above - upLeft, with ties going to left,
        // then above. Third row, third byte: left 0, above 255, upLeft 2 give p = 253 and
        // distances 253, 2 and 251, so above is chosen.
        int p = left + above - upLeft, pa = std::abs(p - left), pb = std::abs(p - above),
            pc = std::abs(p - upLeft);
        int pred[] = {0, left, above, (left + above) / 2,
                      pa <= pb && pa <= pc ? left
                      : pb <= pc           ? above
                                           : upLeft};
        // Differences wrap modulo 256: for that byte 5 - 255 = -250 is stored as 6, and decoding
        // gives 6 + 255 = 261, again 5.
        data += static_cast<char>(at(raw[r], c) - pred[filter]);
      }
    }
    auto rows = unpredictPng(data, 4);
    ASSERT_TRUE(rows) << filter;
    EXPECT_EQ(*rows, raw[0] + raw[1] + raw[2]) << "filter " << filter;
  }
  // Filter byte 5 is outside 0 to 4, and the next input has two data bytes where a row needs four;
  // both are refused.
  EXPECT_FALSE(unpredictPng(std::string("\x05\x01\x02\x03\x04", 5), 4));
  EXPECT_FALSE(unpredictPng(std::string("\x02\x01\x02", 3), 4));
}

TEST(Reader, PageCases) {
  // Page 1 inherits box, resources and rotation from the tree; page 2 has its own; page 3
  // has two compressed content streams and a reversed box.
  std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources <</Font <<>>>> "
      "/Rotate -90>>",
      "<</Type /Page /Parent 2 0 R>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /CropBox [10 20 782 602] /Resources 8 0 R /Rotate "
      "0>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /Contents [6 0 R [7 0 R]]>>",
      flateBody("", "first "),
      flateBody("", "second"),
      "<</XObject <<>>>>",
      streamBody("/Filter /LZWDecode", "xx"),
  };
  auto r = openPdf(assemble(objs));
  ASSERT_TRUE(r) << r.error().message();
  PdfReader& rd = **r;
  auto b1 = *rd.pageBoxes(1, 1);
  EXPECT_EQ(b1["/MediaBox"]["w"], 612);
  EXPECT_EQ(b1["/MediaBox"]["h"], 792);
  // A missing box stays empty here; the fallback to another box belongs to importPage.
  EXPECT_TRUE(b1["/CropBox"].empty());
  auto b3 = *rd.pageBoxes(3, 1);
  // x and y keep the first corner as written, while the ll and ur corners are put in order and the
  // width and height come out positive.
  EXPECT_EQ(b3["/MediaBox"], (BoxMeasures{{"x", 612},
                                          {"y", 792},
                                          {"w", 612},
                                          {"h", 792},
                                          {"llx", 0},
                                          {"lly", 0},
                                          {"urx", 612},
                                          {"ury", 792}}));
  EXPECT_EQ(rd.pageResources(1)->get("/Font")->type, Kind::Dictionary);
  EXPECT_TRUE(rd.pageResources(2)->get("/XObject"));
  // Nested arrays are flattened in order and the pieces joined as they are; the blank between the
  // words belongs to the first stream.
  EXPECT_EQ(*rd.content(3), "first second");
  EXPECT_EQ(*rd.content(1), "");
  EXPECT_EQ(rd.pageRotation(1)->i, -90);
  EXPECT_NE(rd.pageBoxes(4, 1).error().message().find("Page 4 does not exist?"), std::string::npos);

  PdfWriter w;
  EXPECT_EQ(w.templates().size(), 0u);
  // Rotation -90 turns the page a quarter: width and height swap.
  auto t1 = w.importPage(rd, 1, "/MediaBox", 0);
  ASSERT_TRUE(t1) << t1.error().message();
  EXPECT_EQ(w.templates()[*t1].w, 792);
  // The angle is brought into 0 to 359 and then negated: -90 becomes 270, then -270.
  EXPECT_EQ(w.templates()[*t1].rotation, -270);
  // Box fallback: /TrimBox to /CropBox (page 2 has one), /CropBox to /MediaBox (page 1).
  auto t2 = w.importPage(rd, 2, "/TrimBox", 0);
  ASSERT_TRUE(t2) << t2.error().message();
  EXPECT_EQ(w.templates()[*t2].box.at("llx"), 10);
  // 782 - 10 = 772. The page's own /Rotate 0 overrides the inherited -90, otherwise the sides
  // would be swapped.
  EXPECT_EQ(w.templates()[*t2].w, 772);
  auto t3 = w.importPage(rd, 1, "/CropBox", 0);
  ASSERT_TRUE(t3) << t3.error().message();
  // The box itself keeps its unturned width; the swap affects just the template's w and h.
  EXPECT_EQ(w.templates()[*t3].box.at("w"), 612);
  // The fallback goes one step: /TrimBox leads to /CropBox, which page 1 lacks, and not on to
  // /MediaBox. The error names the box asked for.
  EXPECT_NE(w.importPage(rd, 1, "/TrimBox", 0).error().message().find("Box not found: /TrimBox"),
            std::string::npos);
  EXPECT_NE(w.importPage(rd, 1, "/OtherBox", 0).error().message().find("Box not found: /OtherBox"),
            std::string::npos);

  // Only one end of line follows the stream keyword: data that starts with a blank keeps it.
  auto blank = openPdf(assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                 "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R>>",
                                 streamBody("", "\r\n q Q")}));
  ASSERT_TRUE(blank);
  EXPECT_EQ(*(*blank)->content(1), "\r\n q Q");

  // A page without resources anywhere is null; an LZW content stream is refused.
  auto lzw = openPdf(assemble({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                               "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R>>",
                               streamBody("/Filter /LZWDecode", "xx")}));
  ASSERT_TRUE(lzw);
  // Opening succeeds although the content cannot be decoded, since the filter is met only when
  // content is called.
  EXPECT_EQ((*lzw)->pageResources(1)->type, Kind::Null);
  EXPECT_NE((*lzw)->content(1).error().message().find("Unspported filter: /LZWDecode"), std::string::npos);
}

// Rotation of a template and its form object's /BBox and /Matrix lines.
TEST(FormWriter, FormObjectTexts) {
  // Matrix lines turn the box and bring its corner back to the origin. For /Rotate 90 a point (x,
  // y) goes to (y, 612 - x), so (612, 0) lands on (0, 0). /BBox stays in the page's own
  // coordinates, which is why a box starting at 10 20 needs the shift -10 -20 even unrotated.
  struct Case {
    std::string page;
    double w, h;
    int rotation;
    std::string bbox, matrix;  // matrix empty: no /Matrix line
  } cases[] = {
      {"/MediaBox [0 0 612 792]", 612, 792, 0, "/BBox [0.00 0.00 612.00 792.00]", ""},
      {"/MediaBox [0 0 612 792] /Rotate 90", 792, 612, -90, "/BBox [0.00 0.00 612.00 792.00]",
       "/Matrix [0.00000 -1.00000 1.00000 0.00000 -0.00000 612.00000]"},
      {"/MediaBox [0 0 612 792] /Rotate 180", 612, 792, -180, "",
       "/Matrix [-1.00000 -0.00000 0.00000 -1.00000 612.00000 792.00000]"},
      {"/MediaBox [0 0 612 792] /Rotate 450", 792, 612, -90, "", ""},
      {"/MediaBox [0 0 612 792] /Rotate 45", 612, 792, -45, "", ""},
      {"/MediaBox [10 20 622 812]", 612, 792, 0, "/BBox [10.00 20.00 622.00 812.00]",
       "/Matrix [1.00000 0.00000 -0.00000 1.00000 -10.00000 -20.00000]"},
  };
  for (auto& c : cases) {
    auto r = openPdf(assemble(onePage(c.page)));
    ASSERT_TRUE(r) << c.page;
    PdfWriter w;
    int t = *w.importPage(**r, 1, "/MediaBox", 0);
    EXPECT_EQ(w.templates()[t].w, c.w) << c.page;
    EXPECT_EQ(w.templates()[t].h, c.h) << c.page;
    // Whole turns drop out, 450 - 360 = 90, and the sides swap for quarter turns only: 45 keeps
    // 612 by 792.
    EXPECT_EQ(w.templates()[t].rotation, c.rotation) << c.page;
    auto forms = w.putFormXobjects(**r);
    ASSERT_TRUE(forms) << forms.error().message();
    std::string form;
    for (auto& [k, b] : w.writtenObjects()) {
      if (b.find("/FormType 1") != std::string::npos) form = b;
    }
    if (!c.bbox.empty()) {
      EXPECT_NE(form.find(c.bbox + "\n"), std::string::npos) << form;
    }
    if (c.matrix.empty()) {
      // An empty matrix text on a rotated page means the line is not compared; its absence is
      // checked for unrotated pages alone.
      if (c.rotation == 0) {
        EXPECT_EQ(form.find("/Matrix"), std::string::npos) << form;
      }
    } else {
      EXPECT_NE(form.find(c.matrix + "\n"), std::string::npos) << form;
    }
  }
}

TEST(FormWriter, ValueLayoutAndReferences) {
  // Two references to the same font: two placeholders with one key, the font written once.
  auto objs = onePage("/MediaBox [0 0 100 100]");
  objs[2] =
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources <</Font <</F1 5 0 R /F2 5 0 R>> /X "
      "[true false] /R 1.5>> /Contents 4 0 R>>";
  auto r = openPdf(assemble(objs));
  ASSERT_TRUE(r);
  PdfWriter w;
  w.setUseHash(true);
  ASSERT_TRUE(w.importPage(**r, 1, "/MediaBox", 0));
  ASSERT_TRUE(w.putFormXobjects(**r));
  // The page and its content stream get no objects of their own.
  ASSERT_EQ(w.writtenObjects().size(), 2u);  // the form and the font
  std::string formKey, form;
  for (auto& [k, b] : w.writtenObjects()) {
    if (b.find("/FormType 1") != std::string::npos) {
      formKey = k;
      form = b;
    }
  }
  const auto& pos = w.writtenPositions().at(formKey);
  ASSERT_EQ(pos.size(), 2u);
  EXPECT_EQ(pos.begin()->second, pos.rbegin()->second);
  // Positions map an offset in the written text to the key standing there. A key has 40 characters
  // and " 0 R " adds 5, so 45 are compared; a wrong offset would make a later replacement of the
  // key hit other text.
  for (auto& [at, key] : pos) EXPECT_EQ(form.substr(at, 45), key + " 0 R ");
  // A blank follows every array element, the last one included, and reals are written with six
  // decimals.
  EXPECT_NE(form.find("/X [true false ]\n"), std::string::npos) << form;
  EXPECT_NE(form.find("/R 1.500000 "), std::string::npos) << form;
  EXPECT_NE(w.writtenObjects().at(pos.begin()->second).find("/BaseFont /Helvetica "), std::string::npos);
  // Keys: SHA-1 of "<number>-<source key>".
  // SHA-1 of "1-test"
  EXPECT_EQ(w.keyOf(1), "c0067a5f5bbb1f23312e7c7e1635ca77c7d6538e");
  EXPECT_NE(w.keyOf(1), w.keyOf(2));
}

}  // namespace
}  // namespace tessary::pagegraft
