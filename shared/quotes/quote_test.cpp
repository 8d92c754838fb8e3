/*
 * Drives whole quote saves against a test data folder and checks three things: the returned record
 * or SaveError, the bytes on disk, and the numbers claimed. A test sends JSON text through the
 * fixture to saveQuote, then feeds the returned record back as the next edit, whose base must
 * equal the stored `updated` or the save ends in a conflict. Ids such as Q-25-1000 are written out
 * in the tests because the number counter starts at 1000. Threads, child processes, a full disk
 * and a frozen clock stand in for the hard cases, and the last tests check answer keys and expiry
 * without a folder.
 */
#include "shared/quotes/quote.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/quotes/testsupport.h"
#include "shared/records/recordfile.h"
#include "shared/store/disk.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "tests/support/forked.h"

namespace tessary::quotes {
namespace {

using testing::DataDirTest;
namespace fs = std::filesystem;

class QuoteSave : public DataDirTest {
 protected:
  // The tax look-up reads the same folder as the save, so a customer record put there by a test
  // decides the tax. The result comes back unchecked, for tests that expect a refusal.
  std::expected<json::Value, SaveError> save(std::string_view body, std::string_view by = "Ann (dispatch)",
                                             std::string_view from = "zuriredu") {
    return saveQuote(dir_, parsed(body), by, from, quoteSysTaxExempt(dir_), claim());
  }
  // For saves that must succeed. A failure is recorded but doesn't stop the test, which goes on
  // with a null record.
  json::Value saved(std::string_view body, std::string_view by = "Ann (dispatch)") {
    auto r = save(body, by);
    EXPECT_TRUE(r) << body << ": " << (r ? "" : r.error().message);
    return r ? *r : json::Value();
  }
  // A body that changes the quote rec from the copy the editor loaded.
  static std::string edit(const json::Value& rec, std::string_view rest) {
    // The stored `updated` goes out as `base`, so an older copy of the record makes a stale edit.
    // The text is joined without escaping: rest must be empty or begin with a comma and hold whole
    // JSON members.
    return R"({"id":")" + rec["id"].str() + R"(","base":")" + rec["updated"].str() +
           R"(","cust":{"name":"Ann"})" + std::string(rest) + "}";
  }
  // The names come in directory order, which is not sorted, so a test expecting several files
  // would have to sort them first.
  std::vector<std::string> quoteFiles() const {
    std::vector<std::string> out;
    // The folder may not exist before the first write, and directory_iterator would throw on a
    // missing one.
    if (fs::exists(root_ / "zuriredu/quotes"))
      for (const auto& e : fs::directory_iterator(root_ / "zuriredu/quotes"))
        if (e.path().extension() == ".json") out.push_back(e.path().filename().string());
    return out;
  }
  std::string png(std::size_t bytes) {
    std::string data = "\x89PNG\r\n\x1a\n";
    // The eight signature bytes are padded with 'x', so the data starts like a PNG without being a
    // real picture. A size under 8 would cut the signature itself.
    data.resize(bytes, 'x');
    return "data:image/png;base64," + codec::base64Encode(data);
  }
};

// A file system on which every step ends the process, as a kill at that moment would.
class EndsTheProcess : public store::FS {
 public:
  // _exit runs no destructors and no exit handlers, so no clean-up code can hide what a kill would
  // leave behind. Code 3 tells this end from the 0 of a save that ran through.
  Status MkdirAll(const std::string&) override { ::_exit(3); }
  Result<store::Opened> Open(const std::string&) override { ::_exit(3); }
  Result<std::vector<store::DirEntry>> ReadDir(const std::string&) override { ::_exit(3); }
  Result<std::string> ReadFile(const std::string&) override { ::_exit(3); }
  Status Remove(const std::string&) override { ::_exit(3); }
  Status RemoveAll(const std::string&) override { ::_exit(3); }
  Status Rename(const std::string&, const std::string&) override { ::_exit(3); }
  Result<store::FileInfo> Stat(const std::string&) override { ::_exit(3); }
  Status WriteFile(const std::string&, std::string_view, bool) override { ::_exit(3); }
};

// A new quote killed after its number is claimed (here at the look-up of the survey it comes
// from) leaves no empty quote file: the quote appears whole or not at all.
TEST_F(QuoteSave, KilledAfterItsNumberLeavesNoQuoteFile) {
  // The surveys folder alone gets this file system. The number is still claimed and the quotes
  // folder still read as usual, and the process ends at the first touch of a survey.
  store::Mount(dir_ + "/rovarin/surveys", std::make_shared<EndsTheProcess>());
  // The save runs in a child process, so that _exit ends the child and this process lives on to
  // look at the folder.
  int status = tessary::testing::inProcess([&] {
    (void)save(R"({"cust":{"name":"A"},"fromSurvey":"sv1"})");
    // Reached only if the save never touched the surveys folder; the status is then 0 and the test
    // fails instead of passing for nothing.
    return 0;
  });
  ASSERT_EQ(status, 3) << "ended at the survey look-up";
  EXPECT_EQ(quoteFiles(), std::vector<std::string>{});
  // The mount was made in this process, not in the child, so it would stay in place for later
  // tests.
  store::resetRoutingForTest();
}

