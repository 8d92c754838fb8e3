// The quick listing against the store's own revisions of the same folder, on the plain disk and
// on a mount.

#include "shared/store/listing.h"

#include <filesystem>

#include <map>

#include <gtest/gtest.h>

#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/store/store_conformance.h"
#include "shared/store/watch.h"
#include "tests/support/forked.h"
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
  auto list = RevList(dataDir, Orders);
  for (const auto& r : *list) got.emplace_back(r.id, std::string(r.revText()));
  for (const auto& [id, rev] : Revs(dataDir, Orders)) want.emplace_back(id, rev);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), 11u);

  EXPECT_TRUE(RevList(dataDir, Systems)->empty()) << "a missing folder lists nothing";
}

// Ids compare as their file names do, which is not as the ids do.
TEST(FileNameBeforeTest, OrdersAsFileNames) {
  const char* ids[] = {"a", "a-b", "a.b", "a.json", "a.jsonx", "a.j", "a0", "ab", "b", "", "a\xc3\xa9", "a/"};
  for (const char* x : ids) {
    for (const char* y : ids) {
      bool want = std::string(x) + ".json" < std::string(y) + ".json";
      EXPECT_EQ(FileNameBefore(x, y), want) << '"' << x << "\" vs \"" << y << '"';
    }
  }
}

// What the feeds get against a fresh look at the folder, after any change.
class KeptListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dataDir_ = tmp_.path().string();
    ASSERT_TRUE(Write(dataDir_, Orders, "a", R"({"id":"a"})"));
    if (!folderGeneration(FolderOf(dataDir_, Orders))) GTEST_SKIP() << "the temporary folder is not watched";
  }
  void TearDown() override { resetRoutingForTest(); }

  // The kept revision listing agrees with the store's fresh one, and each record read alone with
  // what List gives.
  void expectCurrent() {
    std::vector<std::pair<std::string, std::string>> revs, want;
    auto list = RevList(dataDir_, Orders);
    for (const auto& r : *list) revs.emplace_back(r.id, std::string(r.revText()));
    for (const auto& [id, rev] : Revs(dataDir_, Orders)) want.emplace_back(id, rev);
    EXPECT_EQ(revs, want);
    auto fresh = List(dataDir_, Orders);
    ASSERT_TRUE(fresh);
    std::map<std::string, const Rec*> listed;
    for (const auto& r : *fresh) listed[r.ID] = &r;
    for (const auto& [id, rev] : want) {
      auto one = ListedRec(dataDir_, Orders, id);
      auto it = listed.find(id);
      ASSERT_EQ(one.has_value(), it != listed.end()) << id;
      if (!one) continue;
      EXPECT_EQ(one->Rev, it->second->Rev) << id;
      EXPECT_EQ(one->Data, it->second->Data) << id;
    }
  }

  tessary::testing::TempDir tmp_;
  std::string dataDir_;
};

// A change is patched into the kept listing where it is, while nobody holds it; a listing someone
// still holds never changes under them (the change goes into a copy).
TEST_F(KeptListingTest, AChangeIsPatchedInPlaceButNeverUnderAHolder) {
  ASSERT_TRUE(Write(dataDir_, Orders, "c", R"({"id":"c"})"));
  const void* revs = RevList(dataDir_, Orders).get();
  ASSERT_TRUE(Write(dataDir_, Orders, "b", R"({"id":"b"})"));
  EXPECT_EQ(RevList(dataDir_, Orders).get(), revs) << "patched in place";
  expectCurrent();

  auto heldRevs = RevList(dataDir_, Orders);
  const std::vector<IdRev> revsBefore = *heldRevs;
  ASSERT_TRUE(Write(dataDir_, Orders, "a", R"({"id":"a","n":3})"));
  ASSERT_TRUE(Delete(dataDir_, Orders, "c"));
  expectCurrent();
  ASSERT_EQ(heldRevs->size(), revsBefore.size()) << "the held revisions are as they were";
  for (size_t i = 0; i < revsBefore.size(); ++i) EXPECT_EQ((*heldRevs)[i].revText(), revsBefore[i].revText()) << i;

  // More changes than are remembered by name while a listing is held: the folder is looked at
  // whole, and the held listing stays as it was.
  for (int i = 0; i < 800; ++i) ASSERT_TRUE(Write(dataDir_, Orders, "e" + std::to_string(i % 2), "{}"));
  expectCurrent();
  ASSERT_EQ(heldRevs->size(), revsBefore.size());
}

