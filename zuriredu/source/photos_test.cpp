/*
 * Writes photo lists and picture files into the field program's folder, then fetches them over
 * HTTP and compares status, type, headers and body. The pictures are only a leading signature and
 * some text, enough to show that the type follows the bytes and not the .jpg name.
 */
#include "zuriredu/source/photos.h"

#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

TEST_F(RecordsTest, JobPhotosAreServedByWhatTheirBytesAre) {
  Program& p = start();
  const fs::path dir = data() / "rovarin/jobphotos/o25-1";
  // The markup in the caption and the trailing zero in 1.50 would both show if the list were
  // escaped or rewritten on its way out.
  const std::string list =
      R"({"photos":[{"id":"abc123","caption":"<b>door</b>","by":"Ann","at":"2025-03-01T10:00:00Z","w":1.50}]})";
  // The text is a separate literal because a hex escape takes every hex digit that follows:
  // "\xe0full" would read the f as part of the escape.
  const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + "full photo";
  const std::string thumb = std::string("\xff\xd8\xff\xe0", 4) + "small";
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "png photo";
  writeFile(dir / "photos.json", list);
  writeFile(dir / "abc123.jpg", jpeg);
  writeFile(dir / "abc123_t.jpg", thumb);
  writeFile(dir / "png123.jpg", png);
  writeFile(dir / "txt123.jpg", "just text");

  EXPECT_EQ(p.get("/api/jobphotos?id=o25-1").body, list + "\n");
  EXPECT_EQ(p.get("/api/jobphotos?id=o25-2").body, "{\"photos\":[]}\n");
  // A "photos" member that is an object instead of a list counts as no photos.
  writeFile(data() / "rovarin/jobphotos/o25-3/photos.json", R"({"photos":{"id":"x"}})");
  EXPECT_EQ(p.get("/api/jobphotos?id=o25-3").body, "{\"photos\":[]}\n");

  struct Case {
    const char* name;
    std::string query;
    int status;
    std::string type;
    std::string body;
  };
  // In the path case %2F decodes to a slash, so the program sees ../abc123.
  const Case cases[] = {
      {"full photo", "id=o25-1&p=abc123", 200, "image/jpeg", jpeg},
      {"small version", "id=o25-1&p=abc123&t=1", 200, "image/jpeg", thumb},
      {"no small version: the full photo", "id=o25-1&p=png123&t=1", 200, "image/png", png},
      {"a PNG under the .jpg name", "id=o25-1&p=png123", 200, "image/png", png},
      {"not an image", "id=o25-1&p=txt123", 415, "text/plain; charset=utf-8", "not an image\n"},
      {"missing", "id=o25-1&p=nope123", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"capital letters", "id=o25-1&p=ABC123", 400, "text/plain; charset=utf-8", "bad id\n"},
      {"short photo id", "id=o25-1&p=abc12", 400, "text/plain; charset=utf-8", "bad id\n"},
      {"path in the photo id", "id=o25-1&p=..%2Fabc123", 400, "text/plain; charset=utf-8", "bad id\n"},
      {"bad order id", "id=o2&p=abc123", 400, "text/plain; charset=utf-8", "bad id\n"},
  };
  for (const auto& c : cases) {
    Answer a = p.get("/api/jobphoto?" + c.query);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.header("content-type"), c.type) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
    if (c.status == 200) {
      EXPECT_EQ(a.header("cache-control"), "private, max-age=3600") << c.name;
      EXPECT_EQ(a.header("content-disposition"), "") << c.name;
    }
  }
  // The download name ends in .jpg even though these bytes are a PNG.
  Answer download = p.get("/api/jobphoto?id=o25-1&p=png123&download=1");
  EXPECT_EQ(download.header("content-disposition"), "attachment; filename=\"job-o25-1-png123.jpg\"");
  EXPECT_EQ(p.get("/api/jobphotos?id=a").body, "bad id\n");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
