// The quick listing against the store's own revisions of the same folder, on the plain disk and
// on a mount.

#include "shared/store/listing.h"

#include <gtest/gtest.h>

#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "shared/store/store_conformance.h"
#include "tests/support/tempdir.h"

namespace tessary::store::testing {

// Only the targets are used here; the suite itself runs in store_test.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoreConformance);

namespace {

class RevListTest : public ::testing::TestWithParam<ConformanceTarget> {
 protected:
  void TearDown() override { resetRoutingForTest(); }
  tessary::testing::TempDir tmp_;
};

TEST_P(RevListTest, SameAsRevsInIdOrder) {
  ASSERT_FALSE(tmp_.path().empty());
  const std::string dataDir = GetParam().makeDataDir(tmp_.path().string());
  const std::string folder = FolderOf(dataDir, Orders);
  // File-name order is not id order ("a-b.json" < "a.json"); long ids alike in their first 16
  // bytes, one a prefix of another, and bytes above 0x7f still sort as strings do.
  for (const char* id : {"a-b", "a", "b_1", "a0", "o25-100000000000-2", "o25-100000000000-10",
                         "o25-100000000000", "o25-100000000000\xc3\xa9", "Z"})
    ASSERT_TRUE(Write(dataDir, Orders, id, std::string("{\"id\":\"") + id + "\"}"));
  ASSERT_TRUE(WriteAtomic(folder + "/notes.txt", "not a record", "test"));
  ASSERT_TRUE(WriteAtomic(folder + "/.json", "{}", "test"));
  ASSERT_TRUE(Save(folder + "/d.json/inner.json", "{}", "test"));

  std::vector<std::pair<std::string, std::string>> got, want;
  for (const auto& r : RevList(dataDir, Orders)) got.emplace_back(r.id, std::string(r.revText()));
  for (const auto& [id, rev] : Revs(dataDir, Orders)) want.emplace_back(id, rev);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), 11u);

  EXPECT_TRUE(RevList(dataDir, Systems).empty()) << "a missing folder lists nothing";
}

INSTANTIATE_TEST_SUITE_P(Targets, RevListTest, ::testing::Values(diskTarget(), dirFSTarget()), targetName);

}  // namespace
}  // namespace tessary::store::testing