TEST_F(KeptListingTest, AnUnchangedFolderIsListedOnceAndAChangeIsSeen) {
  EXPECT_EQ(RevList(dataDir_, Orders).get(), RevList(dataDir_, Orders).get())
      << "an unchanged folder gives the listing it has";
  ASSERT_TRUE(Write(dataDir_, Orders, "a", R"({"id":"a","n":2})"));
  expectCurrent();
  ASSERT_TRUE(Write(dataDir_, Orders, "b", R"({"id":"b"})"));
  expectCurrent();
  ASSERT_TRUE(Delete(dataDir_, Orders, "a"));
  expectCurrent();
  // Only what changed is read again: each kind of content the listing treats apart, made and
  // then mended, and names that are no records.
  const std::string folder = FolderOf(dataDir_, Orders);
  for (const char* text : {"{broken", "{\"name\":\"Caf\xe9\"}", "{\"id\":\"c\"}"}) {
    ASSERT_TRUE(WriteAtomic(folder + "/c.json", text, "t"));
    expectCurrent();
  }
  ASSERT_TRUE(WriteAtomic(folder + "/b.json", R"({"id":"B"})", "t"));  // the same size
  expectCurrent();
  std::filesystem::create_directory(folder + "/d.json");
  ASSERT_TRUE(WriteAtomic(folder + "/notes.txt", "not a record", "t"));
  expectCurrent();
  // More changes between two looks than are remembered by name: the whole folder is looked at.
  for (int i = 0; i < 800; ++i) ASSERT_TRUE(Write(dataDir_, Orders, "e" + std::to_string(i % 2), "{}"));
  ASSERT_TRUE(Write(dataDir_, Orders, "b", R"({"id":"b","last":true})"));
  expectCurrent();
}

TEST_F(KeptListingTest, ARecordLinkedFromElsewhereIsAlwaysLookedAt) {
  // Written through the link's target, the record changes without an event in its folder.
  const std::string target = (tmp_ / "elsewhere.json").string();
  ASSERT_TRUE(WriteAtomic(target, R"({"id":"l"})", "t"));
  std::filesystem::create_symlink(target, FolderOf(dataDir_, Orders) + "/l.json");
  expectCurrent();
  ASSERT_TRUE(WriteAtomic(target, R"({"id":"l","changed":true})", "t"));
  expectCurrent();
}

TEST_F(KeptListingTest, AWholeReadTellsTheStampsOfLinksAsOfWhenItBegan) {
  const std::string folder = FolderOf(dataDir_, Orders);
  ASSERT_TRUE(Write(dataDir_, Orders, "a", R"({"id":"a"})"));
  // A read that saw no link: the stamps hold, and a link made after it is still found.
  ASSERT_TRUE(fsReadDirFiles(folder, ".json"));
  EXPECT_TRUE(FolderStamps({folder}));
  const std::string target = (tmp_ / "elsewhere.json").string();
  ASSERT_TRUE(WriteAtomic(target, R"({"id":"l"})", "t"));
  std::filesystem::create_symlink(target, folder + "/l.json");
  EXPECT_FALSE(FolderStamps({folder}));
  // A read that saw one says nothing for the folder (at a number not looked at before).
  ASSERT_TRUE(Write(dataDir_, Orders, "b", R"({"id":"b"})"));
  ASSERT_TRUE(fsReadDirFiles(folder, ".json"));
  EXPECT_FALSE(FolderStamps({folder}));
}

TEST_F(KeptListingTest, WritesOfAnotherProcessAreNeverMissed) {
  // Rounds of a child writing while this process lists: once the child is done, what the feeds
  // get is what the folder holds.
  for (int round = 0; round < 20; ++round) {
    tessary::testing::Forked writer([&] {
      for (int i = 0; i < 30; ++i) {
        std::string id = "r" + std::to_string(i % 7);
        if (!Write(dataDir_, Orders, id, R"({"round":)" + std::to_string(round * 100 + i) + "}")) return 1;
        if (i % 5 == 4) (void)Delete(dataDir_, Orders, "r" + std::to_string(i % 3));
      }
      return 0;
    });
    ASSERT_TRUE(writer.started());
    while (!writer.ended()) (void)RevList(dataDir_, Orders);
    ASSERT_EQ(writer.wait(), 0);
    expectCurrent();
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RevListTest, ::testing::Values(diskTarget(), dirFSTarget()), targetName);

}  // namespace
}  // namespace tessary::store::testing
