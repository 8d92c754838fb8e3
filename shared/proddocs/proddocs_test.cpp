// The library's store: what an upload keeps or refuses, the same content kept once, renames,
// hides that keep everything, and the record's stored form.

#include "shared/proddocs/proddocs.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::proddocs {
namespace {

// Small content shared by the tests that need just one document; saving it twice in one folder
// gives the first record back.
const std::string kPdf = "%PDF-1.4\n% a cut sheet\n";

class ProdStore : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path().string(); }
  // On failure the test is marked and an empty record returned, so the caller goes on and its own
  // checks may fail as well.
  ProdDoc save(std::string_view name, std::string_view content, std::string_view note = "") {
    auto d = prodSave(dir_, name, note, "Ann", content);
    EXPECT_TRUE(d) << (d ? "" : d.error().message());
    return d ? *d : ProdDoc{};
  }
  // Every file of the library's folder, records and contents.
  size_t files() const {
    // A saved document counts as two files, its record and its content. A folder that can't be
    // listed counts as 0.
    auto list = store::ListBlobs(dir_, store::ProdDocs);
    return list ? list->size() : 0;
  }
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(ProdStore, RefusalsStoreNothing) {
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  const std::string csvRefusal =
      "That kind of file can't be added - PDF, pictures (JPG, PNG, HEIC), Word, Excel or text files only.";
  const Case cases[] = {
      {"prices.csv", "a,b\n", csvRefusal},
      {"noextension", kPdf, csvRefusal},
      {"page.txt", "<html><body>hi</body></html>", "That file can't be added."},
      {"empty.pdf", "", "The file is empty or larger than 40 MB."},
      {"big.pdf", std::string(kMaxSize + 1, 'x'), "The file is empty or larger than 40 MB."},
  };
  // The names and contents are picked so that each case reaches one particular refusal: the kind
  // is tested first, then the size, then the sniffed content. The HTML page therefore needs an
  // allowed extension and a fitting size.
  for (const auto& c : cases) {
    auto d = prodSave(dir_, c.name, "", "Ann", c.content);
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().message(), c.error) << c.name;
  }
  EXPECT_EQ(files(), 0u);
}

TEST_F(ProdStore, TakesTheLargestFileAndCleansTheName) {
  // Exactly kMaxSize bytes is still taken; the refusal test above uses one byte more. The slash
  // and the backslash become "-", and the control character becomes a blank that stays, as it
  // isn't at an end.
  ProdDoc d = save(std::string("a/b\\c\x01.PDF"), std::string(kMaxSize, 'x'));
  EXPECT_EQ(d.name, "a-b-c .PDF");
  EXPECT_EQ(d.ext, "pdf");
  EXPECT_EQ(d.size, kMaxSize);
  auto blob = store::StatBlob(dir_, store::ProdDocs, d.id + ".pdf");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->Size, kMaxSize);
}

TEST_F(ProdStore, SameContentIsKeptOnceAndComesBackOnTheList) {
  // The second upload has another name and note, but the hash covers the content alone, so the
  // first record comes back unchanged.
  ProdDoc first = save("Cut sheet.pdf", kPdf, "lever");
  ProdDoc again = save("Other name.pdf", kPdf, "another note");
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.name, "Cut sheet.pdf");
  EXPECT_EQ(again.note, "lever");
  EXPECT_EQ(files(), 2u) << "one record, one content";

  ASSERT_TRUE(prodSetHidden(dir_, first.id, true));
  EXPECT_TRUE(prodList(dir_, false).empty());
  ASSERT_EQ(prodList(dir_, true).size(), 1u);
  EXPECT_TRUE(prodRead(dir_, first.id)->hidden) << "a hidden document still reads";

  // The upload finds the hidden record by its hash, un-hides it and writes no new content, so the
  // count stays at two files.
  ProdDoc back = save("third.pdf", kPdf);
  EXPECT_EQ(back.id, first.id);
  EXPECT_FALSE(back.hidden);
  ASSERT_EQ(prodList(dir_, false).size(), 1u);
  EXPECT_EQ(files(), 2u);
}

