// The customer's surveys, shared documents, product documents and documents by e-mail: what the
// account sees and what it may take away, the path rules of /api/docs, the address checks and the
// hourly count, and the wait for the outbox runner's result.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <thread>

#include "portal/source/docs_fixture.h"
#include "portal/source/docemail.h"
#include "portal/source/docs.h"
#include "portal/source/sites.h"
#include "portal/source/surveys.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/portaloffice/pdocs.h"
#include "shared/proddocs/proddocs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"

namespace tessary::portal {
namespace {

namespace fs = std::filesystem;
using namespace tessary::portal::testing;

constexpr const char* kLines = kQuoteLines;

// Adds the e-mail state that lives outside the fixture object, the count of accepted requests and
// the wait. Each test starts from a count of zero and waits about one second at most (40 × 25 ms);
// TearDown puts the 500 ms pause back so that the short one doesn't leak into other tests.
class CustDocs : public CustRecords {
 protected:
  void SetUp() override {
    CustRecords::SetUp();
    resetEmailTriesForTest();
    setDocEmailWaitForTest(40, std::chrono::milliseconds(25));
  }
  void TearDown() override {
    CustRecords::TearDown();
    setDocEmailWaitForTest(40, std::chrono::milliseconds(500));
  }
  fs::path surveys() const { return fs::path(dir_) / "rovarin/surveys"; }
  // Writes the text as it stands instead of going through store::Write, so a file can hold null or
  // an id that differs from its file name.
  void survey(const std::string& file, const std::string& text) {
    fs::create_directories(surveys());
    std::ofstream(surveys() / (file + ".json")) << text;
  }
  fs::path outbox() const { return fs::path(dir_) / "zuriredu/portal/outbox"; }
  // Only .json files count as jobs; the runner's .done results lie in the same folder.
  std::vector<fs::path> jobs() const { return files("zuriredu/portal/outbox", ".json"); }
  web::Recorder call(RouteFn fn, const std::string& method, const std::string& target, const std::string& body = "") {
    return callRoute(fn, dir_, session_, method, target, body);
  }
  web::Recorder email(const std::string& body, const Session& s) {
    return callRoute(handleDocEmail, dir_, s, "POST", "/api/doc/email", body);
  }
};

// One survey for each reason to be hidden: svempty1 has no openings, svnull01 holds null, svother1
// carries an id other than its file name, and svzed001 belongs to another customer's system. The
// session names only sysA, yet the survey on sysB is expected too.
TEST_F(CustDocs, OnlyTheAccountsSurveysWithOpeningsAreListedAndServed) {
  survey("svthree1", R"({"id":"svthree1","systemId":"sysB","title":"Back doors","created":"2027-02-01","createdBy":"Sam","openings":[{},{},{}]})");
  survey("svempty1", R"({"id":"svempty1","systemId":"sysA","created":"2027-02-02","openings":[]})");
  survey("svnull01", "null");
  survey("svother1", R"({"id":"svwrong1","systemId":"sysA","created":"2027-02-03","openings":[{}]})");
  survey("svzed001", R"({"id":"svzed001","systemId":"sysZ","created":"2027-02-04","openings":[{}]})");
  survey("svone001", R"({"id":"svone001","systemId":"sysA","created":"2027-01-01","openings":[{}]})");
  auto list = answerOf(call(handleSurveys, "GET", "/api/surveys"));
  std::vector<std::pair<std::string, int64_t>> got;
  // The -1 keeps a missing or non-numeric door count from passing as a real one.
  for (const auto& s : list["surveys"].array()) got.emplace_back(s["id"].str(), s["doors"].asInt().value_or(-1));
  // Newest first by the created date: February's svthree1 before January's svone001.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int64_t>>{{"svthree1", 3}, {"svone001", 1}}));
  EXPECT_EQ(list["surveys"].array()[0]["site"].str(), "Warehouse");
  EXPECT_EQ(list["surveys"].array()[0]["tech"].str(), "Sam");
  // Every hidden survey gets the same status and sentence, so the answer doesn't tell a customer
  // whether a survey exists. The last id would lead out of the surveys folder if it were used as a
  // file name.
  for (const char* hidden : {"svempty1", "svnull01", "svother1", "svzed001", "../x"}) {
    auto pdf = call(handleSurveyPDF, "GET", std::string("/api/survey.pdf?id=") + hidden);
    EXPECT_EQ(pdf.status(), 404) << hidden;
    EXPECT_EQ(pdf.body(), "That survey wasn't found.\n") << hidden;
  }
  auto pdf = call(handleSurveyPDF, "GET", "/api/survey.pdf?id=svthree1");
  ASSERT_EQ(pdf.status(), 200) << pdf.body();
  EXPECT_TRUE(pdf.body().starts_with("%PDF"));
  EXPECT_TRUE(pdf.header().get("Content-Disposition").starts_with("inline; filename=\"Door and lock survey"));
}

// The list is asked for before and after each change, so a result remembered from an earlier call
// would show up as a wrong list.
TEST_F(CustDocs, TheSurveyListFollowsEveryChangeOfTheSurveys) {
  auto put = [&](const std::string& id, const std::string& members) {
    ASSERT_TRUE(store::Write(dir_, store::Surveys, id, R"({"id":")" + id + R"(")" + members + "}"));
  };
  auto ids = [&] {
    std::string out;
    auto list = answerOf(call(handleSurveys, "GET", "/api/surveys"));
    for (const auto& s : list["surveys"].array()) out += s["id"].str() + " ";
    return out;
  };
  put("svone001", R"(,"systemId":"sysA","created":"2027-01-01","openings":[{}])");
  put("svtwo001", R"(,"systemId":"sysB","created":"2027-02-01","openings":[{}])");
  put("svzed001", R"(,"systemId":"sysZ","created":"2027-03-01","openings":[{}])");
  EXPECT_EQ(ids(), "svtwo001 svone001 ");
  // The steps build on each other and their order matters: once svtwo001 has lost its openings,
  // svzed001 of March joins ahead of svone001 of January, and the last step leaves svzed001 alone.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* want;
  } steps[] = {
      {"a survey's openings all taken out", [&] { put("svtwo001", R"(,"systemId":"sysB","created":"2027-02-01","openings":[])"); },
       "svone001 "},
      {"another customer's survey moved to the account",
       [&] { put("svzed001", R"(,"systemId":"sysA","created":"2027-03-01","openings":[{}])"); }, "svzed001 svone001 "},
      {"a survey removed", [&] { ASSERT_TRUE(store::Delete(dir_, store::Surveys, "svone001")); }, "svzed001 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(ids(), step.want);
  }
}

TEST_F(CustDocs, ThePdfNameLosesItsDoubleQuotes) {
  web::Request r = web::Request::make("GET", "/x?download=1", "");
  // Calls pdfOut without a route, since only the header is of interest; download=1 is what turns
  // inline into attachment.
  auto rec = web::serveInProcess([](web::ResponseWriter& w, web::Request& req) { pdfOut(w, req, "%PDF", "A \"B\" C.pdf"); }, r);
  EXPECT_EQ(rec.header().get("Content-Disposition"), "attachment; filename=\"A B C.pdf\"");
}

TEST_F(CustDocs, SharedDocumentsByTheExactPath) {
  std::string pdf = "%PDF-1.4 ";
  // 26214400 bytes is 25 × 1024 × 1024, the largest size accepted. The filler is shortened by the
  // length of the PDF start so that the whole body hits the limit exactly; the next upload is one
  // byte longer and is refused.
  auto full = call(handleDocs, "POST", "/api/docs/up?name=big.pdf&note=Signed", pdf + std::string(26214400 - pdf.size(), 'x'));
  ASSERT_EQ(full.status(), 200) << full.body().substr(0, 200);
  EXPECT_EQ(answerOf(full)["doc"]["from"].str(), "customer");
  EXPECT_EQ(answerOf(full)["doc"]["by"].str(), "Ann");
  auto over = call(handleDocs, "POST", "/api/docs/up?name=big2.pdf", pdf + std::string(26214401 - pdf.size(), 'x'));
  EXPECT_EQ(over.status(), 400);
  EXPECT_EQ(answerOf(over)["error"].str(), "The file is empty or larger than 25 MB.");
  // One message only, from the accepted upload; the refused one left nothing in the thread. The
  // note follows the file name on its own line.
  auto thread = portalfolder::readThread(dir_, "acc1");
  ASSERT_EQ(thread.size(), 1u);
  EXPECT_EQ(thread[0].text, "📎 Added a document: big.pdf\nSigned");
  EXPECT_TRUE(thread[0].id.starts_with("dm"));

  // Saved by the office's own function with "office" as its origin, which is what makes the
  // customer's request to delete it a 409.
  auto office = portaloffice::pdocSave(dir_, "acc1", "letter.pdf", "", "office", "Pat", "%PDF-1.4 letter");
  ASSERT_TRUE(office);
  // The member is spelled ID here and id in the next request; the route has to take both.
  auto del = call(handleDocs, "POST", "/api/docs/del", R"({"ID":")" + office->id + R"("})");
  EXPECT_EQ(del.status(), 409);
  EXPECT_EQ(answerOf(del)["error"].str(), "Only the office can take away a document it added.");
  // The refusal must also leave the document in place, not merely answer with an error.
  EXPECT_TRUE(portaloffice::pdocGet(dir_, "acc1", office->id));
  auto mine = call(handleDocs, "POST", "/api/docs/del", R"({"id":")" + answerOf(full)["doc"]["id"].str() + R"("})");
  EXPECT_EQ(mine.status(), 200) << mine.body();

  struct Case {
    std::string method, path;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/api/docs/up", 405, "method not allowed\n"},
      {"GET", "/api/docs/del", 405, "method not allowed\n"},
      {"GET", "/api/docs/x", 404, "404 page not found\n"},
      {"GET", "/api/docs/", 404, "404 page not found\n"},
      {"GET", "/api/docs/file?id=" + office->id + "x", 404, "That document isn't there any more.\n"},
  };
  for (const auto& c : cases) {
    auto a = call(handleDocs, c.method, c.path);
    EXPECT_EQ(a.status(), c.status) << c.path;
    EXPECT_EQ(a.body(), c.body) << c.path;
  }
  // The customer's own upload was deleted above, so the office's letter is the only one left.
  auto listed = answerOf(call(handleDocs, "GET", "/api/docs"));
  ASSERT_EQ(listed["docs"].size(), 1u);
  EXPECT_EQ(call(handleDocs, "GET", "/api/docs/file?id=" + office->id).body(), "%PDF-1.4 letter");
  // Shared documents are kept by account id, so the id has to change as well as the systems. Even
  // with the right document id, the other account gets 404.
  Session other = sessionFor({"sysZ"}, "dev002");
  other.account.id = "acc2";
  EXPECT_EQ(callRoute(handleDocs, dir_, other, "GET", "/api/docs").body(), "{\"docs\":[]}\n") << "another account's folder";
  EXPECT_EQ(callRoute(handleDocs, dir_, other, "GET", "/api/docs/file?id=" + office->id).status(), 404);
}

TEST_F(CustDocs, AProductDocumentOnlyThroughAVisibleRecordThatListsIt) {
  auto on = proddocs::prodSave(dir_, "Closer.pdf", "", "Pat", "%PDF-1.4 closer");
  auto off = proddocs::prodSave(dir_, "Other.pdf", "", "Pat", "%PDF-1.4 other");
  ASSERT_TRUE(on && off);
  // The first document is listed on a visible quote, on another customer's quote and on a survey;
  // the second is listed nowhere.
  quote("Q-27-1001", R"(,"systemId":"sysA","status":"sent","prodDocs":[")" + on->id + "\"]," + kLines);
  quote("Q-27-1002", R"(,"systemId":"sysZ","status":"sent","prodDocs":[")" + on->id + "\"]," + kLines);
  survey("svone001", std::string(R"({"id":"svone001","systemId":"sysA","openings":[{}],"prodDocs":[")") + on->id + "\"]}");
  auto get = [&](const std::string& q) { return call(handleProdDoc, "GET", "/api/proddoc?" + q); };
  EXPECT_EQ(get("kind=quote&ref=Q-27-1001&id=" + on->id).body(), "%PDF-1.4 closer");
  EXPECT_EQ(get("kind=survey&ref=svone001&id=" + on->id).body(), "%PDF-1.4 closer");
  // In turn: a document the quote doesn't list, a quote of another customer, and a kind that isn't
  // known. All three give the same answer.
  for (std::string q : {"kind=quote&ref=Q-27-1001&id=" + off->id, "kind=quote&ref=Q-27-1002&id=" + on->id,
                        "kind=order&ref=Q-27-1001&id=" + on->id}) {
    auto a = get(q);
    EXPECT_EQ(a.status(), 404) << q;
    EXPECT_EQ(a.body(), "That document isn't there any more.\n") << q;
  }
  // The short list checked here is the one on the survey in the survey list.
  auto quotesBrief = answerOf(call(handleSurveys, "GET", "/api/surveys"))["surveys"].array()[0]["prodDocs"];
  ASSERT_EQ(quotesBrief.size(), 1u);
  EXPECT_EQ(quotesBrief.array()[0]["name"].str(), "Closer.pdf");
}

