/*
 * Runs the file server and serveContent behind a loopback server and compares status, headers and
 * bodies with tables of cases, then checks FileSet and the type guess by direct calls. The first
 * test takes its expected lengths and tag from the embedded set itself, so editing the script
 * there rarely means editing the cases. ASSERT is used where later lines would otherwise read a
 * missing value.
 */
#include <gtest/gtest.h>

#include "embedded/testsite.h"
#include "shared/web/static.h"
#include "shared/web/testsupport.h"

namespace tessary::web {
namespace {

using testing::request;

TEST(StaticTest, EmbeddedFilesWithTagsGzipRangesAndFolders) {
  const EmbeddedSet& set = embedded::testsite;
  ASSERT_EQ(set.count, 4u);
  const EmbeddedFile* js = set.find("/app.js");
  ASSERT_TRUE(js);
  EXPECT_FALSE(js->gz.empty());                      // a script over 512 bytes gets a smaller copy
  EXPECT_TRUE(set.find("/img.png")->gz.empty());     // images never
  EXPECT_TRUE(set.find("/index.html")->gz.empty());  // too small
  // The tag stored in the embedded set must equal the one computed at run time, so both have to be
  // made the same way.
  EXPECT_EQ(js->etag, strongETag(js->data));

  testing::LocalServer s(fileServer(set));
  testing::Conn c(s.port);
  std::string tag(js->etag);
  struct Case {
    // extra holds complete header lines, each with its own CR LF; header names the one answer
    // header compared with value.
    std::string target, extra;
    int status;
    const char* header;
    std::string value;
  };
  // The If-None-Match case puts a wrong tag first and the right one second in weak form, so a 304
  // needs both the list splitting and the W/ stripping. The "-4" case also accepts gzip, yet must
  // give 4 bytes with a 206.
  const Case cases[] = {
      {"/", "", 200, "Content-Type", "text/html; charset=utf-8"},
      {"/index.html", "", 301, "Location", "./"},
      {"/sub", "", 301, "Location", "sub/"},
      {"/sub/", "", 200, "Content-Type", "text/html; charset=utf-8"},
      {"/app.js", "", 200, "Content-Length", std::to_string(js->data.size())},
      {"/app.js", "Accept-Encoding: gzip\r\n", 200, "Content-Encoding", "gzip"},
      {"/app.js", "If-None-Match: \"zzz\", W/" + tag + "\r\n", 304, "ETag", tag},
      {"/app.js", "Range: bytes=3-7\r\n", 206, "Content-Range",
       "bytes 3-7/" + std::to_string(js->data.size())},
      {"/app.js", "Range: bytes=-4\r\nAccept-Encoding: gzip\r\n", 206, "Content-Length", "4"},
      {"/app.js", "Range: bytes=99999-\r\n", 416, "Content-Range",
       "bytes */" + std::to_string(js->data.size())},
      {"/img.png", "Accept-Encoding: gzip\r\n", 200, "Content-Type", "image/png"},
      {"/missing.js", "", 404, "Content-Type", "text/plain; charset=utf-8"},
  };
  for (const Case& k : cases) {
    auto a = c.roundTrip(request("GET", k.target, k.extra));
    ASSERT_TRUE(a) << k.target << " " << k.extra;
    EXPECT_EQ(a->status, k.status) << k.target << " " << k.extra;
    EXPECT_EQ(a->headers.get(k.header), k.value) << k.target << " " << k.extra;
    // Both ends are inclusive, so 3-7 is 7 - 3 + 1 = 5 bytes.
    if (k.status == 206 && k.extra.starts_with("Range: bytes=3-7")) {
      EXPECT_EQ(a->body, js->data.substr(3, 5));
    }
    // With no Accept-Encoding sent, the plain bytes must come back although a gzip copy exists.
    if (k.status == 200 && k.extra.empty() && k.target == "/app.js") {
      EXPECT_EQ(a->body, js->data);
    }
  }
  // The true tells the client that no body follows; the length must still be that of the full
  // file.
  auto head = c.roundTrip(request("HEAD", "/app.js"), true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers.get("Content-Length"), std::to_string(js->data.size()));

  // A type set by an outer step (the web guard) is kept.
  testing::LocalServer typed([&](ResponseWriter& w, Request& r) {
    // This has to be set before the file server runs, since it fills in Content-Type only when
    // there is none.
    w.header().set("Content-Type", "text/x-kept");
    fileServer(set)(w, r);
  });
  EXPECT_EQ(testing::Conn(typed.port).roundTrip(request("GET", "/app.js"))->headers.get("Content-Type"),
            "text/x-kept");
}

TEST(StaticTest, ContentMadeForTheRequestAnswersRanges) {
  testing::LocalServer s([](ResponseWriter& w, Request& r) {
    w.header().set("Content-Type", "application/pdf");
    serveContent(w, r, "0123456789");
  });
  testing::Conn c(s.port);
  struct Case {
    const char* method;
    std::string extra;
    int status;
    // Null skips the body comparison, for the 416 whose error text is not checked here.
    const char* body;
    const char* contentRange;
  };
  // On ten bytes, "-3" starts at 10 - 3 = 7 and ends at 9, while a start of 10 is one past the
  // last position and cannot be satisfied.
  const Case cases[] = {
      {"GET", "", 200, "0123456789", ""},
      {"GET", "Range: bytes=2-4\r\n", 206, "234", "bytes 2-4/10"},
      {"GET", "Range: bytes=-3\r\n", 206, "789", "bytes 7-9/10"},
      {"GET", "Range: bytes=10-\r\n", 416, nullptr, "bytes */10"},
  };
  for (const Case& k : cases) {
    auto a = c.roundTrip(request(k.method, "/doc.pdf", k.extra));
    ASSERT_TRUE(a) << k.extra;
    EXPECT_EQ(a->status, k.status) << k.extra;
    if (k.body != nullptr) {
      EXPECT_EQ(a->body, k.body) << k.extra;
    }
    EXPECT_EQ(a->headers.get("Content-Range"), k.contentRange) << k.extra;
  }
  auto head = c.roundTrip(request("HEAD", "/doc.pdf"), true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers.get("Content-Length"), "10");
  EXPECT_EQ(head->headers.get("Content-Type"), "application/pdf");
}

TEST(StaticTest, FileSetBuiltAtRunTime) {
  FileSet files;
  // Both bodies are over the 512 byte limit and, being one byte repeated, would shrink well, so
  // the type alone decides which gets a gzip copy.
  files.add("/a.css", std::string(600, 'a'));
  files.add("/b.bin", std::string(600, '\0'));
  EXPECT_FALSE(files.set().find("/a.css")->gz.empty());
  EXPECT_TRUE(files.set().find("/b.bin")->gz.empty());  // sniffed as binary: not compressible
  EXPECT_EQ(contentTypeFor("/X.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(sniffContentType(std::string(600, '\0')), "application/octet-stream");
}

}  // namespace
}  // namespace tessary::web
