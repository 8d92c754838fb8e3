// Pictures and documents on a real temporary data folder, for both programs' rules.

#include "shared/company/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/company/testsupport.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/web/recorder.h"

namespace tessary::company {
namespace {

namespace fs = std::filesystem;

const std::string kPng = testing::png(1, 1);
// The length is given because the bytes contain zeros: without it the string would end at the
// first one, after four bytes.
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xd9", 22);
const std::string kGif("GIF89a\x01\0\x01\0\0\0\0", 13);

// The mode is an argument of each call and both modes work on the same folder, so what one stores
// the other can see.
class Files : public ::testing::Test {
 protected:
  Files() {
    // This counter starts at 1 like the one in the company tests, so it is the "company-files-"
    // prefix that keeps the two fixtures' folders apart within one process.
    static int n = 0;
    dir_ = (fs::temp_directory_path() /
            ("company-files-" + std::to_string(::getpid()) + "-" + std::to_string(++n)))
               .string();
    fs::create_directories(dir_);
  }
  ~Files() override { fs::remove_all(dir_); }
  web::Recorder call(FileMode mode, bool doc, const std::string& method, const std::string& target,
                     std::string body = "") {
    auto r = web::Request::make(method, target, std::move(body));
    return web::serveInProcess(
        [&](web::ResponseWriter& w, web::Request& q) {
          doc ? handleDoc(mode, dir_, w, q) : handleImage(mode, dir_, w, q);
        },
        r);
  }
  // Takes the bare id and adds the ending itself, whereas hasDoc wants the whole name, such as
  // "keyshop1-dab12.pdf".
  bool hasImage(const std::string& id) { return store::HasBlob(dir_, store::SigImages, id + ".jpg"); }
  bool hasDoc(const std::string& name) { return store::HasBlob(dir_, store::Documents, name); }
  std::string dir_;
};

TEST(FileIds, PatternsAndNames) {
  // "abc12" has five characters, one too few, and "abc-123-front" fails because only the last dash
  // may separate.
  const std::pair<const char*, bool> images[] = {
      {"abc123-front", true},
      {"abcdef-back", true},
      {"ABC123-front", false},
      {"abc12-front", false},
      {"abc123-side", false},
      {"abc-123-front", false},
      {"", false},
  };
  for (auto [id, ok] : images) EXPECT_EQ(imageID(id), ok) << id;
  // "x9k" after the "-d" is one character short of four, and "acme0" one short of six. A capital D
  // doesn't make the separator.
  const std::pair<const char*, bool> docs[] = {
      {"acme01-dx9k2", true},  {"acme01-dx9k", false}, {"acme0-dx9k2", false},
      {"acme01-Dx9k2", false}, {"acme01x9k2", false},
  };
  for (auto [id, ok] : docs) EXPECT_EQ(docID(id), ok) << id;
  EXPECT_EQ(docType("PDF"), "application/pdf");
  EXPECT_EQ(docType("exe"), "");
  // The quote, the backslash, the two-byte é and the line break each turn into one "_".
  EXPECT_EQ(docFileName("a\"b\\c\xc3\xa9.pdf\n"), "a_b_c_.pdf_");
}

TEST_F(Files, PicturesInBothPrograms) {
  for (FileMode mode : {FileMode::KeyShop, FileMode::Dispatch}) {
    // The folder is shared, so each mode needs an id of its own.
    std::string id = mode == FileMode::KeyShop ? "keyshop1-front" : "dispatch1-front";
    auto put = call(mode, false, "PUT", "/api/image?id=" + id, kPng);
    ASSERT_EQ(put.status(), 200) << put.body();
    EXPECT_EQ(put.body(), R"({"ok":true})");
    auto got = call(mode, false, "GET", "/api/image?id=" + id);
    // The blob's name ends in .jpg, yet the answer says PNG, because the type is read from the
    // bytes.
    EXPECT_EQ(got.headers().get("Content-Type"), "image/png");
    EXPECT_EQ(got.body(), kPng);
    // Error texts end in a line break, while the {"ok":true} answer has none.
    EXPECT_EQ(call(mode, false, "PUT", "/api/image?id=gif123-back", kGif).body(),
              "only JPEG or PNG images\n");
    EXPECT_FALSE(hasImage("gif123-back"));
    EXPECT_EQ(call(mode, false, "PUT", "/api/image?id=abc123-side", kPng).body(), "bad id\n");
    EXPECT_EQ(call(mode, false, "PUT", "/api/image?id=empty1-back", "").body(), "invalid image\n");
    EXPECT_EQ(call(mode, false, "GET", "/api/image?id=nosuch-back").status(), 404);
    // A picture one byte over the cap is refused whole.
    std::string big = kJpeg + std::string(kImageMax + 1 - kJpeg.size(), 'x');
    // The upload is 26,214,401 bytes long and starts as a proper JPEG, so its size is the only
    // reason to refuse it.
    EXPECT_GE(call(mode, false, "PUT", "/api/image?id=bigpic-back", big).status(), 400);
    EXPECT_FALSE(hasImage("bigpic-back"));
  }
  // The key shop replaces and removes; the dispatch program only adds.
  EXPECT_EQ(call(FileMode::KeyShop, false, "PUT", "/api/image?id=keyshop1-front", kJpeg).status(), 200);
  // The JPEG has taken the PNG's place under the same id.
  EXPECT_EQ(call(FileMode::KeyShop, false, "GET", "/api/image?id=keyshop1-front").body(), kJpeg);
  EXPECT_EQ(call(FileMode::KeyShop, false, "DELETE", "/api/image?id=keyshop1-front").status(), 200);
  EXPECT_FALSE(hasImage("keyshop1-front"));
  // The picture is already gone, and removing it again still succeeds.
  EXPECT_EQ(call(FileMode::KeyShop, false, "DELETE", "/api/image?id=keyshop1-front").status(), 200);
  EXPECT_EQ(call(FileMode::KeyShop, false, "POST", "/api/image?id=keyshop1-front").status(), 405);
  auto again = call(FileMode::Dispatch, false, "PUT", "/api/image?id=dispatch1-front", kJpeg);
  // The picture sent is a good JPEG, so the 409 can only come from the one already stored.
  EXPECT_EQ(again.status(), 409);
  EXPECT_EQ(again.body(), "that picture already exists\n");
  auto del = call(FileMode::Dispatch, false, "DELETE", "/api/image?id=dispatch1-front");
  EXPECT_EQ(del.status(), 403);
  EXPECT_EQ(del.body(), "not allowed in Tessary Zuriredu\n");
  // Neither the second PUT nor the DELETE touched the stored picture.
  EXPECT_TRUE(hasImage("dispatch1-front"));
}

TEST_F(Files, DocumentsInBothPrograms) {
  for (FileMode mode : {FileMode::KeyShop, FileMode::Dispatch}) {
    std::string id = mode == FileMode::KeyShop ? "keyshop1-dab12" : "dispatch1-dab12";
    // Stored with the ending PDF and read back below with pdf: both lead to the same lower-case
    // blob name.
    ASSERT_EQ(call(mode, true, "PUT", "/api/doc?id=" + id + "&ext=PDF", "%PDF-1.4 x").status(), 200);
    EXPECT_TRUE(hasDoc(id + ".pdf"));
    // %22 is a quote, which would end the quoted file name in the header early, so it comes back
    // as "_".
    auto got = call(mode, true, "GET", "/api/doc?id=" + id + "&ext=pdf&name=a%22b.pdf");
    EXPECT_EQ(got.body(), "%PDF-1.4 x");
    EXPECT_EQ(got.headers().get("Content-Type"), "application/pdf");
    EXPECT_EQ(got.headers().get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(got.headers().get("Content-Disposition"), "inline; filename=\"a_b.pdf\"");
    // Only "1" asks for a download; "true" doesn't. With no name in the request, the blob's own
    // name is offered.
    const std::pair<const char*, const char*> disp[] = {
        {"1", "attachment"}, {"true", "inline"}, {"0", "inline"}};
    for (auto [v, want] : disp) {
      auto a = call(mode, true, "GET", "/api/doc?id=" + id + "&ext=pdf&download=" + v);
      EXPECT_EQ(a.headers().get("Content-Disposition"), std::string(want) + "; filename=\"" + id + ".pdf\"")
          << v;
    }
    EXPECT_EQ(call(mode, true, "PUT", "/api/doc?id=" + id + "&ext=exe", "x").body(), "bad id or file type\n");
    EXPECT_EQ(call(mode, true, "PUT", "/api/doc?id=empty1-dab12&ext=txt", "").body(),
              "The file is empty or larger than 100 MB.\n");
    // An empty upload is found out only while it is being stored, and it must leave no blob
    // behind.
    EXPECT_FALSE(hasDoc("empty1-dab12.txt"));
  }
  EXPECT_EQ(call(FileMode::KeyShop, true, "PUT", "/api/doc?id=keyshop1-dab12&ext=pdf", "%PDF-2").status(),
            200);
  EXPECT_EQ(call(FileMode::KeyShop, true, "GET", "/api/doc?id=keyshop1-dab12&ext=pdf").body(), "%PDF-2");
  EXPECT_EQ(call(FileMode::KeyShop, true, "DELETE", "/api/doc?id=keyshop1-dab12&ext=pdf").status(), 200);
  EXPECT_FALSE(hasDoc("keyshop1-dab12.pdf"));
  // The document stored by the loop above is still there, which is what makes this a second PUT.
  EXPECT_EQ(call(FileMode::Dispatch, true, "PUT", "/api/doc?id=dispatch1-dab12&ext=pdf", "y").status(), 409);
  EXPECT_EQ(call(FileMode::Dispatch, true, "DELETE", "/api/doc?id=dispatch1-dab12&ext=pdf").status(), 403);
  // The method alone decides here; that the document exists makes no difference.
  EXPECT_EQ(call(FileMode::KeyShop, true, "PATCH", "/api/doc?id=dispatch1-dab12&ext=pdf").status(), 405);
}

// Removing what isn't there counts as removed; a removal that fails is an error, never {"ok":true}.
TEST_F(Files, AFailedRemovalIsReported) {
  struct Case {
    bool doc;
    const char* target;
    const char* blocker;  // a folder, with a file in it, where the file would be
  };
  // The blockers spell out where the store keeps its blobs, so they have to change along with its
  // folder layout.
  const Case cases[] = {
      {false, "/api/image?id=stuck1-front", "images/stuck1-front.jpg"},
      {true, "/api/doc?id=stuck1-dab12&ext=pdf", "documents/stuck1-dab12.pdf"},
  };
  for (const auto& c : cases) {
    fs::create_directories(fs::path(dir_) / c.blocker);
    // The file inside matters: an empty folder might simply be removed, and the call would then
    // succeed.
    std::ofstream(fs::path(dir_) / c.blocker / "inside") << "x";
    auto a = call(FileMode::KeyShop, c.doc, "DELETE", c.target);
    EXPECT_EQ(a.status(), 500) << c.target << ": " << a.body();
    EXPECT_NE(a.body(), R"({"ok":true})");
  }
}

TEST_F(Files, ADocumentOneByteOverTheLimitIsRefused) {
  // 104,857,601 bytes, one more than allowed. The text is moved into the request below, so the
  // test doesn't hold it twice.
  std::string big(kDocMax + 1, 'x');
  auto a = call(FileMode::KeyShop, true, "PUT", "/api/doc?id=bigdoc1-dab12&ext=txt", std::move(big));
  EXPECT_EQ(a.status(), 400);
  EXPECT_EQ(a.body(), "The file is empty or larger than 100 MB.\n");
  // The upload is streamed to the store, so this also checks that the part written before the
  // limit doesn't stay as a document.
  EXPECT_FALSE(hasDoc("bigdoc1-dab12.txt"));
}

}  // namespace
}  // namespace tessary::company
