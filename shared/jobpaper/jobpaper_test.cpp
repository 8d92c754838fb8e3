/*
 * Checks unsignedDocs against a case file shared with another test, and readJobPhotos against
 * small files written to a temporary folder, along with the wording of the photo note.
 */
#include "shared/jobpaper/jobpaper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::jobpaper {
namespace {

using Names = std::vector<std::string>;

// The office board's test reads the same cases: both sides must name the same papers.
TEST(JobPaper, UnsignedDocsAreSignableEntriesWithoutASignedValue) {
  // If the file can't be opened, text stays empty, the parse fails and ASSERT_TRUE stops the test.
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/unsigneddocs.cases.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto file = json::parse(text.str());
  ASSERT_TRUE(file);
  const json::Value& cases = (*file)["cases"];
  // Without a fixed count, a missing "cases" list would run no checks and still pass. Adding a
  // case to the file means raising the 3.
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& c : cases.array()) {
    json::Value order = json::Value::newObject();
    order.set("docs", c["docs"]);
    Names want;
    for (const auto& n : c["want"].array()) want.push_back(n.str());
    EXPECT_EQ(unsignedDocs(order), want) << c["what"].str();
  }
}

TEST(JobPaper, PhotoListIsCountedAndAnUnreadableOneIsEmpty) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  auto put = [&](const std::string& id, std::string_view text) {
    tessary::testing::writeFile(tmp.path() / "rovarin/jobphotos" / id / "photos.json", text);
  };
  // 1.50 has to come back with its zero, which shows the list is copied and not written anew. The
  // second file has an object where the list belongs, the third is cut off, and o25-4 below has no
  // file at all.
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
