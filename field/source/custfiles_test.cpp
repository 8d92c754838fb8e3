// Signature-card pictures and customer documents as the phones get them.

#include "field/source/custfiles.h"

#include "field/source/testsupport.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;

// The length is given because the text holds NUL bytes, where a plain C string would end: 8 bytes
// of signature, 4 of chunk length and 4 of "IHDR" make 16.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\1');
// 11 bytes for the same reason: 6 up to the segment length, "JFIF" and its closing NUL.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(40, '\2');
const std::string kPdf = "%PDF-1.4\n%\xE2\xE3\n1 0 obj <<>> endobj\n";

// Gives each test a data folder with a PNG and a PDF that both bear a .jpg name, a real JPEG, and
// one document id stored under two endings.
class CustFilesTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    put("images/abcdef-front.jpg", kPng);
    put("images/abcdefg-front.jpg", kJpeg);
    put("images/abcdef-back.jpg", kPdf);
    put("documents/abcdef-d1234.pdf", kPdf);
    put("documents/abcdef-d1234.docx", "not really a word file");
  }
};

// Separates the refusals by where they arise: a wrong method is a 405, an id of the wrong form a
// 400, a well-formed id without a picture a 404, and a stored file that is no picture a 415.
TEST_F(CustFilesTest, Pictures) {
  struct Case {
    const char* method;
    const char* id;
    int status;
    std::string type;  // or the plain-text refusal
  };
  const Case cases[] = {
      {"GET", "abcdef-front", 200, "image/png"},  // a PNG under its .jpg name
      {"GET", "abcdefg-front", 200, "image/jpeg"},
      {"GET", "abcdef-back", 415, "not an image\n"},  // a PDF among the pictures
      {"GET", "abcdeg-front", 404, "404 page not found\n"},
      {"GET", "abcdef-side", 400, "bad id\n"},
      {"GET", "ABCDEF-front", 400, "bad id\n"},
      {"GET", "../../x-front", 400, "bad id\n"},
      {"POST", "abcdef-front", 405, "read-only\n"},
      {"DELETE", "abcdef-front", 405, "read-only\n"},
  };
  for (const auto& c : cases) {
    web::Recorder got = serve(handleImage, c.method, std::string("/api/image?id=") + c.id);
    EXPECT_EQ(got.status(), c.status) << c.method << " " << c.id;
    // A refusal's type column holds the body, so the header checks below are for the 200 rows.
    if (c.status != 200) {
      EXPECT_EQ(got.body(), c.type) << c.id;
      continue;
    }
    EXPECT_EQ(got.headers().get("Content-Type"), c.type) << c.id;
    EXPECT_EQ(got.headers().get("Cache-Control"), "private, max-age=300") << c.id;
    EXPECT_EQ(got.body(), c.type == "image/png" ? kPng : kJpeg) << c.id;
  }
}

// Covers the file name the browser is offered. An empty name falls back to "<id>.<ext>". In the
// third row the quote, the backslash, the line feed and the two-byte letter each turn into one
// "_", and "+" is a blank, which gives "a_b_c_d _.pdf". Of the download values tried, "1" makes an
// attachment; "true" and "yes" stay inline.
TEST_F(CustFilesTest, Documents) {
  struct Case {
    std::string query;
    int status;
    std::string type, disposition;  // or the refusal in type
  };
  const Case cases[] = {
      {"id=abcdef-d1234&ext=PDF", 200, "application/pdf", "inline; filename=\"abcdef-d1234.pdf\""},
      {"id=abcdef-d1234&ext=pdf&name=&download=1", 200, "application/pdf",
       "attachment; filename=\"abcdef-d1234.pdf\""},
      {"id=abcdef-d1234&ext=pdf&name=a%22b%5Cc%0Ad+%C3%A9.pdf&download=true", 200, "application/pdf",
       "inline; filename=\"a_b_c_d _.pdf\""},
      {"id=abcdef-d1234&ext=pdf&download=yes", 200, "application/pdf",
       "inline; filename=\"abcdef-d1234.pdf\""},
      {"id=abcdef-d1234&ext=docx", 200,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "inline; filename=\"abcdef-d1234.docx\""},
      {"id=abcdef-d1234&ext=exe", 400, "bad id or file type\n", ""},
      {"id=abcdef-d1234&ext=", 400, "bad id or file type\n", ""},
      {"id=abcdef-x1234&ext=pdf", 400, "bad id or file type\n", ""},
      {"id=..%2Fabcdef-d1234&ext=pdf", 400, "bad id or file type\n", ""},
      {"id=abcdef-d9999&ext=pdf", 404, "404 page not found\n", ""},
  };
  // The docx row holds plain text and still goes out as a Word file: a document's type follows its
  // ending, unlike a picture's.
  for (const auto& c : cases) {
    web::Recorder got = serve(handleDoc, "GET", "/api/doc?" + c.query);
    EXPECT_EQ(got.status(), c.status) << c.query;
    if (c.status != 200) {
      EXPECT_EQ(got.body(), c.type) << c.query;
      continue;
    }
    EXPECT_EQ(got.headers().get("Content-Type"), c.type) << c.query;
    EXPECT_EQ(got.headers().get("Content-Disposition"), c.disposition) << c.query;
  }
  EXPECT_EQ(serve(handleDoc, "GET", "/api/doc?id=abcdef-d1234&ext=pdf").body(), kPdf);
  // The same query that just answered 200, so the method alone is refused.
  web::Recorder post = serve(handleDoc, "POST", "/api/doc?id=abcdef-d1234&ext=pdf");
  EXPECT_EQ(post.status(), 405);
  EXPECT_EQ(post.body(), "read-only\n");
}

}  // namespace
}  // namespace tessary::field
