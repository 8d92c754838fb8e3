// The phone app's files as the program serves them: version tags, caching, gzip, 304, the
// version query in the page and the service worker's list.

#include "field/source/phonefiles.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/json/json.h"
#include "shared/web/recorder.h"

namespace tessary::field {
namespace {

std::string gunzip(const std::string& gz) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<broken gzip>";
}

class PhoneFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadStatic(phoneAppFiles()); }
  static web::Recorder get(const std::string& target,
                           std::vector<std::pair<std::string, std::string>> headers = {},
                           const std::string& method = "GET") {
    web::Request r = web::Request::make(method, target);
    for (const auto& [k, v] : headers) r.headers.set(k, v);
    return web::serveInProcess(staticHandler, r);
  }
};

TEST_F(PhoneFilesTest, VersionedFilesAreImmutableOthersRevalidate) {
  struct Case {
    const char* target;
    const char* cache;
  };
  const Case cases[] = {
      {"/f.js?v=3.50.27", "public, max-age=31536000, immutable"},
      {"/f.js", "no-cache"},
      {"/f.js?v=3.50.26", "no-cache"},
      {"/f.js?v=3.50.26&v=3.50.27", "no-cache"},  // the first v counts
      {"/index.html?v=3.50.27", "no-cache"},
      {"/sw.js?v=3.50.27", "no-cache"},
      {"/", "no-cache"},
  };
  web::Recorder js = get("/f.js");
  std::string tag = js.headers().get("ETag");
  EXPECT_EQ(tag, "\"3.50.27-" + codec::hexEncode(crypto::sha256(js.body()).substr(0, 6)) + "\"")
      << "the version and the bytes' own hash";
  for (const auto& c : cases) {
    web::Recorder rec = get(c.target);
    EXPECT_EQ(rec.status(), 200) << c.target;
    EXPECT_EQ(rec.headers().get("Cache-Control"), c.cache) << c.target;
    EXPECT_TRUE(rec.headers().hasToken("Vary", "Accept-Encoding")) << c.target;
  }
  EXPECT_EQ(get("/f.js?v=3.50.27").headers().get("ETag"), tag) << "one tag whatever the query";
  web::Recorder root = get("/"), page = get("/index.html");
  EXPECT_EQ(root.body(), page.body());
  EXPECT_EQ(root.headers().get("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(PhoneFilesTest, TagInIfNoneMatchGives304) {
  std::string tag = get("/f.js").headers().get("ETag");
  struct Case {
    std::string inm;
    int status;
  };
  const Case cases[] = {
      {tag, 304},
      {"\"a\", " + tag + ", \"b\"", 304},
      {"W/" + tag, 304},
      {"\"3.50.27-000000000000\"", 200},
  };
  for (const auto& c : cases) {
    web::Recorder rec = get("/f.js?v=3.50.27", {{"If-None-Match", c.inm}});
    EXPECT_EQ(rec.status(), c.status) << c.inm;
    if (c.status == 304) {
      EXPECT_EQ(rec.body(), "");
      EXPECT_EQ(rec.headers().get("ETag"), tag);
      EXPECT_EQ(rec.headers().get("Cache-Control"), "public, max-age=31536000, immutable");
    }
  }
}

TEST_F(PhoneFilesTest, GzipCopiesWhereTheyPay) {
  web::Recorder gz = get("/f.js?v=3.50.27", {{"Accept-Encoding", "gzip, deflate"}});
  web::Recorder plain = get("/f.js?v=3.50.27");
  EXPECT_EQ(gz.headers().get("Content-Encoding"), "gzip");
  EXPECT_EQ(gz.headers().get("Content-Length"), std::to_string(gz.body().size()));
  EXPECT_EQ(gunzip(gz.body()), plain.body());
  EXPECT_FALSE(plain.headers().has("Content-Encoding"));
  EXPECT_EQ(plain.headers().get("Content-Type"), "text/javascript; charset=utf-8");

  struct Case {
    const char* path;
    bool gz;
  };
  const Case cases[] = {{"/f.js", true}, {"/sw.js", true}, {"/m.css", false}, {"/icon-512.png", false}};
  for (const auto& c : cases) {
    const StaticFile* f = staticFile(c.path);
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_EQ(f->gz.has_value(), c.gz) << c.path << " (" << f->body.size() << " bytes)";
    if (!c.gz) {
      EXPECT_FALSE(get(c.path, {{"Accept-Encoding", "gzip"}}).headers().has("Content-Encoding")) << c.path;
    }
  }
  EXPECT_LE(staticFile("/m.css")->body.size(), 512u) << "the fixture for a small text file";
  EXPECT_EQ(staticFile("/manifest.webmanifest")->ctype, "application/manifest+json");
}

TEST_F(PhoneFilesTest, MethodsAndMissingFiles) {
  EXPECT_EQ(get("/f.js", {}, "POST").status(), 405);
  EXPECT_EQ(get("/f.js", {}, "POST").body(), "method not allowed\n");
  web::Recorder missing = get("/nothing.js");
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.body(), "404 page not found\n");
  web::Recorder head = get("/f.js", {}, "HEAD");
  EXPECT_EQ(head.status(), 200);
  EXPECT_EQ(head.body(), "");
  EXPECT_EQ(head.headers().get("Content-Length"), std::to_string(staticFile("/f.js")->body.size()));
}

TEST(VersionRefs, OnlyPlainNamesOfVersionedKinds) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"(<script src="f.js"></script>)", R"(<script src="f.js?v=3.50.27"></script>)"},
      {R"(<img src="logo.png">)", R"(<img src="logo.png?v=3.50.27">)"},
      {R"(<link href="m.css"><link href="manifest.webmanifest">)",
       R"(<link href="m.css?v=3.50.27"><link href="manifest.webmanifest?v=3.50.27">)"},
      {R"(<a href="x/y.js">)", R"(<a href="x/y.js">)"},
      {R"(<a href="/f.js">)", R"(<a href="/f.js">)"},
      {R"(<a href="doc.pdf">)", R"(<a href="doc.pdf">)"},
      {R"(<a href="#about">)", R"(<a href="#about">)"},
      {R"(<img src="logo_print.jpg">)", R"(<img src="logo_print.jpg">)"},
  };
  for (const auto& c : cases) EXPECT_EQ(versionRefs(c.in), c.out) << c.in;
}