TEST_F(CustDocs, EmailAddressesAndTheHourlyCount) {
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"sent",)") + kLines);
  // No runner works in this test, so each accepted request would use up the whole wait; a single
  // look 1 ms later brings the pending answer quickly.
  setDocEmailWaitForTest(1, std::chrono::milliseconds(1));
  auto ask = [&](const std::string& to) {
    return email(R"({"kind":"quote","id":"Q-27-1001","to":")" + to + R"("})", session_);
  };
  // One bad address refuses the whole request and is named in the error. In the third case the
  // doubled backslashes reach the JSON as escapes and decode to a real line break; the text is
  // split at the blank but not at the break, so the piece holding the break is refused and can't
  // reach a job. Separators alone leave no address, and four addresses get the same sentence as
  // none.
  struct Case {
    std::string to;
    int status;
    std::string error;
  } cases[] = {
      {"bob@, ann@acme.test", 400, "\"bob@\" isn't an email address."},
      {"ann@acme, bob@acme.test", 400, "\"ann@acme\" isn't an email address."},
      {"a@x.test\\r\\nRCPT TO:<e@x.test>", 400, "\"a@x.test\r\nRCPT\" isn't an email address."},
      {" , ;; ", 400, "Type your email address."},
      {"a@x.test, b@x.test; c@x.test d@x.test", 400, "Type your email address."},
  };
  for (const auto& c : cases) {
    auto a = ask(c.to);
    EXPECT_EQ(a.status(), c.status) << c.to;
    EXPECT_EQ(answerOf(a)["error"].str(), c.error) << c.to;
  }
  EXPECT_TRUE(jobs().empty()) << "refused requests leave no job";
  EXPECT_EQ(email(R"({"kind":"survey","id":"svnone01","to":"a@x.test"})", session_).status(), 404);
  EXPECT_EQ(email(R"({"kind":"invoice","id":"Q-27-1001","to":"a@x.test"})", session_).status(), 400);

  // Three addresses are accepted. Angle brackets are dropped, and the job gets one form, joined by
  // a comma and a blank, whatever separators were typed.
  auto first = ask("a@x.test, <b@x.test> c@x.test");
  ASSERT_EQ(first.status(), 200) << first.body();
  EXPECT_TRUE(answerOf(first)["pending"].asBool());
  ASSERT_EQ(jobs().size(), 1u);
  auto job = json::parse(store::Read(jobs()[0].string()).value()).value();
  EXPECT_EQ(job["to"].str(), "a@x.test, b@x.test, c@x.test");
  EXPECT_EQ(job["by"].str(), "Ann");
  // With the first request these nine make ten, the most accepted within the hour. The refused
  // requests above weren't counted, or the limit would come sooner.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ask("a@x.test").status(), 200) << i;
  auto eleventh = ask("a@x.test");
  EXPECT_EQ(eleventh.status(), 429);
  EXPECT_EQ(answerOf(eleventh)["error"].str(), "That's a lot of emails - try again in a little while.");
  // The eleventh request was stopped before a job was written.
  EXPECT_EQ(jobs().size(), 10u);
  EXPECT_EQ(email(R"({"kind":"quote","id":"Q-27-1001","to":"a@x.test"})", sessionFor({"sysA"}, "dev002")).status(), 429)
      << "another phone of the same account shares the count";
  // The same system under another account id, which shows that the count belongs to the account
  // and not to the key system.
  Session other = sessionFor({"sysA"});
  other.account.id = "acc2";
  EXPECT_EQ(email(R"({"kind":"quote","id":"Q-27-1001","to":"a@x.test"})", other).status(), 200) << "counted apart";
  // Moves the fixture's fake clock past the hour, so the test doesn't really wait.
  clock_.advance(std::chrono::minutes(61));
  EXPECT_EQ(ask("a@x.test").status(), 200) << "an hour later";
}