// A new quote the computer couldn't save is its failure (500), never a refusal of what was sent.
TEST_F(QuoteSave, FullDiskIsNoRefusal) {
  // With no space left the body is still good, so whatever fails is the write.
  store::setDiskSpaceForTest(0);
  auto r = save(R"({"cust":{"name":"A"}})");
  // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and would
  // keep the disk full for the tests after it.
  store::setDiskSpaceForTest(-1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, 500) << r.error().message;
  EXPECT_EQ(quoteFiles(), std::vector<std::string>{});
  // The counterpart with the disk back to normal: an empty customer is the sender's mistake and
  // gives 400.
  auto refused = save(R"({"cust":{}})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 400);
}

// Each body breaks a rule and must give exactly its sentence. The order of the checks matters too:
// all of these come before a number is claimed.
TEST_F(QuoteSave, RefusalsWriteNothing) {
  // Lets the zero quantity case pass the customer check without a typed name, so that it gets as
  // far as the quantity.
  put("systems/sys-here.json", R"({"id":"sys-here"})");
  std::string many = R"({"cust":{"name":"A"},"lines":[)";
  // 151 lines are one more than the 150 allowed, and each is good by itself, so the count is what
  // refuses them.
  for (int i = 0; i < 151; ++i) many += std::string(i ? "," : "") + R"({"text":"x","qty":1,"price":1})";
  many += "]}";
  struct Case {
    const char* name;
    std::string body;
    const char* message;
  } cases[] = {
      {"bad id", R"({"id":"Q-1-2","cust":{"name":"A"}})", "bad quote number"},
      {"missing", R"({"id":"Q-25-4444","cust":{"name":"A"}})", "Quote Q-25-4444 was not found."},
      {"customer gone", R"({"systemId":" sys-gone ","cust":{"name":"A"}})",
       "That customer is no longer on file - pick the customer again."},
      {"no name", R"({"cust":{"name":"  ","phone":"555"}})",
       "Enter the customer's name (or pick a customer on file)."},
      {"too many lines", many, "Too many lines (150 at most)."},
      {"price without text counts dropped lines",
       R"({"cust":{"name":"A"},"lines":[{"text":"","price":0,"qty":5},{"text":"Rekey","qty":1,"price":1},{"text":" ","qty":1,"price":5}]})",
       "Line 3 has a price but no description."},
      {"zero quantity", R"({"systemId":"sys-here","lines":[{"text":"Rekey","qty":0,"price":1}]})",
       "Check the quantity on \"Rekey\"."},
      {"quantity over 10000", R"({"cust":{"name":"A"},"lines":[{"text":"Rekey","qty":10000.5,"price":1}]})",
       "Check the quantity on \"Rekey\"."},
      {"quantity as text", R"({"cust":{"name":"A"},"lines":[{"text":"Rekey","qty":"2","price":1}]})",
       "Check the quantity on \"Rekey\"."},
      {"negative price", R"({"cust":{"name":"A"},"lines":[{"text":"Rekey","qty":1,"price":-1}]})",
       "Check the price on \"Rekey\"."},
      {"price over the top", R"({"cust":{"name":"A"},"lines":[{"text":"Rekey","qty":1,"price":100000001}]})",
       "Check the price on \"Rekey\"."},
      {"sent without lines",
       R"({"cust":{"name":"A"},"status":"sent","lines":[{"text":"","price":0,"qty":1}]})",
       "Add at least one line to the quote first."},
  };
  for (const auto& c : cases) {
    auto r = save(c.body);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_FALSE(r.error().conflict) << c.name;
  }
  EXPECT_TRUE(quoteFiles().empty());
  // Compare the signature test, where the refusal comes after the claim and each failed save uses
  // up a number.
  EXPECT_EQ(next_, 1000) << "no number is taken before the lines are good";
}

TEST_F(QuoteSave, PricesTaxStatusDayDepositAndSales) {
  // A fixed moment makes `updated` and the default last day predictable.
  FakeClock clock(timefmt::parseRfc3339("2025-12-20T12:00:00Z").value());
  ScopedClock scoped(clock);
  put("systems/sys-exempt.json", R"({"taxExempt":true})");
  // The text "yes" is not the boolean true, so this customer still pays tax.
  put("systems/sys-taxed.json", R"({"taxExempt":"yes"})");
  // Without a usable validUntil a quote is good for 60 days, here 2026-02-18 when local time is
  // UTC. The day is taken in local time, as the save does.
  std::string day60 = timefmt::formatDay(clock.now() + std::chrono::hours(24 * 60), timefmt::Zone::local());
  struct Case {
    const char* name;
    std::string body;
    std::function<void(const json::Value&)> check;
  } cases[] = {
      {"quantities to two decimals",
       R"({"cust":{"name":"A"},"lines":[{"cat":"part","text":"a","qty":0.004,"price":500},{"cat":"bogus","text":"b","qty":0.005,"price":100},{"text":"c","qty":1.005,"price":12.5,"no":"  K-1 "}]})",
       [](const json::Value& q) {
         // 0.004 rounds to 0.00 and gives an amount of 0, yet it isn't refused like a quantity of
         // 0: the check looks at the quantity as sent, before rounding.
         EXPECT_EQ(q["lines"].at(0)["qty"].numberText(), "0");
         EXPECT_EQ(q["lines"].at(0)["amount"].numberText(), "0");
         EXPECT_EQ(q["lines"].at(0)["cat"].str(), "part");
         // 0.005 rounds up to 0.01, and 0.01 times 100 cents is 1 cent.
         EXPECT_EQ(q["lines"].at(1)["qty"].numberText(), "0.01");
         EXPECT_EQ(q["lines"].at(1)["amount"].numberText(), "1");
         // An unknown category doesn't refuse the line; it becomes labor.
         EXPECT_EQ(q["lines"].at(1)["cat"].str(), "labor");
         // 1.005 has no exact binary form and lies just under the half, so it becomes 1.00 and not
         // 1.01. The price 12.5 is exact, and its half cent goes up to 13.
         EXPECT_EQ(q["lines"].at(2)["qty"].numberText(), "1");
         EXPECT_EQ(q["lines"].at(2)["price"].numberText(), "13");
         EXPECT_EQ(q["lines"].at(2)["no"].str(), "K-1");
         // A member without text is left out of the record, not stored as "".
         EXPECT_EQ(q["lines"].at(0).find("no"), nullptr);
       }},
      {"amount from cents times hundredths, not binary floats",
       R"({"cust":{"name":"A"},"lines":[{"text":"a","qty":0.29,"price":50},{"text":"b","qty":1.15,"price":100}]})",
       [](const json::Value& q) {
         // 29 hundredths times 50 cents is 1450, so 14.5 cents, rounded up to 15. In doubles 0.29
         // * 50 falls just under 14.5 and would give 14.
         EXPECT_EQ(q["lines"].at(0)["amount"].numberText(), "15");
         EXPECT_EQ(q["lines"].at(1)["amount"].numberText(), "115");
         // The subtotal adds the rounded amounts, 15 + 115, so it agrees with the lines the
         // customer sees.
         EXPECT_EQ(q["subtotal"].numberText(), "130");
       }},
      {"tax on 200", R"({"cust":{"name":"A"},"tax":true,"lines":[{"text":"a","qty":1,"price":200}]})",
       [](const json::Value& q) {
         // 200 * 0.0825 is 16.5 cents, and the half goes up to 17. Likewise 82.5 gives 83 below,
         // while 1018.46 gives 1018.
         EXPECT_EQ(q["tax"].numberText(), "17");
         EXPECT_EQ(q["total"].numberText(), "217");
         EXPECT_TRUE(q["taxable"].asBool());
         EXPECT_EQ(q["taxRate"].numberText(), "0.0825");
       }},
      {"tax on 1000", R"({"cust":{"name":"A"},"tax":true,"lines":[{"text":"a","qty":1,"price":1000}]})",
       [](const json::Value& q) { EXPECT_EQ(q["tax"].numberText(), "83"); }},
      {"tax on 12345", R"({"cust":{"name":"A"},"tax":true,"lines":[{"text":"a","qty":1,"price":12345}]})",
       [](const json::Value& q) { EXPECT_EQ(q["tax"].numberText(), "1018"); }},
      {"exempt customer",
       R"({"systemId":"sys-exempt","tax":true,"lines":[{"text":"a","qty":1,"price":1000}]})",
       [](const json::Value& q) {
         // The body asks for tax, but the customer on file overrules it. The typed customer may be
         // empty here because systemId names the customer.
         EXPECT_EQ(q["tax"].numberText(), "0");
         EXPECT_FALSE(q["taxable"].asBool());
         EXPECT_TRUE(q["taxExempt"].asBool());
         EXPECT_EQ(q["cust"].size(), 0u);
       }},
      {"exempt only when true",
       R"({"systemId":"sys-taxed","tax":true,"lines":[{"text":"a","qty":1,"price":1000}]})",
       [](const json::Value& q) { EXPECT_EQ(q["tax"].numberText(), "83"); }},
      {"unknown status is a draft; a draft may have no lines",
       R"({"cust":{"name":" Ann ","zip":"","custType":"x","phone":5},"status":"open"})",
       [&](const json::Value& q) {
         EXPECT_EQ(q["status"].str(), "draft");
         // The name is trimmed; the empty zip, the unknown custType and the phone sent as a number
         // are dropped without a refusal.
         EXPECT_EQ(json::encode(q["cust"]), R"({"name":"Ann"})");
         EXPECT_EQ(q["lines"].size(), 0u);
         EXPECT_EQ(q["validUntil"].str(), day60);
       }},
      {"a day that doesn't exist", R"({"cust":{"name":"A"},"validUntil":"2026-02-30"})",
       [&](const json::Value& q) { EXPECT_EQ(q["validUntil"].str(), day60); }},
      {"a real day", R"({"cust":{"name":"A"},"validUntil":" 2026-02-28 "})",
       [&](const json::Value& q) { EXPECT_EQ(q["validUntil"].str(), "2026-02-28"); }},
      {"deposit found in the notes",
       R"({"cust":{"name":"A"},"notes":"Parking in back.\nPlease note: 50% deposit required upon quote approval today"})",
       [](const json::Value& q) {
         // The body sends no deposit member. The phrase is found in any letter case, even inside a
         // longer sentence, and turns the deposit on. That sentence stays, because it says more
         // than the deposit line itself.
         EXPECT_TRUE(q["deposit"].asBool());
         EXPECT_EQ(
             q["notes"].str(),
             "50% Deposit Required Upon Quote Approval\nParking in back.\nPlease note: 50% deposit required "
             "upon quote approval today");
       }},
      {"deposit taken off",
       R"({"cust":{"name":"A"},"deposit":false,"notes":" 50% DEPOSIT required upon quote approval \nBring keys"})",
       [](const json::Value& q) {
         EXPECT_FALSE(q["deposit"].asBool());
         // A line that holds just the deposit phrase is taken out, whatever its letter case and
         // the blanks around it.
         EXPECT_EQ(q["notes"].str(), "Bring keys");
       }},
      {"sales names", R"({"cust":{"name":"A"},"sales":["Ann","ann ","Bob   Smith",""]})",
       [](const json::Value& q) { EXPECT_EQ(json::encode(q["sales"]), R"(["Ann","Bob Smith"])"); }},
      {"no sales names", R"({"cust":{"name":"A"},"sales":[" "]})",
       [](const json::Value& q) { EXPECT_EQ(q.find("sales"), nullptr); }},
  };
  for (const auto& c : cases) {
    json::Value q = saved(c.body);
    SCOPED_TRACE(c.name);
    c.check(q);
    EXPECT_EQ(q["updated"].str(), "2025-12-20T12:00:00.000Z");
    // The file must hold byte for byte the encoding of the returned record, so what the caller got
    // is what the next reader finds.
    EXPECT_EQ(slurp("zuriredu/quotes/" + q["id"].str() + ".json"), records::qEncode(q));
  }
}

TEST_F(QuoteSave, StaleBaseIsAConflictWithTheStoredQuote) {
  json::Value q = saved(R"({"cust":{"name":"A"}})");
  std::string before = slurp("zuriredu/quotes/Q-25-1000.json");
  // Even a body that would fail later gets the conflict first.
  auto r = save(R"({"id":"Q-25-1000","base":"2020-01-01T00:00:00.000Z","cust":{},"lines":"x"})");
  // The conflict is tested before the content: this body has neither a customer name nor a proper
  // list of lines, and would otherwise get a 400 that hides the newer copy from the editor.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().conflict);
  EXPECT_EQ(r.error().stored, q);
  EXPECT_EQ(slurp("zuriredu/quotes/Q-25-1000.json"), before);
  // A new quote ignores the base.
  json::Value fresh = saved(R"({"id":"","base":"whatever","cust":{"name":"B"}})");
  // 1001 follows 1000 directly, since the refused save was for an existing quote and claimed no
  // number.
  EXPECT_EQ(fresh["id"].str(), "Q-25-1001");
}

// Two editors that loaded the same copy, saving at the same moment: one wins, the other is told.
TEST_F(QuoteSave, TwoSavesFromOneCopyGiveOneConflictAcrossThreads) {
  FakeClock clock(timefmt::parseRfc3339("2025-06-01T10:00:00Z").value());
  ScopedClock scoped(clock);  // frozen: both saves happen in the same millisecond as the load
  json::Value q = saved(R"({"cust":{"name":"A"}})");
  // Many rounds, because one round could pass by luck if the two threads happened not to overlap.
  for (int round = 0; round < 40; ++round) {
    // Read again each round, so both threads start from what the last winner stored. With the
    // clock frozen, `updated` must still move on at each save, or the loser's base would match and
    // overwrite the winner.
    std::string base = slurp("zuriredu/quotes/Q-25-1000.json");
    json::Value loaded = parsed(base);
    std::atomic<int> conflicts{0};
    std::string names[2] = {"left " + std::to_string(round), "right " + std::to_string(round)};
    std::string winner;
    std::mutex mu;
    std::vector<std::thread> ts;
    for (const auto& n : names) {
      ts.emplace_back([&, n] {
        auto r = save(edit(loaded, R"(,"name":")" + n + "\""));
        if (!r && r.error().conflict) ++conflicts;
        if (r) {
          // Guards winner: if both saves wrongly got through, both threads would write it.
          std::lock_guard l(mu);
          winner = n;
        }
      });
    }
    for (auto& t : ts) t.join();
    // One conflict means one save got through; 0 would be a lost change and 2 a quote nobody could
    // save.
    ASSERT_EQ(conflicts, 1) << "round " << round;
    EXPECT_EQ(parsed(slurp("zuriredu/quotes/Q-25-1000.json"))["name"].str(), winner);
  }
}