TEST_F(PhoneFilesTest, PageAndServiceWorkerCarryTheVersion) {
  std::string page = get("/").body();
  EXPECT_NE(page.find(R"(src="f.js?v=3.50.27")"), std::string::npos);
  EXPECT_NE(page.find(R"(src="logo.png?v=3.50.27")"), std::string::npos);

  std::string sw = get("/sw.js").body();
  size_t at = sw.find("const FILES = ");
  ASSERT_NE(at, std::string::npos);
  auto files = json::parse(sw.substr(at + 14, sw.find(";\n", at) - at - 14));
  ASSERT_TRUE(files && files->isArray()) << sw;
  std::vector<std::string> list;
  for (const auto& f : files->array()) list.push_back(f.str());
  auto has = [&](const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); };
  EXPECT_EQ(list.at(0), "./");
  EXPECT_EQ(list.at(1), "index.html");
  EXPECT_TRUE(has("f.js?v=3.50.27"));
  EXPECT_TRUE(has("icon-192.png") && has("icon-192.png?v=3.50.27"));
  EXPECT_TRUE(has("icon-512.png") && has("icon-512.png?v=3.50.27"));
  EXPECT_FALSE(has("index.html?v=3.50.27"));
  EXPECT_FALSE(has("logo_print.jpg") || has("logo_print.jpg?v=3.50.27"));
  EXPECT_FALSE(has("f.js")) << "only icons are listed bare";
  EXPECT_NE(sw.find("const V = \"3.50.27\";"), std::string::npos);
}

}  // namespace
}  // namespace tessary::field