TEST_F(ProdStore, RecordFormAndIds) {
  FakeClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{5} +
                  std::chrono::minutes{6} + std::chrono::seconds{7} + std::chrono::milliseconds{89});
  ScopedClock useClock(clock);
  // The fake source counts up from 0xa0, which gives the id's last 12 digits, a0a1a2a3a4a5; the
  // time before them comes from the fake clock.
  crypto::FakeRandom rnd(0xa0);
  crypto::ScopedRandomSource useRandom(rnd);
  ProdDoc d = save("Sheet.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data");
  EXPECT_EQ(d.id, "pd260304050607a0a1a2a3a4a5");
  auto stored = store::Get(dir_, store::ProdDocs, d.id);
  ASSERT_TRUE(stored);
  // Compared byte for byte, so key order and indentation count. The size is 8 signature bytes plus
  // "data", 12 in all; note and hidden are missing because they are empty and false.
  EXPECT_EQ(*stored, "{\n \"id\": \"pd260304050607a0a1a2a3a4a5\",\n \"name\": \"Sheet.png\",\n \"ext\": \"png\",\n"
                     " \"size\": 12,\n \"at\": \"2026-03-04T05:06:07.089Z\",\n \"by\": \"Ann\",\n"
                     " \"hash\": \"" + d.hash + "\"\n}");
  EXPECT_EQ(d.hash.size(), 64u);

  // In turn: 9 characters, one below the least; capital letters; a character that is neither
  // letter nor digit; 43 characters, one above the most. The valid ids below sit on the limits, 10
  // and 42.
  for (const std::string& id : std::vector<std::string>{"pd1234567", "PD12345678", "pd12345678-", "pd" + std::string(41, 'a')})
    EXPECT_FALSE(prodIDOK(id)) << id;
  for (const std::string& id : std::vector<std::string>{"pd12345678", "pd" + std::string(40, 'z')}) EXPECT_TRUE(prodIDOK(id)) << id;
}

TEST_F(ProdStore, ContentIsRemovedWhenTheRecordCannotBeWritten) {
  crypto::FakeRandom rnd(0);
  crypto::ScopedRandomSource useRandom(rnd);
  FakeClock clock;
  ScopedClock useClock(clock);
  // The id prodSave will make, known beforehand: the fake clock stands at the start of 1970,
  // giving 700101000000, and the random bytes run from 00 to 05. With a different id the folder
  // made below would block nothing.
  const std::string id = "pd700101000000000102030405";
  // A folder where the record's file goes: the record write fails.
  std::filesystem::create_directories(store::recPath(dir_, store::ProdDocs, id));
  auto d = prodSave(dir_, "a.pdf", "", "Ann", kPdf);
  ASSERT_FALSE(d);
  // The blob had been written before the record failed, so this shows that prodSave took it away
  // again.
  EXPECT_FALSE(store::HasBlob(dir_, store::ProdDocs, id + ".pdf"));
}

TEST_F(ProdStore, RenameRules) {
  const ProdDoc d = save("Sheet.pdf", kPdf, "old note");
  struct Case {
    std::string name, note, wantName, wantNote;
  } const cases[] = {
      {"Catalog 2024", "n1", "Catalog 2024.pdf", "n1"},
      {"Spec.PDF", "", "Spec.PDF", ""},
      {"  ", "kept name", "Spec.PDF", "kept name"},
      {"dir/v1.2", "x", "dir-v1.2.pdf", "x"},
  };
  // The cases build on each other: the blank name in the third keeps "Spec.PDF" from the second,
  // so their order matters. A note is replaced even by an empty one.
  for (const auto& c : cases) {
    auto u = prodUpdate(dir_, d.id, c.name, c.note);
    ASSERT_TRUE(u) << c.name;
    EXPECT_EQ(u->name, c.wantName) << c.name;
    EXPECT_EQ(u->note, c.wantNote) << c.name;
    EXPECT_EQ(prodRead(dir_, d.id)->name, c.wantName);
  }
  EXPECT_EQ(prodRead(dir_, d.id)->ext, "pdf");

  auto gone = prodUpdate(dir_, "pd999999999999", "x", "");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "That document isn't in the library any more.");
  // An id of the wrong form gets the same sentence as a document that is gone.
  EXPECT_EQ(prodSetHidden(dir_, "../etc", true).error().message(), "That document isn't in the library any more.");
}

