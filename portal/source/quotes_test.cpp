// The customer's quotes: which ones the account sees, the state by the shop's day, and accepting
// an open one (the record's members, the history's length, the thread message and the outbox job,
// nothing at all for a quote saved elsewhere meanwhile).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "portal/source/docs_fixture.h"
#include "portal/source/docs.h"
#include "portal/source/quotes.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;
using namespace tessary::portal::testing;

// A piece of JSON rather than a document: each test puts it last in the record, after a comma, and
// the closing brace follows it.
constexpr const char* kLines = kQuoteLines;

// Adds the two calls most tests here repeat. Both work on the fixture's own folder, and accept
// always posts with session_, so a test that needs another account calls the route itself.
class CustQuotes : public CustRecords {
 protected:
  // The record's text exactly as stored, so two reads can be compared byte for byte; a quote that
  // isn't there gives an empty string.
  std::string stored(const std::string& id) { return store::Get(dir_, store::Quotes, id).value_or(""); }
  web::Recorder accept(const std::string& body) {
    return callRoute(handleQuoteAccept, dir_, session_, "POST", "/api/quote/accept", body);
  }
};

// The first two rows sit one second either side of the boundary: validUntil counts as a whole day,
// and the midnight itself is already expired. The date lies before daylight saving starts in
// Chicago, which is why midnight is 06:00 UTC and not 05:00. The accepted and declined rows are
// weeks past the date and keep their state, so the status is looked at before the day.
TEST_F(CustQuotes, TheStateFollowsTheShopsDay) {
  // validUntil 2027-03-05: open until midnight in Chicago (06:00 UTC on the 6th), expired after.
  struct Case {
    const char* status;
    const char* validUntil;
    const char* at;
    const char* want;
  } cases[] = {
      {"sent", "2027-03-05", "2027-03-06T05:59:59Z", ""},
      {"sent", "2027-03-05", "2027-03-06T06:00:00Z", "expired"},
      {"draft", "2027-03-05", "2027-03-07T00:00:00Z", "expired"},
      {"accepted", "2027-03-05", "2027-04-01T00:00:00Z", "accepted"},
      {"declined", "2027-03-05", "2027-04-01T00:00:00Z", "declined"},
      {"sent", "3/5/2027", "2030-01-01T00:00:00Z", ""},
      {"sent", "soon", "2030-01-01T00:00:00Z", ""},
  };
  for (const auto& c : cases) {
    // Only the two members the state depends on are given; an id, a system or lines would make no
    // difference here.
    auto q = json::parse(std::string(R"({"status":")") + c.status + R"(","validUntil":")" + c.validUntil + "\"}");
    EXPECT_EQ(quoteState(*q, timefmt::parseRfc3339(c.at).value()), c.want) << c.status << " " << c.validUntil << " " << c.at;
  }
}

