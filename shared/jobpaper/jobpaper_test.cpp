#include "shared/jobpaper/jobpaper.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::jobpaper {
namespace {

using Names = std::vector<std::string>;

TEST(JobPaper, UnsignedDocsAreSignableEntriesWithoutASignedValue) {
  struct Case {
    const char* docs;
    Names names;
  } const cases[] = {
      {R"([{"name":"PO form","sign":true},{"name":"Scope","sign":true,"signed":{"at":"x"}},
          {"name":"Info","sign":false},{"sign":true,"name":""},{"name":"Nulled","sign":true,"signed":null},
          "text",{"name":"Truthy","sign":"true"}])",
       {"PO form", "the PO paperwork", "Nulled"}},
      {R"({"name":"not a list","sign":true})", {}},
      {"null", {}},
  };
  for (const auto& c : cases) {
    json::Value order = json::Value::newObject();
    order.set("docs", json::parse(c.docs).value());
    EXPECT_EQ(unsignedDocs(order), c.names) << c.docs;
  }
}

TEST(JobPaper, PhotoListIsCountedAndAnUnreadableOneIsEmpty) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  auto put = [&](const std::string& id, std::string_view text) {
    tessary::testing::writeFile(tmp.path() / "rovarin/jobphotos" / id / "photos.json", text);
  };
  put("o25-1", R"({"photos":[{"id":"a1b2c3","w":1.50},{"id":"d4e5f6"},{"id":"g7h8i9"}]})");
  put("o25-2", R"({"photos":{"id":"x"}})");
  put("o25-3", R"({"photos":[)");
  struct Case {
    const char* id;
    std::size_t count;
    std::string photos;
  } const cases[] = {
      {"o25-1", 3, R"([{"id":"a1b2c3","w":1.50},{"id":"d4e5f6"},{"id":"g7h8i9"}])"},
      {"o25-2", 0, "[]"},
      {"o25-3", 0, "[]"},
      {"o25-4", 0, "[]"},
  };
  for (const auto& c : cases) {
    JobPhotos got = readJobPhotos(dir, c.id);
    EXPECT_EQ(got.order, c.id);
    EXPECT_EQ(got.count, c.count) << c.id;
    EXPECT_EQ(got.photos, c.photos) << c.id;
  }
  EXPECT_EQ(photoCountNote(0), "");
  EXPECT_EQ(photoCountNote(1), " (1 job photo)");
  EXPECT_EQ(photoCountNote(3), " (3 job photos)");
}

}  // namespace
}  // namespace tessary::jobpaper