// The same between programs: each process has its own quote lock, so the write's revision test
// is what stops the second save.
TEST_F(QuoteSave, TwoSavesFromOneCopyGiveOneConflictAcrossProcesses) {
  saved(R"({"cust":{"name":"A"}})");
  for (int round = 0; round < 25; ++round) {
    json::Value loaded = parsed(slurp("zuriredu/quotes/Q-25-1000.json"));
    std::vector<int> codes = tessary::testing::exitsOf(2, [&](int k) {
      auto r = save(edit(loaded, R"(,"name":"kid )" + std::to_string(k) + "\""));
      // Exit codes carry the result out of the child: 0 saved, 3 conflict, 4 any other failure. An
      // assertion in the child would not reach this process.
      return r ? 0 : r.error().conflict ? 3 : 4;
    });
    ASSERT_EQ(std::count(codes.begin(), codes.end(), 0), 1) << "round " << round << ": " << codes[0] << " " << codes[1];
    // Checked apart from the winner, so that a loser turned away for another reason, such as a
    // busy file (4), fails the test too.
    ASSERT_EQ(std::count(codes.begin(), codes.end(), 3), 1) << "round " << round;
    int won = codes[0] == 0 ? 0 : 1;
    EXPECT_EQ(parsed(slurp("zuriredu/quotes/Q-25-1000.json"))["name"].str(), "kid " + std::to_string(won));
  }
}