// Each hidden quote fails for one reason: 1003 is cancelled, 1004 has an empty list of lines, 1005
// belongs to a system outside the account, 1006 has no lines member, and 9999 is never written.
// Q-27-1002 is on sysB, which the account reaches through an expansion.
TEST_F(CustQuotes, OnlyTheAccountsQuotesWithLinesAreListedAndReachable) {
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"draft","created":"2027-01-02","no":"Q-27-1001",)") + kLines);
  quote("Q-27-1002", std::string(R"(,"systemId":"sysB","status":"sent","created":"2027-02-01",)") + kLines);
  // Created a day after Q-27-1002, so it would head the list if cancelled quotes weren't left out.
  quote("Q-27-1003", std::string(R"(,"systemId":"sysA","status":"cancel","created":"2027-02-02",)") + kLines);
  quote("Q-27-1004", R"(,"systemId":"sysA","status":"sent","lines":[])");
  quote("Q-27-1005", std::string(R"(,"systemId":"sysZ","status":"sent",)") + kLines);
  quote("Q-27-1006", R"(,"systemId":"sysA","status":"sent")");
  auto list = answerOf(callRoute(handleQuotes, dir_, session_, "GET", "/api/quotes"));
  std::vector<std::string> ids;
  for (const auto& q : list["quotes"].array()) ids.push_back(q["id"].str());
  EXPECT_EQ(ids, (std::vector<std::string>{"Q-27-1002", "Q-27-1001"})) << "newest first; a quote through an expansion listed";
  const json::Value& draft = list["quotes"].array()[1];
  // A draft is as open to the customer as a sent quote. This one has no validUntil, so it stays
  // open whatever the clock says.
  EXPECT_EQ(draft["stateText"].str(), "Waiting for your OK");
  EXPECT_TRUE(draft["canAccept"].asBool());
  EXPECT_EQ(draft["lines"].size(), 1u) << "a line that isn't an object is skipped";
  EXPECT_EQ(list["quotes"].array()[0]["site"].str(), "Warehouse");

  // Cancelled, empty, foreign and unknown quotes all get the same status and text, so the answer
  // doesn't tell the customer which of these it was.
  for (const char* hidden : {"Q-27-1003", "Q-27-1004", "Q-27-1005", "Q-27-1006", "Q-27-9999"}) {
    auto pdf = callRoute(handleQuotePDF, dir_, session_, "GET", std::string("/api/quote.pdf?id=") + hidden);
    EXPECT_EQ(pdf.status(), 404) << hidden;
    EXPECT_EQ(pdf.body(), "That quote wasn't found.\n") << hidden;
    // Name and agree are filled in properly, so the 404 can only come from the quote and not from
    // the checks on the form.
    auto a = accept(std::string(R"({"id":")") + hidden + R"(","name":"Ann","agree":true})");
    EXPECT_EQ(a.status(), 404) << hidden;
  }
  auto pdf = callRoute(handleQuotePDF, dir_, session_, "GET", "/api/quote.pdf?id=Q-27-1001&download=1");
  ASSERT_EQ(pdf.status(), 200) << pdf.body();
  EXPECT_TRUE(pdf.body().starts_with("%PDF"));
  // The download parameter is what this request adds to the plain one above; the file is offered
  // under the quote's id, which here is also its number.
  EXPECT_EQ(pdf.header().get("Content-Disposition"), "attachment; filename=\"Q-27-1001.pdf\"");
  EXPECT_EQ(pdf.header().get("Cache-Control"), "private, no-store");

  // A session whose account has no systems at all. The type is checked as well as the size because
  // the app needs a list it can walk through.
  auto none = answerOf(callRoute(handleQuotes, dir_, sessionFor({}), "GET", "/api/quotes"));
  EXPECT_TRUE(none["quotes"].isArray() && none["quotes"].size() == 0) << "an empty list, not null";
}

// The list is asked for before the first change and again after each one, so an answer remembered
// from an earlier call would show up as a stale list.
TEST_F(CustQuotes, TheListFollowsEveryChangeOfTheQuotes) {
  // Joins the ids in the order listed, each followed by a space, which is why the expected strings
  // end in one.
  auto ids = [&] {
    std::string out;
    auto list = answerOf(callRoute(handleQuotes, dir_, session_, "GET", "/api/quotes"));
    for (const auto& q : list["quotes"].array()) out += q["id"].str() + " ";
    return out;
  };
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"sent","created":"2027-01-02",)") + kLines);
  quote("Q-27-1002", std::string(R"(,"systemId":"sysB","status":"sent","created":"2027-02-01",)") + kLines);
  quote("Q-27-1003", R"(,"systemId":"sysA","status":"sent","created":"2027-03-01","lines":[])");
  quote("Q-27-1004", std::string(R"(,"systemId":"sysZ","status":"sent","created":"2027-04-01",)") + kLines);
  EXPECT_EQ(ids(), "Q-27-1002 Q-27-1001 ");
  // The steps build on one another and must run in this order: Q-27-1002, cancelled in the first,
  // is missing from every later list.
  struct Step {
    const char* what;
    // Runs when the loop calls it, not when the table is built. It returns void because a gtest
    // ASSERT needs that; a failed ASSERT inside leaves only this function, and the loop goes on to
    // compare the list.
    std::function<void()> change;
    const char* want;
  } steps[] = {
      {"a quote cancelled",
       [&] { quote("Q-27-1002", std::string(R"(,"systemId":"sysB","status":"cancel","created":"2027-02-01",)") + kLines); },
       "Q-27-1001 "},
      {"a quote given its lines",
       [&] { quote("Q-27-1003", std::string(R"(,"systemId":"sysA","status":"sent","created":"2027-03-01",)") + kLines); },
       "Q-27-1003 Q-27-1001 "},
      {"another customer's quote moved to the account",
       [&] { quote("Q-27-1004", std::string(R"(,"systemId":"sysA","status":"sent","created":"2027-04-01",)") + kLines); },
       "Q-27-1004 Q-27-1003 Q-27-1001 "},
      {"a quote removed", [&] { ASSERT_TRUE(store::Delete(dir_, store::Quotes, "Q-27-1003")); }, "Q-27-1004 Q-27-1001 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(ids(), step.want);
  }
}

