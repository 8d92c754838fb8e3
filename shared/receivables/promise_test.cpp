// Promises to pay on a real data folder: setting, moving, changing the note and taking off, the
// refusals, the cuts, and a second writer between our read and our write.

#include "shared/receivables/promise.h"

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::receivables {
namespace {

// Each test gets its own folder holding one unpaid order, W10 with invoice number 1042, and a
// clock fixed at one instant so the saved times can be compared exactly. clock_ is declared before
// fixed_ because fixed_ is built from it.
class Promise : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    ASSERT_TRUE(store::Write(dir_, store::Orders, "W10", R"({"no":"1","invoice":{"no":1042,"total":10}})"));
  }
  // The hook is global and the tests' lambdas capture their locals by reference, so it must be
  // cleared before the next test saves.
  void TearDown() override { testing::beforePromiseWrite = nullptr; }
  json::Value stored() {
    auto v = store::GetMap(dir_, store::Promises, "W10");
    EXPECT_TRUE(v.has_value());
    return v ? *v : json::Value();
  }
  // Flattens the history to "by: note" lines in stored order, so one comparison covers who, what
  // and the sequence.
  std::vector<std::string> history() {
    std::vector<std::string> out;
    json::Value rec = stored();
    for (const auto& h : rec["history"].array()) out.push_back(h["by"].str() + ": " + h["note"].str());
    return out;
  }
  // "<saved>" stands for success, so a save that should have been refused shows up as a plain
  // mismatch instead of reading an error that isn't there.
  static std::string refusal(const Result<json::Value>& r) { return r ? "<saved>" : r.error().message(); }

  FakeClock clock_{timefmt::parseRfc3339("2026-03-05T18:00:00Z").value()};
  ScopedClock fixed_{clock_};
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(Promise, SetMoveChangeAndTakeOff) {
  // Taking off a promise that was never made succeeds with null and must not create a record.
  auto none = savePromise(dir_, "W10", "", "x", "Ann");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isNull());
  EXPECT_FALSE(store::Has(dir_, store::Promises, "W10"));

  // The spaces around the date are trimmed before it is checked and stored.
  ASSERT_TRUE(savePromise(dir_, "W10", " 2026-03-13 ", "", "Ann"));
  ASSERT_TRUE(savePromise(dir_, "W10", "2026-03-20", "Fridays", "Bob"));
  ASSERT_TRUE(savePromise(dir_, "W10", "2026-03-20", "Fridays only", "Bob"));
  json::Value r = stored();
  EXPECT_EQ(r["date"].str(), "2026-03-20");
  EXPECT_EQ(r["note"].str(), "Fridays only");
  // numberText shows that the invoice number is carried over from the order as a number, not
  // turned into a string.
  EXPECT_EQ(r["invoiceNo"].numberText(), "1042");
  EXPECT_EQ(r["at"].str(), "2026-03-05T18:00:00Z");
  ASSERT_TRUE(savePromise(dir_, "W10", "", "never mind", "Cy"));
  EXPECT_EQ(stored()["date"].str(), "");
  EXPECT_EQ(stored()["note"].str(), "never mind") << "the record keeps the note; the history line leaves it out";
  EXPECT_EQ(history(), (std::vector<std::string>{"Ann: Customer promised payment by 2026-03-13",
                                                 "Bob: Promise date moved from 2026-03-13 to 2026-03-20 - Fridays",
                                                 "Bob: Promise note changed - Fridays only",
                                                 "Cy: Promise date taken off (was 2026-03-20)"}));
  // The stored file keeps its members in their fixed order.
  auto raw = store::Get(dir_, store::Promises, "W10");
  ASSERT_TRUE(raw);
  EXPECT_LT(raw->find("\"id\""), raw->find("\"invoiceNo\""));
  EXPECT_LT(raw->find("\"by\""), raw->find("\"history\""));
}

