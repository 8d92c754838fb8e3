// The record writers and the quote save on a data folder that lives in the shop database.

#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/quotes/qtypes.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/pg/db.h"
#include "shared/store/records.h"
#include "tests/support/pgtest.h"

namespace tessary::quotes {
namespace {

// The steps share one data folder and build on each other: the records left by the earlier ones
// decide the number claimed, the conflict and the count checked later, so their order matters.
TEST(QuotesOnTheDatabase, RecordWritersAndTheSave) {
  std::string dsn = tessary::testing::testPgDsn();
  ASSERT_FALSE(dsn.empty()) << "no test cluster: run through `ctest -L pg` or set TESSARY_TEST_PG";
  // Process id and time together keep separate runs from working in the same office.
  std::string office = "quotes_" + std::to_string(::getpid()) + "_" + std::to_string(::time(nullptr));
  auto db = store::pg::Open(dsn, office);
  ASSERT_TRUE(db) << db.error().message();
  std::string dir = "/tmp/quotes-pg-" + office;
  // Has to come before the first store call on this folder, so that its paths lead to the
  // database.
  store::Mount(dir, *db);
  ASSERT_TRUE(store::MkdirAll(dir + "/zuriredu"));

  // qPut: any revision, the folder made, the file form stored as it is.
  json::Value rec = json::parse(R"({"id":"Q-25-1000","note":"a<b","qty":1.50})").value();
  ASSERT_TRUE(records::qPut(dir, store::Quotes, "Q-25-1000", rec));
  EXPECT_EQ(store::Read(dir + "/zuriredu/quotes/Q-25-1000.json").value(), records::qEncode(rec));
  // Taken between two writes of the same content. The second qPut moves the revision all the same,
  // so the qPutIf that still carries this one must end in a conflict.
  std::string rev = store::RevOf(dir, store::Quotes, "Q-25-1000");
  ASSERT_TRUE(records::qPut(dir, store::Quotes, "Q-25-1000", rec));
  auto stale = records::qPutIf(dir, store::Quotes, "Q-25-1000", rec, rev);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().is(ErrConflict));
  // qWrite: an atomic write of a whole file; the folder must be there.
  ASSERT_TRUE(records::qWrite(dir + "/zuriredu/quotetypes.json", json::parse(R"({"types":["X"]})").value()));
  EXPECT_EQ(store::Read(dir + "/zuriredu/quotetypes.json").value(), "{\n  \"types\": [\n    \"X\"\n  ]\n}");
  EXPECT_FALSE(records::qWrite(dir + "/nowhere/x.json", rec));

  // The save: a new number, the base test, and the type route's unchanged type.
  int next = 1000;
  // Stands in for the number counter: it counts up from 1000 until a number is free. Q-25-1000 was
  // stored above, so the first quote saved gets 25-1001.
  ClaimNo claim = [&](const std::string&,
                      const std::function<bool(const std::string&)>& taken) -> Result<std::string> {
    std::string no;
    do no = "25-" + std::to_string(next++);
    while (taken(no));
    return no;
  };
  auto q = saveQuote(
      dir,
      json::parse(R"({"cust":{"name":"A"},"lines":[{"text":"a","qty":1,"price":200}],"tax":true})").value(),
      "Ann (dispatch)", "zuriredu", quoteSysTaxExempt(dir), claim);
  ASSERT_TRUE(q) << q.error().message;
  EXPECT_EQ((*q)["id"].str(), "Q-25-1001") << "an existing record's number is passed over";
  // One piece at 200 with a tax of 17 comes to 8.5 percent.
  EXPECT_EQ((*q)["tax"].numberText(), "17");
  EXPECT_EQ(store::Read(dir + "/zuriredu/quotes/Q-25-1001.json").value(), records::qEncode(*q));
  json::Value edit = json::parse(R"({"id":"Q-25-1001","cust":{"name":"B"}})").value();
  // The base is the "updated" value the editor started from. The first save matches it and changes
  // the quote; sending the same edit again is then refused, and the error carries the stored quote
  // with customer B.
  edit.set("base", (*q)["updated"]);
  ASSERT_TRUE(saveQuote(dir, edit, "Ann", "zuriredu", quoteSysTaxExempt(dir), claim));
  auto again = saveQuote(dir, edit, "Bea", "zuriredu", quoteSysTaxExempt(dir), claim);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().conflict);
  EXPECT_EQ(again.error().stored["cust"]["name"].str(), "B");

  // The quote has no type yet, so setting an empty one must not write: the revision stays the
  // same.
  std::string before = store::Rev(dir + "/zuriredu/quotes/Q-25-1001.json");
  ASSERT_TRUE(setQuoteType(dir, "Q-25-1001", "", "Ann"));
  EXPECT_EQ(store::Rev(dir + "/zuriredu/quotes/Q-25-1001.json"), before);
  ASSERT_TRUE(setQuoteType(dir, "Q-25-1001", "Locksmith", "Ann"));
  auto types = quoteTypes(dir);
  // Compares only the last two entries, so types listed before them don't matter. X comes from the
  // types file written above, Locksmith from the call just made.
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
            (std::vector<std::string>{"Locksmith", "X"}));
  // Q-25-1000 and Q-25-1001; the edits and the type change added no record.
  EXPECT_EQ(listQuotes(dir).size(), 2u);
  EXPECT_TRUE(store::fsRemoveAll(dir + "/zuriredu"));
}

}  // namespace
}  // namespace tessary::quotes