// Follows one acceptance through everything it writes: the quote record, one message in the
// account's thread and one outbox job. A second acceptance must then leave all three as they are.
TEST_F(CustQuotes, AcceptingWritesTheAnswerOnceWithTheMessageAndTheJob) {
  std::string history;
  // Fills the history to 300 entries, h0 to h299. Accepting adds one, the list is held at 300, so
  // h0 goes, h1 becomes the first and the new entry lands at index 299.
  for (int i = 0; i < 300; ++i) history += std::string(i ? "," : "") + R"({"at":"h)" + std::to_string(i) + R"(","status":"sent"})";
  // In the raw string the \n of the title is a JSON escape, so the stored title has two lines and
  // the message below shows only the first. The total is in cents: 2500 reads as $25.00.
  quote("Q-27-1001", std::string(R"(,"no":"27-1001","title":"Rekey the shop\nsecond line","total":2500,"systemId":"sysA","status":"sent","validUntil":"2027-03-05","keep":{"x":1},"history":[)") +
                         history + "]," + kLines);
  // Longer than the 250 characters the history note takes, so the test can tell the cut copy there
  // from the whole one in the record and the message.
  std::string comment(300, 'c');
  // The member names are capitalized on purpose: ID and Name are read like id and name. The spaces
  // in the name are trimmed at the ends and reduced to one inside.
  auto a = accept(R"({"ID":"Q-27-1001","Name":"  Ann   Lee ","comment":")" + comment + R"(","agree":true})");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(answerOf(a)["quote"]["state"].str(), "accepted");
  EXPECT_EQ(answerOf(a)["quote"]["acceptedBy"].str(), "Ann Lee");

  auto rec = json::parse(stored("Q-27-1001")).value();
  EXPECT_EQ(rec["status"].str(), "accepted");
  EXPECT_EQ(rec["updatedBy"].str(), "Ann Lee (customer app)");
  EXPECT_EQ(rec["online"]["name"].str(), "Ann Lee");
  EXPECT_EQ(rec["online"]["comment"].str(), comment) << "the comment whole";
  EXPECT_EQ(rec["online"]["via"].str(), "app");
  // The name of the signed-in phone, kept beside the name typed into the form, which is Ann Lee.
  EXPECT_EQ(rec["online"]["device"].str(), "Ann");
  EXPECT_EQ(rec["keep"]["x"].asInt().value_or(0), 1) << "other members as they were";
  ASSERT_EQ(rec["history"].size(), 300u);
  EXPECT_EQ(rec["history"].array()[0]["at"].str(), "h1") << "the oldest entry dropped";
  EXPECT_EQ(rec["history"].array()[299]["note"].str(), "Accepted in the customer app by Ann Lee - \"" + std::string(250, 'c') + "\"");

  auto msgs = files("zuriredu/portal/msgs/acc1");
  // An ASSERT, since the next line takes the first file and must not run on an empty list.
  ASSERT_EQ(msgs.size(), 1u);
  auto m = json::parse(store::Read(msgs[0].string()).value()).value();
  EXPECT_EQ(m["text"].str(), "✅ QUOTE ACCEPTED: Quote 27-1001 (Rekey the shop) for $25.00 was accepted by Ann Lee in the app.\nComment: " +
                                 comment + "\nPlease contact us to schedule the work.");
  EXPECT_TRUE(m["id"].str().starts_with("qa"));
  auto jobs = files("zuriredu/portal/outbox");
  ASSERT_EQ(jobs.size(), 1u);
  auto job = json::parse(store::Read(jobs[0].string()).value()).value();
  EXPECT_EQ(job["kind"].str(), "quoteAnswer");
  EXPECT_EQ(job["ref"].str(), "Q-27-1001");
  EXPECT_EQ(jobs[0].stem().string().size(), 20u);

  // Again: the same answer, nothing written.
  std::string before = stored("Q-27-1001");
  // Another name on the second send shows that the first acceptance stands: the answer is a 200
  // rather than a refusal, and the record still names Ann Lee.
  auto again = accept(R"({"id":"Q-27-1001","name":"Bob","agree":true})");
  EXPECT_EQ(again.status(), 200);
  EXPECT_EQ(stored("Q-27-1001"), before);
  EXPECT_EQ(files("zuriredu/portal/msgs/acc1").size(), 1u);
  EXPECT_EQ(files("zuriredu/portal/outbox").size(), 1u);
}