TEST_F(CustDocs, TheRunnersResultIsWaitedForAndTakenOnce) {
  quote("Q-27-1001", std::string(R"(,"systemId":"sysA","status":"sent",)") + kLines);
  // The runner's stand-in: answers each new job with the next result.
  std::vector<std::string> results = {R"({"ok":true})", R"({"ok":false,"error":"Email isn't set up on the office PC."})",
                                      R"({"ok":false,"error":"The mail server said no."})", "not json"};
  std::atomic<bool> stop{false};
  // Each request waits for its result before the next is sent, so jobs appear one at a time and
  // take the results in the order given.
  std::thread runner([&] {
    std::size_t next = 0;
    std::set<std::string> seen;
    while (!stop && next < results.size()) {
      for (const auto& j : jobs()) {
        // A job file may still be there on the next pass; without this check it would use up a
        // result meant for a later request.
        if (seen.contains(j.stem().string())) continue;
        seen.insert(j.stem().string());
        (void)store::WriteAtomic(outbox().string() + "/" + j.stem().string() + ".done", results[next++], "test");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto ask = [&] { return email(R"({"kind":"quote","id":"Q-27-1001","to":"a@x.test"})", session_); };
  auto a = ask();
  EXPECT_EQ(a.status(), 200);
  EXPECT_EQ(a.body(), "{\"ok\":true}\n");
  // The sentence for the customer when the office can't send mail at all. It replaces the runner's
  // "isn't set up" text, whereas another error from the runner is passed on as it is.
  const std::string noMail = "Email isn't working at the office right now - use 📄 Save / print instead, or call us.";
  a = ask();
  EXPECT_EQ(a.status(), 502);
  EXPECT_EQ(answerOf(a)["error"].str(), noMail);
  a = ask();
  EXPECT_EQ(answerOf(a)["error"].str(), "The mail server said no.");
  a = ask();
  EXPECT_EQ(answerOf(a)["error"].str(), noMail) << "an undecodable result counts as no sentence";
  // The thread works on this test's local variables by reference, so it must have ended before
  // they go, and before the folder is looked through.
  stop = true;
  runner.join();
  for (const auto& e : fs::directory_iterator(outbox())) EXPECT_NE(e.path().extension(), ".done") << "results taken";

  // No runner: pending with the job; asking with that job later gets its result.
  setDocEmailWaitForTest(2, std::chrono::milliseconds(1));
  // The runner has ended, so both looks find nothing and the answer hands back the job id instead.
  a = ask();
  ASSERT_TRUE(answerOf(a)["pending"].asBool()) << a.body();
  std::string job = answerOf(a)["job"].str();
  EXPECT_TRUE(fs::exists(outbox() / (job + ".json"))) << "the job stays in the outbox";
  (void)store::WriteAtomic(outbox().string() + "/" + job + ".done", R"({"ok":true})", "test");
  // The job id alone is enough here: no kind, document or address is sent again, and the result
  // written above is picked up.
  a = email(R"({"job":")" + job + R"("})", session_);
  EXPECT_EQ(a.body(), "{\"ok\":true}\n");
  // The job id becomes part of a file name, so one that leads out of the outbox is refused.
  EXPECT_EQ(email(R"({"job":"../x"})", session_).status(), 400);
}

}  // namespace
}  // namespace tessary::portal