TEST_F(QuoteSave, HistoryNotes) {
  // The odd case and blanks are on purpose: the type must come out as "Commercial" in the record
  // and the note.
  put("systems/sys-com.json", R"({"custType":" commercial "})");
  json::Value q =
      saved(R"({"cust":{"name":"A"},"lines":[{"text":"a","qty":1,"price":125000}],"status":"accepted"})");
  struct Step {
    // The steps form a chain, each an edit of the record the step before gave, so their order
    // can't be changed freely. A member left out and one sent empty differ: without qtype the
    // stored type stays, with "" it is taken off.
    std::string rest;
    const char* note;  // "" when no entry is added
  } steps[] = {
      {R"(,"lines":[{"text":"a","qty":1,"price":125000}],"status":"accepted")", ""},
      {R"(,"lines":[{"text":"a","qty":2,"price":125000}],"status":"accepted")",
       "Edited - $1,250.00 → $2,500.00"},
      {R"(,"lines":[{"text":"a","qty":2,"price":125000}],"status":"draft","statusNote":" by phone")",
       "Reopened by phone"},
      {R"(,"lines":[{"text":"a","qty":2,"price":125000}],"status":"sent","statusNote":"by phone")",
       "Sent to customer by phone"},
      {R"(,"lines":[{"text":"a","qty":1,"price":125000}],"status":"declined")",
       "Declined - $2,500.00 → $1,250.00"},
      {R"(,"status":"draft","qtype":"safe SALES","sales":["Bob"])",
       "Reopened - $1,250.00 → $0.00 - Quote type: Safe sales - Sales: Bob"},
      {R"(,"status":"draft","sales":[])", "Sales person taken off"},
      {R"(,"status":"draft","qtype":"")", "Quote type taken off"},
      {R"(,"status":"draft","statusNote":"called")", "called"},
      {R"(,"systemId":"sys-com","status":"draft","qtype":"Residential")",
       "Quote type: Commercial (the customer's type)"},
      {R"(,"systemId":"sys-com","status":"draft","signature":{"image":"data:image/png;base64,iVBORw0KGgo="})",
       "signed by the customer"},
  };
  EXPECT_EQ(q["history"].at(0)["note"].str(), "Quote made - $1,250.00 - Accepted");
  // Amounts in the notes are the totals before and after. Step two goes from 1 to 2 times 125000
  // cents, hence $1,250.00 → $2,500.00; a step that sends no lines brings the total to $0.00.
  for (const auto& s : steps) {
    std::size_t before = q["history"].size();
    q = saved(edit(q, s.rest), "Bea (dispatch)");
    SCOPED_TRACE(s.rest);
    if (*s.note == '\0') {
      // Saving the same content again adds no entry, so the history isn't filled by an editor who
      // just presses save.
      EXPECT_EQ(q["history"].size(), before);
      continue;
    }
    // One save gives one entry, however many changes it holds; the parts are joined with " - ".
    ASSERT_EQ(q["history"].size(), before + 1);
    const json::Value& e = q["history"].at(before);
    EXPECT_EQ(e["note"].str(), s.note);
    EXPECT_EQ(e["by"].str(), "Bea (dispatch)");
    EXPECT_EQ(e["status"].str(), q["status"].str());
    EXPECT_EQ(e["at"].str(), q["updated"].str());
  }
  // The type of the customer on file wins over the "Residential" sent in the step before last.
  EXPECT_EQ(q["qtype"].str(), "Commercial");
  EXPECT_EQ(q["createdBy"].str(), "Ann (dispatch)");
  EXPECT_EQ(q["updatedBy"].str(), "Bea (dispatch)");
}