// With no number the message falls back to the id, with no total it says $0.00, and the title's
// brackets and the comment line disappear instead of standing empty.
TEST_F(CustQuotes, WithoutNumberOrTotalTheMessageNamesTheIdAndNothingOwed) {
  quote("Q-27-1009", std::string(R"(,"systemId":"sysA","status":"draft",)") + kLines);
  ASSERT_EQ(accept(R"({"id":"Q-27-1009","name":"Ann","agree":true})").status(), 200);
  // Reads the thread through the shared folder code rather than from the raw file, so the message
  // must also be one that the reader accepts.
  auto thread = portalfolder::readThread(dir_, "acc1");
  ASSERT_EQ(thread.size(), 1u);
  EXPECT_EQ(thread[0].text, "✅ QUOTE ACCEPTED: Quote Q-27-1009 for $0.00 was accepted by Ann in the app.\nPlease contact us to schedule the work.");
}

TEST_F(CustQuotes, RefusalsOfAnAcceptance) {
  // One day earlier than the validUntil that is accepted in the test above; the two together hold
  // only while the fixture's clock is on the shop's 5 March 2027.
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"sent","validUntil":"2027-03-04",)") + kLines);
  quote("Q-27-1002", std::string(R"(,"systemId":"sysA","status":"declined",)") + kLines);
  // Open and valid, so the two refusals that use it come from the form alone: a name of nothing
  // but spaces, and an agree that is the text "yes" instead of a JSON true.
  quote("Q-27-1003", std::string(R"(,"systemId":"sysA","status":"sent",)") + kLines);
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not json", 400, "bad request"},
      {R"({"id":"Q-27-1003","name":"   ","agree":true})", 400, "Type your name."},
      {R"({"id":"Q-27-1003","name":"Ann","agree":"yes"})", 400, "Tick the box to accept the quote."},
      {R"({"id":"Q-27-1001","name":"Ann","agree":true})", 409,
       "This quote has expired. Call us or send a message and we'll update it for you."},
      {R"({"id":"Q-27-1002","name":"Ann","agree":true})", 409,
       "This quote was declined. Call us or send a message and we'll make you a new one."},
  };
  for (const auto& c : cases) {
    auto a = accept(c.body);
    EXPECT_EQ(a.status(), c.status) << c.body;
    EXPECT_EQ(answerOf(a)["error"].str(), c.error) << c.body;
  }
  // Looked at once after all the cases: none of the refusals may leave a message in the thread.
  EXPECT_TRUE(files("zuriredu/portal/msgs/acc1").empty());
}

// The office saves the quote between the portal's read and its write.
std::string gDir;
// The hook is a plain function pointer and can't capture anything, so the folder reaches it
// through gDir. The status stays "sent", so the refusal that follows comes from the record having
// changed and not from its state.
void officeSaves() {
  (void)store::Write(gDir, store::Quotes, "Q-27-1001",
                     std::string(R"({"id":"Q-27-1001","systemId":"sysA","status":"sent","title":"office edit",)") + kLines + "}");
}

// The acceptance has passed every check when the office's save comes in between, so what stops it
// is the write itself. The office's title must survive, and the message and the job must not go
// out for an answer that wasn't stored.
TEST_F(CustQuotes, AQuoteSavedElsewhereMeanwhileIsNotOverwritten) {
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"sent",)") + kLines);
  gDir = dir_;
  setBeforeAcceptWrite(officeSaves);
  auto a = accept(R"({"id":"Q-27-1001","name":"Ann","agree":true})");
  // The hook outlives the test, so it is taken out before the checks; left in, it would run in
  // later acceptances too.
  setBeforeAcceptWrite(nullptr);
  EXPECT_EQ(a.status(), 503);
  EXPECT_EQ(answerOf(a)["error"].str(), "Your answer couldn't be saved just now. Try again, or call us.");
  EXPECT_EQ(json::parse(stored("Q-27-1001"))->memberText("title"), "office edit");
  EXPECT_TRUE(files("zuriredu/portal/msgs/acc1").empty()) << "no message";
  EXPECT_TRUE(files("zuriredu/portal/outbox").empty()) << "no job";
}

}  // namespace
}  // namespace tessary::portal
