/*
 * Tests the type list, its file and the change of type on a saved quote, against real files in a
 * test data folder. The tests write a file with put, call the functions, then compare both the
 * returned values and the bytes left on disk. Comparing bytes is what shows that a call wrote
 * nothing.
 */
#include "shared/quotes/qtypes.h"

#include "shared/quotes/testsupport.h"
#include "shared/records/recordfile.h"
#include "shared/store/disk.h"

namespace tessary::quotes {
namespace {

using testing::DataDirTest;

class QuoteTypes : public DataDirTest {
 protected:
  // Ends each type with a bar, so that one comparison checks order, spelling and count together.
  std::string list() {
    std::string out;
    for (const auto& t : quoteTypes(dir_)) out += t + "|";
    return out;
  }
};

TEST_F(QuoteTypes, ListCleanAndRemember) {
  EXPECT_EQ(list(), "Commercial|Residential|Government|Safe sales|Safe moves|");
  // Holds a repeat in other case with a leading blank, an empty text, a built-in type in capitals
  // and a number; just "Access control" and "Locksmith" should come through, sorted.
  put("zuriredu/quotetypes.json",
      R"({"types":["Locksmith"," locksmith","","Access control","SAFE MOVES",7]})");
  EXPECT_EQ(list(), "Commercial|Residential|Government|Safe sales|Safe moves|Access control|Locksmith|");

  // Covers a match to a built-in type, a match to a remembered one, blank text, closed-up blanks
  // and the cut: the run of 45 digits keeps its first 40.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  safe   SALES ", "Safe sales"},
      {"locksmith", "Locksmith"},
      {"\t", ""},
      {"Vault  doors", "Vault doors"},
      {"123456789012345678901234567890123456789012345", "1234567890123456789012345678901234567890"},
      {"Access control and a few more words here x", "Access control and a few more words here"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteTypeClean(dir_, c.in), c.want) << c.in;

  std::string before = slurp("zuriredu/quotetypes.json");
  quoteTypeRemember(dir_, "Locksmith");
  quoteTypeRemember(dir_, "");
  EXPECT_EQ(slurp("zuriredu/quotetypes.json"), before) << "listed and empty types are not added";
  quoteTypeRemember(dir_, "Vault doors");
  json::Value file = parsed(slurp("zuriredu/quotetypes.json"));
  // The odd entries survive and the new type goes at the end, because sorting and cleaning happen
  // on reading, not in the file.
  EXPECT_EQ(json::encode(file["types"]),
            R"(["Locksmith"," locksmith","","Access control","SAFE MOVES",7,"Vault doors"])");
  // The length of a UTC moment with milliseconds, such as 2025-01-01T00:00:00.000Z.
  EXPECT_EQ(file["updated"].str().size(), 24u);
  EXPECT_EQ(slurp("zuriredu/quotetypes.json"), records::qEncode(file));
}

TEST_F(QuoteTypes, RememberedAtMost200AndNeverOverAnUnreadableFile) {
  json::Array full;
  // T0 to T199 fill the list exactly to its limit, so the next type must be turned away.
  for (int i = 0; i < 200; ++i) full.push_back(json::Value("T" + std::to_string(i)));
  json::Value doc = json::Value::newObject();
  doc.set("types", full);
  put("zuriredu/quotetypes.json", json::encode(doc));
  quoteTypeRemember(dir_, "One more");
  EXPECT_EQ(parsed(slurp("zuriredu/quotetypes.json"))["types"].size(), 200u);

  // Text cut off in the middle of a string stands for a damaged file, which must stay byte for
  // byte as it was.
  put("zuriredu/quotetypes.json", R"({"types":["Locksm)");
  quoteTypeRemember(dir_, "One more");
  EXPECT_EQ(slurp("zuriredu/quotetypes.json"), R"({"types":["Locksm)");
}

TEST_F(QuoteTypes, SettingTheTypeOfASavedQuote) {
  put("zuriredu/quotes/Q-25-1000.json",
      R"({"id":"Q-25-1000","status":"sent","qtype":"Safe sales","updated":"2025-01-01T00:00:00.000Z","history":[{"note":"made"}]})");
  std::string before = slurp("zuriredu/quotes/Q-25-1000.json");
  // Differs from the stored type in blanks and case only, so it cleans to the same "Safe sales".
  auto same = setQuoteType(dir_, "Q-25-1000", " SAFE sales ", "Ann (dispatch)");
  ASSERT_TRUE(same);
  EXPECT_EQ((*same)["qtype"].str(), "Safe sales");
  EXPECT_EQ(slurp("zuriredu/quotes/Q-25-1000.json"), before) << "an unchanged type writes nothing";

  auto set = setQuoteType(dir_, "Q-25-1000", "Vault doors", "Ann (dispatch)");
  ASSERT_TRUE(set);
  // The returned record must be what was written, not an earlier state of it.
  EXPECT_EQ(slurp("zuriredu/quotes/Q-25-1000.json"), records::qEncode(*set));
  EXPECT_EQ((*set)["history"].size(), 2u);
  const json::Value& e = (*set)["history"].at(1);
  EXPECT_EQ(e["note"].str(), "Quote type: Vault doors");
  EXPECT_EQ(e["status"].str(), "sent");
  EXPECT_EQ(e["by"].str(), "Ann (dispatch)");
  EXPECT_EQ((*set)["updatedBy"].str(), "Ann (dispatch)");
  // Moments of one fixed form compare as text in time order.
  EXPECT_GT((*set)["updated"].str(), "2025-01-01T00:00:00.000Z");
  EXPECT_NE(list().find("Vault doors"), std::string::npos) << "remembered";

  // Blank text takes the type off: the member is gone, not set to "", and history gains its third
  // entry.
  auto off = setQuoteType(dir_, "Q-25-1000", "  ", "Bea");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->find("qtype"), nullptr);
  EXPECT_EQ((*off)["history"].at(2)["note"].str(), "Quote type taken off");

  // A malformed number and a well-formed one that isn't on file give different sentences but the
  // same kind of error.
  EXPECT_EQ(setQuoteType(dir_, "Q-x", "A", "B").error().message(), "bad quote number");
  EXPECT_EQ(setQuoteType(dir_, "Q-25-1001", "A", "B").error().message(), "Quote Q-25-1001 was not found.");
  EXPECT_TRUE(setQuoteType(dir_, "Q-x", "A", "B").error().is(ErrRefused));
  EXPECT_TRUE(setQuoteType(dir_, "Q-25-1001", "A", "B").error().is(ErrRefused));

  // A full disk is the computer's failure, not a refusal of what was sent.
  store::setDiskSpaceForTest(0);
  auto full = setQuoteType(dir_, "Q-25-1000", "Doors", "Bea");
  // Put back before the asserts, because a failed ASSERT leaves the test at once and the setting
  // would carry over into later tests.
  store::setDiskSpaceForTest(-1);
  ASSERT_FALSE(full);
  EXPECT_FALSE(full.error().is(ErrRefused)) << full.error().message();
}

}  // namespace
}  // namespace tessary::quotes