TEST_F(QuoteSave, HistoryKeepsTheLast300) {
  json::Value q = saved(R"({"cust":{"name":"A"}})");
  json::Array h;
  // Plain numbered texts serve as markers that show which end of the list gets cut.
  for (int i = 0; i < 300; ++i) h.push_back(json::Value(std::to_string(i)));
  q.set("history", h);
  // Written past saveQuote, so `updated` stays the same and still matches the base of the edit
  // that follows.
  ASSERT_TRUE(records::qPut(dir_, store::Quotes, "Q-25-1000", q));
  q = saved(edit(q, R"(,"statusNote":"301st")"));
  ASSERT_EQ(q["history"].size(), 300u);
  // The 301st entry pushes out "0", the oldest.
  EXPECT_EQ(q["history"].at(0).str(), "1");
  EXPECT_EQ(q["history"].at(299)["note"].str(), "301st");
}

TEST_F(QuoteSave, SignatureAndTheEmptyRecordOfAFailedSave) {
  // Base64 makes 4 characters of 3 bytes: 449982 / 3 * 4 = 599976, plus 22 for the prefix. Lengths
  // move in steps of 4, so 599998 and 600002 are the nearest ones on either side of 600000.
  std::string good = png(449982);  // 599998 characters with the prefix
  std::string big = png(449985);   // 600002 characters
  ASSERT_EQ(good.size(), 599998u);
  ASSERT_EQ(big.size(), 600002u);
  // Four ways to be wrong: too long, padding missing, another picture type in the prefix, and good
  // Base64 whose bytes don't start like a PNG.
  for (const std::string& bad : {big, std::string("data:image/png;base64,iVBORw0KGgo"),
                                 std::string("data:image/jpeg;base64,iVBORw0KGgo="),
                                 "data:image/png;base64," + codec::base64Encode("GIF89a-not-png")}) {
    auto r = save(R"({"cust":{"name":"A"},"signature":{"image":")" + bad + R"(","name":"Ann"}})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "The signature didn't come through - have the customer sign again.");
  }
  EXPECT_TRUE(quoteFiles().empty()) << "the empty records are taken off again";
  json::Value q = saved(R"({"cust":{"name":"A"},"signature":{"image":")" + good + R"(","name":"  Carl  "}})");
  // The four refused signatures used up 1000 to 1003.
  EXPECT_EQ(q["id"].str(), "Q-25-1004") << "a number once handed out is never used again";
  EXPECT_EQ(q["signature"]["name"].str(), "Carl");
  EXPECT_EQ(q["signature"]["image"].str(), good);
  EXPECT_EQ(q["history"].at(0)["note"].str(), "Quote made - $0.00 - signed by Carl");
}

TEST_F(QuoteSave, AcceptingCancelsTheWorkOrdersOtherOpenQuotes) {
  put("zuriredu/orders/wo-7.json", R"({"custType":"Government"})");
  // Five quotes set the scene: a draft tied by fromOrder, a sent one tied by orderId, a declined
  // one, one of another work order and one of none. Either link counts as belonging to the work
  // order.
  json::Value a = saved(R"({"cust":{"name":"A"},"fromOrder":"wo-7","status":"draft"})");
  json::Value b = saved(
      R"({"cust":{"name":"A"},"orderId":" wo-7 ","lines":[{"text":"a","qty":1,"price":1}],"status":"sent"})");
  json::Value c = saved(
      R"({"cust":{"name":"A"},"orderId":"wo-7","lines":[{"text":"a","qty":1,"price":1}],"status":"declined"})");
  json::Value d = saved(R"({"cust":{"name":"A"},"orderId":"wo-8","status":"draft"})");
  json::Value e = saved(R"({"cust":{"name":"A"},"status":"draft"})");
  EXPECT_EQ(a["qtype"].str(), "Government") << "the work order's customer type";
  std::string dBefore = slurp("zuriredu/quotes/" + d["id"].str() + ".json");
  std::string cBefore = slurp("zuriredu/quotes/" + c["id"].str() + ".json");

  json::Value won =
      saved(edit(b, R"(,"orderId":"wo-7","lines":[{"text":"a","qty":1,"price":1}],"status":"accepted")"));
  // Accepting b changed this file on disk, so the copy in a is stale and the record must be read
  // again before it can be edited.
  json::Value ca = parsed(slurp("zuriredu/quotes/" + a["id"].str() + ".json"));
  EXPECT_EQ(ca["status"].str(), "cancel");
  EXPECT_EQ(ca["cancelledFor"].str(), won["id"].str());
  EXPECT_EQ(ca["updatedBy"].str(), "Ann (dispatch)");
  EXPECT_EQ(ca["history"].at(ca["history"].size() - 1)["note"].str(),
            "Cancelled - quote " + won["id"].str() + " for the same work order was accepted");
  EXPECT_EQ(slurp("zuriredu/quotes/" + c["id"].str() + ".json"), cBefore) << "declined stays";
  EXPECT_EQ(slurp("zuriredu/quotes/" + d["id"].str() + ".json"), dBefore) << "another work order";
  EXPECT_EQ(won["status"].str(), "accepted");

  // Accepting again cancels nothing; a quote without a work order cancels nothing.
  saved(edit(ca, R"(,"status":"draft")"));
  // The quote was accepted already. The move to accepted is what cancels the others, not each save
  // of an accepted quote; otherwise a small edit would undo the reopening above.
  saved(edit(won, R"(,"lines":[{"text":"a","qty":1,"price":1}],"status":"accepted")"));
  EXPECT_EQ(parsed(slurp("zuriredu/quotes/" + a["id"].str() + ".json"))["status"].str(), "draft");
  EXPECT_EQ(quoteCancelOthers(dir_, e, "x"), 0);
}

TEST_F(QuoteSave, OriginTechnicianAndHistoryOfOlderRecords) {
  put("rovarin/surveys/sv1.json", R"({"orderId":"wo-9"})");
  // A blank and "!" are not allowed in a work order id, so the survey is kept as the origin but
  // its work order is not.
  put("rovarin/surveys/sv2.json", R"({"orderId":"bad id!"})");
  struct Case {
    const char* name;
    const char* body;
    const char* from;
    const char* want;  // fromOrder|fromSurvey|tech|createdBy
  } cases[] = {
      {"survey names the work order", R"({"cust":{"name":"A"},"fromSurvey":" sv1 ","tech":"Tom"})",
       "zuriredu", "wo-9|sv1|Tom|Ann (dispatch)"},
      {"the body's work order wins", R"({"cust":{"name":"A"},"fromSurvey":"sv1","fromOrder":"wo-1"})",
       "zuriredu", "wo-1|sv1||Ann (dispatch)"},
      {"a survey without a good work order", R"({"cust":{"name":"A"},"fromSurvey":"sv2"})", "zuriredu",
       "|sv2||Ann (dispatch)"},
      {"bad origins are left out", R"({"cust":{"name":"A"},"fromSurvey":"SV1","fromOrder":"a/b"})", "bitwell",
       "|||Ann (dispatch)"},
      {"a phone's quote is its technician's", R"({"cust":{"name":"A"},"tech":"Tom"})", "field",
       "|||Ann (dispatch)|Ann (dispatch)"},
  };
  for (const auto& c : cases) {
    // The acting name has blanks around it, which must be gone in createdBy.
    auto r = saveQuote(dir_, parsed(c.body), "  Ann (dispatch) ", c.from, quoteSysTaxExempt(dir_), claim());
    ASSERT_TRUE(r) << c.name;
    const json::Value& q = *r;
    std::string got = q["fromOrder"].str() + "|" + q["fromSurvey"].str() + "|" + q["tech"].str() + "|" +
                      q["createdBy"].str();
    // For a quote made in the field the technician is the acting name and not the "Tom" of the
    // body, so these rows are compared with tech as a fifth part.
    if (std::string(c.from) == "field") got = "|||" + q["createdBy"].str() + "|" + q["tech"].str();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(q["from"].str(), c.from);
  }

  // An existing quote: the phone keeps the technician, the office sets or removes it.
  put("zuriredu/quotes/Q-9.json",
      R"({"id":"Q-9","tech":"Tom","updated":"u","status":"draft","total":0,"fromOrder":"wo-5"})");
  json::Value q = saved(R"({"id":"Q-9","base":"u","cust":{"name":"A"},"tech":"Sam","fromOrder":"wo-6"})");
  EXPECT_EQ(q["tech"].str(), "Sam");
  EXPECT_EQ(q["fromOrder"].str(), "wo-5") << "the origin is set only when the quote is made";
  EXPECT_TRUE(q["history"].isNull()) << "no list before and nothing to note";
  // The technician sent from the phone is ignored without a refusal: "Al" is dropped and "Sam"
  // stays.
  q = *saveQuote(dir_, parsed(edit(q, R"(,"tech":"Al")")), "Tom", "field", quoteSysTaxExempt(dir_), claim());
  EXPECT_EQ(q["tech"].str(), "Sam");
  // From the office a blank technician means take it off, and the member disappears from the
  // record.
  q = saved(edit(q, R"(,"tech":" ")"));
  EXPECT_EQ(q.find("tech"), nullptr);
  EXPECT_EQ(saved(edit(q, ""), "   ")["updatedBy"].str(), "zuriredu") << "no name: the program's own";
}

TEST_F(QuoteSave, ListIsHighestNumberFirstWithoutEmptyRecords) {
  put("zuriredu/quotes/Q-123.json", R"({"id":"Q-123"})");
  put("zuriredu/quotes/Q-25-1000.json", R"({"id":"Q-25-1000"})");
  put("zuriredu/quotes/Q-25-1001.json", R"({"id":"Q-25-1001"})");
  put("zuriredu/quotes/Q-24-9999.json", R"({"id":"Q-24-9999"})");
  put("zuriredu/quotes/Q-26-1002.json", "");
  // Two bytes long, so it counts as empty; a record must be longer than that to be listed.
  put("zuriredu/quotes/Q-26-1003.json", "{}");
  put("zuriredu/quotes/notes.json", R"({"id":"notes"})");
  std::string got;
  for (const auto& q : listQuotes(dir_)) got += parsed(q)["id"].str() + " ";
  // Sorted by quoteNo, not by text: Q-25-1001 gives 26 * 10000000 + 1001 = 260001001, Q-24-9999
  // gives 250009999, and the older Q-123 is simply 123 and comes last.
  EXPECT_EQ(got, "Q-25-1001 Q-25-1000 Q-24-9999 Q-123 ");

  struct Case {
    const char* id;
    // The limits of the pattern: one to seven digits, and a year of exactly two digits with a
    // serial after it.
    bool ok;
  } ids[] = {{"Q-1", true},       {"Q-1234567", true}, {"Q-12345678", false}, {"Q-25-1000", true},
             {"Q-2-1000", false}, {"Q-", false},       {"q-25-1", false},     {"Q-25-", false}};
  for (const auto& c : ids) EXPECT_EQ(quoteID(c.id), c.ok) << c.id;
  EXPECT_EQ(quotePDFName(parsed(R"({"no":"Q-25-1000"})")), "Q-25-1000.pdf");
  // The number becomes part of a file name, so text that isn't a quote id must not get into it.
  EXPECT_EQ(quotePDFName(parsed(R"({"no":"../x"})")), "Quote.pdf");
}

TEST(QuoteAnswer, KeysAreThirtyTwoURLSafeCharacters) {
  EXPECT_TRUE(quoteKeyRe("abcdefghijklmnopqrstuvwxyzAB-_09"));
  // One character too short, one too long, then the characters of standard Base64 that the
  // URL-safe form doesn't use, and the empty key.
  for (std::string bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "+",
                          std::string(31, 'a') + "=", std::string(31, 'a') + "/", std::string()})
    EXPECT_FALSE(quoteKeyRe(bad)) << bad;
}

