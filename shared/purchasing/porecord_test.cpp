/*
 * Tests the text rules, matching and vendors decoding on values in memory, and listing, revisions
 * and numbering on real files. The file tests share a fixture that gives each one a fresh data
 * folder. Some records are written straight to disk rather than through the store, so the layout,
 * such as zuriredu/pos/PO-1005.json, is part of what is tested.
 */
#include "shared/purchasing/porecord.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::purchasing {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::writeFile;

class PORecord : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path().string();
    // An empty dir would make vendorsFileOf point at /zuriredu in the root, so setup stops first.
    ASSERT_FALSE(dir.empty());
    fs::create_directories(tmp.path() / "zuriredu");
  }
  tessary::testing::TempDir tmp;
  std::string dir;
};

TEST(POTables, IdsDaysAndTexts) {
  for (const char* ok : {"PO-26-1001", "PO-1001", "PO-1", "PO-26-1234567"}) EXPECT_TRUE(poID(ok)) << ok;
  // PO-2026-1 has no dash after two digits, so 2026-1 as a whole must be digits and fails;
  // PO-26-12345678 is one digit over the limit of seven.
  for (const char* bad : {"PO-2026-1", "po-26-1001", "PO-", "PO-26-", "PO-26-12345678", "PO-2a-1", "Q-26-1001"})
    EXPECT_FALSE(poID(bad)) << bad;
  EXPECT_TRUE(poDate("2026-03-05"));
  EXPECT_FALSE(poDate("2026-3-05"));
  EXPECT_EQ(pQtyTxt(2.50), "2.5");
  EXPECT_EQ(pQtyTxt(3), "3");
  EXPECT_EQ(pQtyTxt(0.25), "0.25");
  struct {
    const char *cut, *blank, *keyNo, *code;
    double perBox;
    const char *unit, *want;
  } cases[] = {
      {"blank", "SC1", "", "", 50, "box", "Key blanks - SC1 - box of 50"},
      {"blank", "SC1", "", "", 0, "box", "Key blanks - SC1 - by the box"},
      {"blank", "KW1", "", "", 0, "each", "Key blanks - KW1"},
      {"cut", "", "", "R-12", 0, "each", "Cut key - code / reg # R-12"},
      {"cut", "SC1", "AA1", "R-12", 0, "each", "Cut key - SC1 - key # AA1 - code / reg # R-12"},
  };
  for (const auto& c : cases) EXPECT_EQ(poKeyText(c.cut, c.blank, c.keyNo, c.code, c.perBox, c.unit), c.want);
}

TEST(POTables, MatchingThePriceList) {
  // p1 and p2 have the same name once trimmed and with case ignored, so the first in the list
  // wins.
  std::vector<POPart> parts{{"p1", "Strike", "ST-1", "H1"}, {"p2", " strike ", "", ""}, {"p3", "Hinge", " hg-2 ", ""}};
  EXPECT_EQ(poMatch(parts, "STRIKE", ""), "p1");
  EXPECT_EQ(poMatch(parts, "Strike", "HG-2"), "p3");  // the part number decides
  EXPECT_EQ(poMatch(parts, "Hinge", "nope"), "p3");   // else the name
  EXPECT_EQ(poMatch(parts, "Door", ""), "");
  std::vector<POKey> keys{{"", "SC1"}, {"k2", "sc1"}};
  EXPECT_EQ(poKeyMatch(keys, " SC1 "), "k2");
}

TEST_F(PORecord, ListingOrderAndRevision) {
  EXPECT_EQ(posRev(dir), "0-0-0|0");
  // notapo is stored like the rest but must be left out, and PO-1005, with no year, sorts last.
  for (const char* id : {"PO-25-1400", "PO-26-1000", "PO-1005", "notapo"})
    writeFile(tmp.path() / "zuriredu/pos" / (std::string(id) + ".json"), std::string(R"({"id":")") + id + "\"}");
  std::vector<std::string> ids;
  for (const auto& raw : listPOs(dir)) ids.push_back(json::parse(raw)->memberText("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"PO-26-1000", "PO-25-1400", "PO-1005"}));

  std::string r1 = posRev(dir);
  EXPECT_TRUE(r1.ends_with("|0")) << r1;
  EXPECT_FALSE(r1.starts_with("0-0-0")) << r1;
  writeFile(tmp.path() / "zuriredu/vendors.json", "{}");
  std::string r2 = posRev(dir);
  EXPECT_NE(r2, r1);
  // The vendors file holds {}, two bytes, so its half of the revision begins with the size 2 and
  // the dot before the time.
  EXPECT_EQ(r2.substr(r2.find('|') + 1, 2), "2.");
  ASSERT_TRUE(store::Write(dir, store::POs, "PO-26-1001", "{}"));
  EXPECT_NE(posRev(dir), r2);
}

// Two processes taking numbers at once get distinct ones, each with its record reserved.
TEST_F(PORecord, NumbersFromTwoProcessesAreDistinct) {
  // poMu works within one process only, so here the numbers stay distinct through docno and the
  // store.
  constexpr int kProcs = 2, kEach = 8;
  EXPECT_TRUE(tessary::testing::inProcesses(kProcs, [&](int) {
    for (int j = 0; j < kEach; ++j)
      if (!poNewID(dir)) return false;
    return true;
  }));
  std::set<std::string> ids;
  for (const auto& e : fs::directory_iterator(tmp.path() / "zuriredu/pos")) {
    ids.insert(e.path().stem().string());
    EXPECT_EQ(readFile(e.path()), "{}");
  }
  // 2 processes times 8 numbers must leave 16 files; a number handed out twice would leave fewer.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kProcs * kEach));
}

TEST(Vendors, MemberTypes) {
  // extra is a number and still passes, since the decoder ignores members it doesn't know.
  EXPECT_TRUE(decodeVendors(*json::parse(R"({"vendors":[{"id":"v1","name":"A","terms":"net30","payUrl":"x"}],"part":{"p1":"v1"},"updated":"t","extra":5})")));
  for (const char* bad : {R"({"part":{"p1":5}})", R"({"vendors":{}})", R"({"vendors":[{"name":3}]})",
                          R"({"key":[]})", R"({"by":1})", "[]"})
    EXPECT_FALSE(decodeVendors(*json::parse(bad))) << bad;
}

}  // namespace
}  // namespace tessary::purchasing