TEST_F(ProdStore, MailName) {
  EXPECT_EQ(prodMailName({.name = "", .ext = "pdf"}), "Product information.pdf");
  EXPECT_EQ(prodMailName({.name = "\"", .ext = "png"}), "Product information.png");
  EXPECT_EQ(prodMailName({.name = "A \"B\"\r\n.pdf", .ext = "pdf"}), "A B.pdf");
}

// Another computer hides the document while this one renames it: both changes stay.
TEST_F(ProdStore, ARenameKeepsAHideWrittenMeanwhile) {
  // Static because the hook is a plain function pointer, and a lambda turned into one can't
  // capture the fixture.
  static std::string dir, id;
  const ProdDoc d = save("Sheet.pdf", kPdf);
  dir = dir_;
  id = d.id;
  // The hide lands after the rename has read its record, so the rename's first write meets a newer
  // revision. Its second round reads the hidden record and sets just name and note on it. The hook
  // is used up by then, so the hide's own write doesn't run it again.
  setBeforeChangeWrite([] { ASSERT_TRUE(prodSetHidden(dir, id, true)); });
  auto u = prodUpdate(dir_, d.id, "Renamed", "note");
  ASSERT_TRUE(u);
  auto now = prodRead(dir_, d.id);
  EXPECT_EQ(now->name, "Renamed.pdf");
  EXPECT_TRUE(now->hidden);
}

TEST_F(ProdStore, ListsNewestFirstAndSkipsBrokenRecords) {
  FakeClock clock;
  ScopedClock useClock(clock);
  ProdDoc a = save("a.txt", "first");
  // Without the step both records would carry the same time and the newest-first order would not
  // be tested.
  clock.advance(std::chrono::seconds(1));
  ProdDoc b = save("b.txt", "second");
  // Two records that must not be listed: this one has a kind the library doesn't take, the next an
  // id that differs from the one it is stored under.
  ASSERT_TRUE(store::Write(dir_, store::ProdDocs, "pd0000000000", R"({"id":"pd0000000000","ext":"csv"})"));
  ASSERT_TRUE(store::Write(dir_, store::ProdDocs, "pd0000000001", R"({"id":"pd0000000002","ext":"pdf"})"));
  auto list = prodList(dir_, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, b.id);
  EXPECT_EQ(list[1].id, a.id);

  auto rec = json::parse(R"({"prodDocs":[")" + b.id + R"(","pdgone00000000",5,"../x",")" + a.id + R"("]})");
  ASSERT_TRUE(rec);
  // Of the five entries the number and "../x" fall out by form. "pdgone00000000" has a valid form
  // and stays, and is dropped by prodOf because no record exists.
  EXPECT_EQ(prodIDs(*rec).size(), 3u);
  auto of = prodOf(dir_, *rec);
  ASSERT_EQ(of.size(), 2u);
  EXPECT_EQ(of[0].id, b.id);
  EXPECT_EQ(of[1].id, a.id);
  // A prodDocs member that isn't a list counts as an empty one, even when its text is a valid id.
  EXPECT_TRUE(prodIDs(*json::parse(R"({"prodDocs":"pd12345678"})")).empty());
}

}  // namespace
}  // namespace tessary::proddocs