TEST_F(Promise, RefusalsAndCuts) {
  // The first has the right shape but no such day exists; the other two are real days written in
  // the wrong form.
  for (std::string bad : {"2026-02-30", "03/05/2026", "2026-3-5"})
    EXPECT_EQ(refusal(savePromise(dir_, "W10", bad, "", "Ann")), "Pick the date the customer said to expect payment.")
        << bad;
  EXPECT_EQ(refusal(savePromise(dir_, "W/10", "2026-03-13", "", "Ann")), "bad id");
  // Only the failure is checked here, since the sentence for an unknown order comes from
  // paidOrder.
  EXPECT_NE(refusal(savePromise(dir_, "W99", "2026-03-13", "", "Ann")), "<saved>");

  // 250 letters are cut to 200, which also drops the newline and the z after them; the name goes
  // from 100 to 80.
  ASSERT_TRUE(savePromise(dir_, "W10", "2026-03-13", std::string(250, 'n') + "\nz", std::string(100, 'b')));
  EXPECT_EQ(stored()["note"].str(), std::string(200, 'n'));
  EXPECT_EQ(stored()["by"].str(), std::string(80, 'b'));

  ASSERT_TRUE(store::Write(dir_, store::Paid, "W10", R"({"id":"W10","date":"2026-03-05"})"));
  EXPECT_EQ(refusal(savePromise(dir_, "W10", "2026-03-14", "", "Ann")), "This invoice is already marked paid.");
  // The same paid invoice that refuses a new date lets the existing promise be taken off.
  EXPECT_EQ(refusal(savePromise(dir_, "W10", "", "", "Ann")), "<saved>");
  EXPECT_EQ(stored()["date"].str(), "");
}

TEST_F(Promise, UnreadableRecordIsNeverWrittenOver) {
  // Written straight to the store, since savePromise can't produce such a record. The text must be
  // the same after the refusal.
  ASSERT_TRUE(store::Write(dir_, store::Promises, "W10", "{not json"));
  EXPECT_EQ(refusal(savePromise(dir_, "W10", "2026-03-13", "", "Ann")),
            "The promise on file couldn't be read - nothing was changed.");
  EXPECT_EQ(*store::Get(dir_, store::Promises, "W10"), "{not json");
  EXPECT_FALSE(readPromise(dir_, "W10"));
}

TEST_F(Promise, SecondWriterBetweenReadAndWriteKeepsBothEntries) {
  int calls = 0;
  testing::beforePromiseWrite = [&] {
    // The hook runs again on the retry, so it acts on the first call only and lets the second
    // attempt through.
    if (calls++ != 0) return;
    // Another computer sets the promise after our read.
    ASSERT_TRUE(store::Write(dir_, store::Promises, "W10",
                             R"({"id":"W10","date":"2026-03-10","history":[{"at":"x","by":"Other","note":"Customer promised payment by 2026-03-10"}]})"));
  };
  ASSERT_TRUE(savePromise(dir_, "W10", "2026-03-13", "", "Ann"));
  // The first attempt saw no record; "moved from 2026-03-10" proves that the retry read the other
  // writer's record and built on it instead of using the old copy.
  EXPECT_EQ(history(), (std::vector<std::string>{"Other: Customer promised payment by 2026-03-10",
                                                 "Ann: Promise date moved from 2026-03-10 to 2026-03-13"}));

  // A writer that never stops changing it: busy after four tries, nothing of ours written.
  int n = 0;
  testing::beforePromiseWrite = [&] {
    ++n;
    // n makes each write differ from the last (2026-03-01, then 2026-03-02 and so on), so the
    // revision just read is out of date every time.
    ASSERT_TRUE(store::Write(dir_, store::Promises, "W10", R"({"id":"W10","date":"2026-03-0)" + std::to_string(n) + R"("})"));
  };
  auto busy = savePromise(dir_, "W10", "2026-03-27", "", "Ann");
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().is(ErrBusy));
  // One hook call for each attempt, so this number follows kTries in promise.cpp and changes with
  // it.
  EXPECT_EQ(n, 4);
}

}  // namespace
}  // namespace tessary::receivables