// A quote good until a day can be answered until that day ends on this computer's clock.
TEST(QuoteAnswer, StateFollowsTheStatusThenTheLocalEndOfValidUntil) {
  // The midnight that begins March 6 is the end of March 5, the last day used below. The clock
  // starts one second before it.
  auto dayEnd = timefmt::midnight(2026, 3, 6, timefmt::Zone::local()).value();
  FakeClock clock(dayEnd - std::chrono::seconds(1));
  ScopedClock held(clock);
  // An empty until leaves the member out, which is how a quote without a last day looks.
  auto q = [](std::string status, std::string until) {
    json::Value v = json::Value::newObject();
    v.set("status", status);
    if (!until.empty()) v.set("validUntil", until);
    return v;
  };
  struct Case {
    // An accepted or declined quote keeps its answer even when its day is past. February 30 is no
    // real day, so it doesn't expire, though read loosely it would lie before March 5.
    std::string status, until, want;
  } cases[] = {
      {"sent", "2026-03-05", ""},        {"draft", "2026-03-05", ""},
      {"accepted", "2026-01-01", "accepted"}, {"declined", "2026-03-05", "declined"},
      {"cancel", "", "cancel"},          {"sent", "2026-03-04", "expired"},
      {"sent", "", ""},                  {"sent", "March 1", ""},
      {"sent", "2026-02-30", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteAnswerState(q(c.status, c.until)), c.want) << c.status << " " << c.until;
  // Set to the exact midnight, which shows that the first moment of the next day already counts as
  // expired.
  clock.set(dayEnd);
  EXPECT_EQ(quoteAnswerState(q("sent", "2026-03-05")), "expired") << "from local midnight on";
}

}  // namespace
}  // namespace tessary::quotes
