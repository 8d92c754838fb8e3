// The survey report from the phone and the customer portal's jobs, on the running field program
// over real HTTP with a technician signed in and a real SMTP peer: the report with its live quotes,
// the e-mail draft's values, the refusals, the message as received (plans and documents within
// 20 MiB), the note on the survey kept over a save made meanwhile, and the outbox runner's jobs,
// also with two programs on one folder.

#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "shared/proddocs/proddocs.h"
#include "shared/quotedoc/testquotes.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/surveyreport/merge.h"
#include "shared/surveyreport/report.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace pt = pdf::testing;
namespace qt = quotedoc::testing;
using tessary::testing::Answer;
using tessary::testing::http;
using tessary::testing::writeFile;

constexpr int64_t kKiB = 1024;
// Signed 64-bit, like the byte sums below, which subtract sizes from the 20 * kMiB limit
// (20,971,520 bytes).
constexpr int64_t kMiB = 1024 * 1024;

// Runs pdfinfo on the bytes and reads the number behind "Pages:"; the 6 is that label's length,
// and stoi skips the padding. Without the label it gives -1, and two unreadable files still fail
// the comparison below, as -1 isn't -1 + 3.
int pages(const std::string& pdf) {
  std::string info = pt::runOn(pdf, {"pdfinfo"}).out;
  std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

using mail::testing::leaves;
std::string data(const json::Value& part) { return mail::testing::partData(part); }
// Text that doesn't parse gives a default Value and no failure here, so the caller's expectations
// on the fields have to catch it.
json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }
// Headers come as [name, value] pairs. The first one spelled exactly "Subject" wins, and "" means
// there was none.
std::string subjectOf(const json::Value& msg) {
  for (const auto& h : msg["headers"].array())
    if (h.at(0).str() == "Subject") return h.at(1).str();
  return "";
}

// A survey record: title "" for none, n door objects.
std::string surveyJSON(const std::string& id, const std::string& title, int doors, const std::string& more = "") {
  // With i = 1 this appends ,{"id":"op000001","door":"101"}. The counter fills the last place of
  // an eight-character id, so the ids keep their length up to ten doors.
  std::string openings;
  for (int i = 0; i < doors; ++i) openings += std::string(i ? "," : "") + R"({"id":"op00000)" + std::to_string(i) + R"(","door":"10)" + std::to_string(i) + "\"}";
  // A stray string among the door objects: one door gives an array of two entries, and the texts
  // must still say "(1 door)".
  if (doors > 0) openings += R"(,"not a door")";
  // The arguments are pasted in unescaped, and more lands right behind the openings array, so it
  // has to start with a comma.
  return R"({"id":")" + id + R"(","title":")" + title + R"(","created":"2026-03-05T16:00:00Z","createdBy":"Ann Lee",)"
         R"("customer":{"name":"Oak Clinic","site":"North wing","contact":"Pat Doe","email":"pat@oak.test"},)"
         R"("openings":[)" + openings + "]" + more + "}";
}

// Holds one data folder, an optional SMTP peer and the field programs running on that folder. A
// test calls peer() before start(), since start() writes the peer's port into the program's
// settings; call() then talks to the first program in fields_. Records are read and written
// straight in the store, so a test sees what is on disk and not only what the program answers.
class SurveyMail : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    ASSERT_TRUE(store::Write(data_, store::Company, "company", qt::kProfile));
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-mall", qt::kThirdPartySystem));
    // Gives the site contact and the bill-to company different addresses, so a draft shows which
    // one it picked. Each nested object is set back into its parent after the change, contact into
    // sigCard and then sigCard into the system.
    json::Value mall = parsed(qt::kThirdPartySystem);
    json::Value sig = mall["sigCard"];
    json::Value contact = sig["contact"];
    contact.set("email", "cy@mall.test");
    sig.set("contact", contact);
    mall.set("sigCard", sig);
    json::Value bill = mall["billTo"];
    bill.set("email", "ap@mallmgmt.test");
    mall.set("billTo", bill);
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-mall", json::encode(mall)));
    testing::writeAnnWithMail(root_ / "data");
    ca_ = mail::testing::makeTestCA(root_);
    // Two quotes are listed on the survey itself, and two point back to it by fromSurvey. The
    // survey lists Q-26-1004 ahead of Q-1001, so following the list gives a different order from
    // following the order of these writes.
    putQuote("Q-1001", R"("status":"sent")");
    putQuote("Q-26-1004", R"("status":"accepted")");
    putQuote("Q-26-1002", R"("status":"draft","fromSurvey":"svmain01")");
    putQuote("Q-26-1003", R"("status":"declined","fromSurvey":"svmain01")");
    ASSERT_TRUE(store::Write(data_, store::Surveys, "svmain01",
                             surveyJSON("svmain01", "Main", 1, R"(,"quotes":["Q-26-1004","Q-1001"])")));
  }
  void TearDown() override {
    // A program that a test has already stopped but left in fields_ gets a second stop() here.
    for (auto& p : fields_) p->stop();
  }
  // The extra fields carry the status and the links to a survey or order. Id and number are set to
  // the same value, and the far validity date keeps results from hanging on the day of the run. A
  // failed ASSERT leaves just this helper, as in the other helpers, and the test itself goes on.
  void putQuote(const std::string& id, const std::string& more) {
    json::Value q = qt::quote(more);
    q.set("id", id);
    q.set("no", id);
    q.set("validUntil", "2099-12-31");
    q.set("updated", "2026-03-05T16:00:00.000Z");
    ASSERT_TRUE(store::Write(data_, store::Quotes, id, json::encode(q)));
  }
  // Starts the SMTP peer with STARTTLS and one login; start() writes the same user and password
  // into the program's settings. Further arguments are handed to the peer's script as they are.
  void peer(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(),
                                  "--tls", "starttls", "--user", "office@shop.test", "--password", "app-pass-1"};
    args.insert(args.end(), more.begin(), more.end());
    smtp_ = std::make_unique<mail::testing::Peer>(PEERS_SCRIPT, root_ / "smtp", args);
    ASSERT_GT(smtp_->port(), 0);
  }
  // A field program on the data folder (its own settings under root_/name); signed in as Ann.
  testing::FieldProgram& start(const std::string& name = "a", bool mail = true) {
    // Each name gets its own home folder and settings while dataDir stays the same, which is how
    // two programs come to share one folder.
    fs::path home = root_ / name;
    tessary::testing::prepareRoot(home);
    std::string cfg = R"({"dataDir": ")" + data_ + "\"";
    // Without a peer, or with mail false, the settings have no mail block. The second way gives an
    // office without e-mail while the peer still listens, so a test can show that nothing arrived.
    if (smtp_ && mail)
      cfg += R"(, "mail": {"host":"localhost","port":)" + std::to_string(smtp_->port()) +
             R"(,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test"})";
    writeFile(home / "appdata/TessaryRovarin/field.json", cfg + "}");
    // The search for a free port begins 20 higher for each program still in fields_: the first
    // looks from kBasePort, the second from kBasePort + 20. The program is handed the distance
    // from its base port, not the port itself.
    int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort + 20 * static_cast<int>(fields_.size()), 10) -
                 testing::FieldProgram::kBasePort;
    // SSL_CERT_FILE makes the test CA a trusted root for the program, so that the peer's
    // certificate passes its check.
    fields_.push_back(std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, home, offset, std::vector<std::string>{"--background"},
        std::vector<std::string>{"SSL_CERT_FILE=" + ca_.caFile.string()}));
    EXPECT_TRUE(fields_.back()->waitReady());
    // Signs in once and keeps the cookie for later programs. A test that replaces the first
    // program with one from another home clears cookie_ first, so that the new one gives its own.
    if (cookie_.empty()) cookie_ = testing::phoneSignIn(fields_.back()->port(), "ann lee", "246810");
    EXPECT_FALSE(cookie_.empty());
    return *fields_.back();
  }
  // Asks the first program in fields_, not the latest, with the signed-in cookie. To reach a newly
  // started one, the earlier ones must be cleared out of the list.
  Answer call(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return http(fields_.front()->port(),
                {.method = method, .target = target, .headers = {{"Cookie", cookie_}, {"X-WDL", "1"}}, .body = body});
  }
  // Reads the record from the store without the program's help; a missing one ends up as
  // parsed("").
  json::Value survey(const std::string& id) const {
    return parsed(store::Get(data_, store::Surveys, id).value_or(""));
  }
  std::vector<json::Value> parts(int n) const {
    std::vector<json::Value> out;
    leaves(smtp_->message(n)["tree"], out);
    return out;
  }
  void plan(const std::string& sid, const std::string& pid, int64_t size) const {
    // Exactly size bytes, four for the PDF mark and the rest filler, because the limit test counts
    // to the byte. A size below 4 would turn the fill count into a huge unsigned number.
    ASSERT_TRUE(store::PutBlob(data_, store::SurveyPhotos.Sub(sid), pid + ".pdf", "%PDF" + std::string(size - 4, 'p')));
  }

  // Declared first and therefore destroyed last: the programs and the peer, declared further down,
  // are gone before the folder they work in.
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
  mail::testing::TestCA ca_;
  std::unique_ptr<mail::testing::Peer> smtp_;
  std::vector<std::unique_ptr<testing::FieldProgram>> fields_;
  std::string cookie_;
};

TEST_F(SurveyMail, TheReportCarriesTheLiveQuotesInOrder) {
  start();
  Answer a = call("/api/survey.pdf?s=svmain01");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "application/pdf");
  EXPECT_EQ(a.header("cache-control"), "no-store");
  EXPECT_EQ(a.header("content-disposition"), "inline; filename=\"Door and lock survey - Oak Clinic.pdf\"");
  // The survey alone (no quotes listed, none made from it) is the reference for the page count.
  ASSERT_TRUE(store::Write(data_, store::Surveys, "svalone1", surveyJSON("svalone1", "Main", 1)));
  Answer alone = call("/api/survey.pdf?s=svalone1");
  ASSERT_EQ(alone.status, 200);
  // Each of the three quotes adds one page to the survey's own. The draft made from the survey
  // counts, though the survey doesn't list it.
  EXPECT_EQ(pages(a.body), pages(alone.body) + 3) << "Q-26-1004, Q-1001, Q-26-1002; the declined one left out";
  std::string words = pt::pdfWords(a.body);
  std::size_t q4 = words.find("Q-26-1004"), q1 = words.find("Q-1001"), q2 = words.find("Q-26-1002");
  ASSERT_NE(q2, std::string::npos) << words.substr(0, 400);
  // Checking q2 alone beforehand is enough: npos is the largest size_t, so a missing Q-26-1004 or
  // Q-1001 would break this chain.
  EXPECT_TRUE(q4 < q1 && q1 < q2);
  EXPECT_EQ(words.find("Q-26-1003"), std::string::npos);
  // The one merge the office programs serve, for the same sender: the same file.
  auto rec = store::GetMapExact(data_, store::Surveys, "svmain01");
  ASSERT_TRUE(rec);
  auto own = surveyreport::buildSurveyPDF(data_, *rec, "ann@acme.test", "");
  ASSERT_TRUE(own);
  // Compares byte for byte, so building the report twice from the same record and sender has to
  // give identical bytes. EXPECT_TRUE keeps a failure from printing two whole PDFs.
  EXPECT_TRUE(a.body == surveyreport::svWithQuotes(data_, *rec, *own, "ann@acme.test",
                                                    surveyreport::quoteDrawer(quotedoc::QuoteLayout::Office)));

  // An id in capitals, one that is too short and a well-formed one without a record get the same
  // plain 404, so the answer doesn't tell them apart.
  for (const char* bad : {"SVMAIN01", "sv01", "svnone01"}) {
    Answer b = call(std::string("/api/survey.pdf?s=") + bad);
    EXPECT_EQ(b.status, 404) << bad;
    EXPECT_EQ(b.body, "404 page not found\n") << bad;
  }
  // The same good id without the cookie stops at the sign-in check.
  EXPECT_EQ(http(fields_.front()->port(), {.target = "/api/survey.pdf?s=svmain01"}).status, 401);
}

TEST_F(SurveyMail, TheDraftsValues) {
  peer();
  start();
  struct Case {
    std::string id, record, inBody;
  };
  // Covers one door, none and several, for the singular and the plural. The empty title must take
  // its dash and quotation marks with it: "(0 doors). It shows".
  for (const Case& c : std::vector<Case>{
           {"svone001", surveyJSON("svone001", "Main", 1), "(1 door) - \"Main\". It shows"},
           {"svnone01", surveyJSON("svnone01", "", 0), "(0 doors). It shows"},
           {"svthree1", surveyJSON("svthree1", "East", 3), "(3 doors) - \"East\". It shows"}}) {
    ASSERT_TRUE(store::Write(data_, store::Surveys, c.id, c.record));
    Answer a = call("/api/survey/mail?s=" + c.id);
    ASSERT_EQ(a.status, 200) << a.body;
    json::Value v = parsed(a.body);
    EXPECT_NE(v["body"].str().find(c.inBody), std::string::npos) << v["body"].str();
    // The greeting takes the first name out of the contact "Pat Doe", and the date checked next
    // comes from the survey's created time.
    EXPECT_TRUE(v["body"].str().starts_with("Hello Pat,")) << v["body"].str();
    EXPECT_NE(v["body"].str().find("March 5, 2026"), std::string::npos);
    EXPECT_EQ(v["subject"].str(), "Door & lock survey - Oak Clinic - North wing from Acme Lock & Key") << c.id;
    EXPECT_EQ(v["to"].str(), "pat@oak.test");
    // A survey that hasn't been mailed has no list of notes at all, which reads as null and not as
    // an empty array.
    EXPECT_TRUE(v["emailed"].isNull());
    EXPECT_TRUE(v["ready"].asBool());
    EXPECT_TRUE(v["choices"].isNull());
  }
  // A key system billed to another company: the two choices, To still the site contact's.
  ASSERT_TRUE(store::Write(data_, store::Surveys, "svmall01",
                           surveyJSON("svmall01", "Mall", 2, R"(,"systemId":"sys-mall","emailed":[{"to":"x@y.test"}])")));
  json::Value v = parsed(call("/api/survey/mail?s=svmall01").body);
  EXPECT_EQ(v["to"].str(), "cy@mall.test");
  EXPECT_EQ(json::encode(v["choices"]),
            R"([{"email":"ap@mallmgmt.test","label":"🏢 Bill to · Mall Management LLC"},)"
            R"({"email":"cy@mall.test","label":"📍 Job site · Riverside Mall - East wing"}])");
  EXPECT_EQ(json::encode(v["emailed"]), R"([{"to":"x@y.test"}])");
  // Differs from the stored svone001 by case alone, and counts as not there.
  Answer missing = call("/api/survey/mail?s=SVONE001");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(parsed(missing.body)["error"].str(), "This survey isn't at the office yet.");
}

TEST_F(SurveyMail, RefusalsSendNothing) {
  peer();
  start();
  // Kept as text, so that the last line can show the record didn't change by a single byte.
  std::string before = store::Get(data_, store::Surveys, "svmain01").value_or("");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"id":"SVMAIN01","to":"a@x.test"})", 404, "This survey isn't at the office yet - try again in a moment."},
           {R"({"id":"svm01","to":"a@x.test"})", 404, "This survey isn't at the office yet - try again in a moment."},
           {R"({"id":"svmain01","to":"a@x.test, b@x"})", 400, "\"b@x\" isn't an email address."},
           {R"({"id":"svmain01","to":"a@x.test\r\nBcc: c@x.test"})", 400, "\"a@x.test\r\nBcc:\" isn't an email address."},
           {R"({"id":"svmain01","to":" ;, "})", 400, "Enter the customer's email address (up to 5)."},
           {R"({"id":"svmain01","to":"a@x.test;b@x.test,c@x.test d@x.test e@x.test f@x.test"})", 400,
            "Enter the customer's email address (up to 5)."},
           {R"({"id":"svmain01","to":"a@x.test","body":")" + std::string(70000, 'n') + "\"}", 404,
            "This survey isn't at the office yet - try again in a moment."}}) {
    Answer a = call("/api/survey/email", "POST", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 60) << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.body.substr(0, 60);
  }
  Answer get = call("/api/survey/email");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "method not allowed\n");
  // Moving the folder away stands for an office PC that can't be reached. The answers are
  // collected first and judged after the folder is back, as the rest of the test needs it.
  fs::rename(data_, data_ + ".away");
  std::vector<Answer> away{call("/api/survey.pdf?s=svmain01"), call("/api/survey/mail?s=svmain01"),
                           call("/api/survey/email", "POST", R"({"id":"svmain01","to":"a@x.test"})")};
  fs::rename(data_ + ".away", data_);
  for (const Answer& a : away) {
    EXPECT_EQ(a.status, 503) << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(),
              "The office data folder can't be reached right now. Check that the office PC is on and can open the "
              "shared folder.");
  }
  // call() uses the front of the list, so the first program has to leave it before the one without
  // mail settings can answer.
  fields_.front()->stop();
  fields_.clear();
  cookie_.clear();
  start("b", false);
  Answer nomail = call("/api/survey/email", "POST", R"({"id":"svmain01","to":"a@x.test"})");
  EXPECT_EQ(nomail.status, 409);
  EXPECT_EQ(parsed(nomail.body)["error"].str(),
            "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
            "Technician Setup page.");
  // The peer has been running through every case above, so a first message from any of them would
  // lie here.
  EXPECT_FALSE(fs::exists(smtp_->out() / "msg1.json"));
  EXPECT_EQ(store::Get(data_, store::Surveys, "svmain01").value_or(""), before);
}

// Plans in list order within 20 MiB together with the report: the one that would pass it is left
// out and the later ones still go; documents only in the room left.
TEST_F(SurveyMail, TheMessageWithPlansAndDocumentsAndTheNoteKeptOverASave) {
  auto fits = proddocs::prodSave(data_, "fits.pdf", "", "Ann", "%PDF" + std::string(5000, 'd'));
  ASSERT_TRUE(fits);
  fs::path hold = root_ / "hold";
  peer({"--hold", hold.string()});
  start();
  json::Value s = survey("svmain01");
  // Six plans for the different outcomes: two small ones, one without a name, one too big, one
  // whose name already ends in .PDF, one without a stored file and one with a bad id.
  s.set("plans", parsed(R"([{"id":"plan000001","name":"Layout"},{"id":"plan000002","name":""},)"
                        R"({"id":"plan000003","name":"Big"},{"id":"plan000004","name":"plan.PDF"},)"
                        R"({"id":"plan000005","name":"A picture plan"},{"id":"BAD","name":"bad"}])"));
  ASSERT_TRUE(store::Write(data_, store::Surveys, "svmain01", json::encode(s)));
  // Measured after the plans are on the survey, since the sums below need the size of the report
  // that will be attached. The product documents are added later, so the sums also rest on those
  // not changing its size.
  int64_t report = static_cast<int64_t>(call("/api/survey.pdf?s=svmain01").body.size());
  ASSERT_GT(report, 1000);
  int64_t small = 100 * kKiB;
  // With the report, Layout and plan 2 it would pass 20 MiB by one byte; the plan after it fits.
  int64_t big = 20 * kMiB - report - small - 10 * kKiB + 1;
  // With a report of 50,000 bytes, big is 20,971,520 - 50,000 - 102,400 - 10,240 + 1 = 20,808,881,
  // and report, Layout, plan 2 and Big come to 20,971,521, one over the limit. Skipping Big leaves
  // 162,640 in use, so the 10,240 of plan.PDF still fit.
  plan("svmain01", "plan000001", small);
  plan("svmain01", "plan000002", 10 * kKiB);
  plan("svmain01", "plan000003", big);
  plan("svmain01", "plan000004", 10 * kKiB);
  // A document one byte over the room the report and plans leave, then one that fits.
  auto huge = proddocs::prodSave(data_, "huge.pdf", "", "Ann",
                                 "%PDF" + std::string(20 * kMiB - report - small - 20 * kKiB + 1 - 4, 'h'));
  ASSERT_TRUE(huge);
  // For that same report the four attached files take 172,880 bytes and leave 20,798,640; huge.pdf
  // has 20,798,641 and stays out, while fits.pdf with its 5,004 goes along. The large one is
  // listed first to show that it doesn't end the search.
  s.set("prodDocs", parsed("[\"" + huge->id + "\",\"" + fits->id + "\"]"));
  ASSERT_TRUE(store::Write(data_, store::Surveys, "svmain01", json::encode(s)));
  // Runs beside the test because the request doesn't return until the mail is through, and the
  // survey has to change before that. The future waits for the call when it is destroyed, so the
  // captured references outlive it. Subject and body hold nothing but white space, which must
  // bring in the draft's own texts.
  auto answer = std::async(std::launch::async, [&] {
    return call("/api/survey/email", "POST", R"({"id":"svmain01","to":"a@x.test; b@x.test","subject":" \r\n ","body":"  \n"})");
  });
  // Once the peer has written this file the program has already read the survey and built the
  // message, so the save that follows falls between its reading and its note.
  ASSERT_FALSE(mail::testing::waitForFile(smtp_->out() / "msg1.json").empty());
  // A phone saves the survey while the mail is on its way.
  json::Value changed = survey("svmain01");
  changed.set("title", "Saved meanwhile");
  ASSERT_TRUE(store::Write(data_, store::Surveys, "svmain01", json::encode(changed)));
  writeFile(hold, "go");
  Answer a = answer.get();
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, "{\"ok\":true,\"to\":[\"a@x.test\",\"b@x.test\"]}\n");

  json::Value msg = smtp_->message(1);
  EXPECT_EQ(json::encode(msg["rcpt_tos"]), R"(["a@x.test","b@x.test"])");
  std::vector<std::string> names;
  std::string text;
  for (const auto& p : parts(1)) {
    if (p["filename"].isString()) names.push_back(p["filename"].str());
    else if (p["type"].str() == "text/plain") text = data(p);
    EXPECT_NE(p["type"].str(), "text/html") << "plain text only";
  }
  // Big, the plan without a stored file, the bad id and huge.pdf are missing. The nameless plan is
  // called after its place in the list, and plan.PDF doesn't get a second ending.
  EXPECT_EQ(names, (std::vector<std::string>{"Door and lock survey - Oak Clinic.pdf", "Layout.pdf", "Floor plan 2.pdf",
                                             "plan.PDF", "fits.pdf"}));
  EXPECT_NE(text.find("(1 door) - \"Main\""), std::string::npos) << "the draft's body: " << text;
  EXPECT_NE(text.find("ann@acme.test"), std::string::npos) << "signed for the technician";
  EXPECT_EQ(subjectOf(msg), "Door & lock survey - Oak Clinic - North wing from Acme Lock & Key");

  json::Value after = survey("svmain01");
  // Title and note must both be there: the note has to go onto the survey as it stands after the
  // sending. Writing back the copy read beforehand would undo the phone's save.
  EXPECT_EQ(after["title"].str(), "Saved meanwhile");
  ASSERT_EQ(after["emailed"].array().size(), 1u) << json::encode(after);
  const json::Value& e = after["emailed"].array()[0];
  EXPECT_EQ(e["to"].str(), "a@x.test, b@x.test");
  EXPECT_EQ(e["by"].str(), "Ann Lee");
  auto at = timefmt::parseRfc3339(e["at"].str());
  ASSERT_TRUE(at) << e["at"].str();
  EXPECT_LT(std::chrono::abs(tessary::now() - *at), std::chrono::minutes(5));
  EXPECT_EQ(json::encode(parsed(call("/api/survey/mail?s=svmain01").body)["emailed"]), json::encode(after["emailed"]));

  // A long message goes cut at 20,000 bytes on a character boundary.
  std::string longBody = std::string(19999, 'x') + "é and more";
  // The é takes bytes 20,000 and 20,001, so a cut at 20,000 would split it and has to fall before
  // it. The hold file still exists from the first message, so this call can run without a second
  // thread.
  ASSERT_EQ(call("/api/survey/email", "POST",
                 R"({"id":"svmain01","to":"a@x.test","subject":"Your\nsurvey","body":")" + longBody + "\"}")
                .status,
            200);
  json::Value second = smtp_->message(2);
  // The line break in the subject became a space, which keeps the header on one line.
  EXPECT_EQ(subjectOf(second), "Your survey");
  for (const auto& p : parts(2))
    if (p["type"].str() == "text/plain" && !p["filename"].isString()) {
      std::string got = data(p);
      std::erase(got, '\r');
      EXPECT_EQ(got.substr(0, 19999), std::string(19999, 'x'));
      // Carriage returns are removed first; the bound then leaves two bytes beyond the 19,999 x's,
      // enough for a line end but not for the rest of the text.
      EXPECT_LE(got.size(), 20001u) << "nothing past the cut";
      EXPECT_EQ(got.find("and more"), std::string::npos);
    }
  // The second sending is added behind the first note and doesn't replace it.
  EXPECT_EQ(survey("svmain01")["emailed"].array().size(), 2u);
}

// ---- the portal outbox runner ----

class PortalRunner : public SurveyMail {
 protected:
  // A job waits here as id.json, is id.work while a runner has it, and leaves its result as
  // id.done.
  fs::path box() const { return fs::path(data_) / "zuriredu/portal/outbox"; }
  // Writes a job the way the portal leaves it. The time defaults to now because a request more
  // than a day old is refused; a test passes its own time to get that refusal.
  void job(const std::string& id, const std::string& kind, const std::string& ref, const std::string& to = "",
           const std::string& by = "Pat's iPhone", const std::string& at = "") const {
    json::Value j = json::Value::newObject();
    j.set("kind", kind);
    j.set("ref", ref);
    j.set("to", to);
    j.set("by", by);
    j.set("at", at.empty() ? timefmt::formatUtc(tessary::now()) : at);
    writeFile(box() / (id + ".json"), json::encode(j));
  }
  // Waits up to a minute for the result, as the runner works in passes and a sending takes its
  // time. If none comes, the text is empty and the caller's comparison fails.
  json::Value done(const std::string& id) const {
    return parsed(mail::testing::waitForFile(box() / (id + ".done"), std::chrono::seconds(60)));
  }
  // The content carries no date, so the runner can tell the age from the file's modification time
  // alone, which is set back here.
  void aged(const std::string& name, std::chrono::hours h) const {
    writeFile(box() / name, "{}");
    fs::last_write_time(box() / name, fs::file_time_type::clock::now() - h);
  }
};

TEST_F(PortalRunner, TheJobsTable) {
  peer();
  // Two orders side by side: WO-7 has a declined quote and an open one, WO-8 an accepted quote, an
  // open one and a draft tied to it by fromOrder instead of orderId.
  putQuote("Q-26-2001", R"("status":"declined","orderId":"WO-7")");
  putQuote("Q-26-2002", R"("status":"accepted","orderId":"WO-8")");
  putQuote("Q-26-2003", R"("status":"sent","orderId":"WO-8")");
  putQuote("Q-26-2004", R"("status":"draft","fromOrder":"WO-8")");
  putQuote("Q-26-2005", R"("status":"sent","orderId":"WO-7")");
  fs::create_directories(box());
  // One hour to either side of 48: the files of 49 hours must go and the one of 47 must stay.
  aged("old00001.done", std::chrono::hours(49));
  aged("new00001.done", std::chrono::hours(47));
  aged("old00002.work", std::chrono::hours(49));
  job("abc1234", "quote", "Q-1001", "a@x.test");       // seven characters
  job("abcDEF12", "quote", "Q-1001", "a@x.test");      // upper case
  job("aaaa0001", "quoteAnswer", "Q-26-2001");
  job("aaaa0002", "quoteAnswer", "Q-26-2002");
  job("aaaa0003", "quote", "Q-26-10a", "a@x.test");
  // A name of 100 letters with spaces behind it, to show that the note cuts it to 60 before adding
  // its own ending.
  job("aaaa0004", "survey", "svmain01", "cust@x.test", std::string(100, 'p') + "  ");
  job("aaaa0005", "survey", "svmain01", "not an address");
  job("aaaa0006", "quote", "Q-1001", "a@x.test", "", "2026-01-01T00:00:00Z");
  job("aaaa0007", "fax", "Q-1001");
  writeFile(box() / "aaaa0008.json", "not json");
  job("aaaa0009", "quote", "Q-1001", "q@x.test", "");
  start();

  EXPECT_EQ(json::encode(done("aaaa0001")), R"({"ok":true})");
  EXPECT_EQ(json::encode(done("aaaa0002")), R"({"ok":true})");
  EXPECT_EQ(json::encode(done("aaaa0003")), R"({"error":"That couldn't be found.","ok":false})");
  json::Value sent = done("aaaa0004");
  EXPECT_TRUE(sent["ok"].asBool()) << json::encode(sent);
  EXPECT_EQ(json::encode(sent["to"]), R"(["cust@x.test"])");
  // The address field is split at spaces before it is checked, so the message names just the first
  // piece, "not".
  EXPECT_EQ(json::encode(done("aaaa0005")), R"({"error":"\"not\" isn't an email address.","ok":false})");
  EXPECT_EQ(json::encode(done("aaaa0006")), R"({"error":"This request is more than a day old - ask again.","ok":false})");
  EXPECT_EQ(json::encode(done("aaaa0007")), R"({"error":"That couldn't be found.","ok":false})");
  EXPECT_EQ(json::encode(done("aaaa0008")), R"({"error":"The request couldn't be read.","ok":false})");
  EXPECT_EQ(json::encode(done("aaaa0009")), R"({"ok":true,"to":["q@x.test"]})");
  std::this_thread::sleep_for(std::chrono::seconds(4));  // one more pass
  EXPECT_TRUE(fs::exists(box() / "abc1234.json")) << "never taken, never removed";
  EXPECT_TRUE(fs::exists(box() / "abcDEF12.json"));
  EXPECT_FALSE(fs::exists(box() / "old00001.done"));
  EXPECT_FALSE(fs::exists(box() / "old00002.work"));
  EXPECT_TRUE(fs::exists(box() / "new00001.done"));
  // The working files must be gone once a job has its result, after a success and after a failure
  // alike.
  for (const char* id : {"aaaa0001", "aaaa0004", "aaaa0008"}) EXPECT_FALSE(fs::exists(box() / (std::string(id) + ".work")));

  // The declined answer cancelled nothing; the accepted one the other open quotes of its order.
  auto status = [&](const std::string& id) {
    return parsed(store::Get(data_, store::Quotes, id).value_or(""))["status"].str();
  };
  // Q-26-2005 shares its order with the declined quote and stays open; the next two share theirs
  // with the accepted one.
  EXPECT_EQ(status("Q-26-2005"), "sent");
  EXPECT_EQ(status("Q-26-2003"), "cancel");
  EXPECT_EQ(status("Q-26-2004"), "cancel");
  EXPECT_EQ(parsed(store::Get(data_, store::Quotes, "Q-26-2003").value_or(""))["updatedBy"].str(), "Customer (app)");

  // The survey went with the default text signed with the company's own e-mail, noted as the app's.
  json::Value e = survey("svmain01")["emailed"].array().at(0);
  EXPECT_EQ(e["by"].str(), std::string(60, 'p') + " (customer app)");
  EXPECT_EQ(e["to"].str(), "cust@x.test");
  // Four messages: two answer notices to the office, the survey and the quote, in some order.
  int surveyMsg = 0, notices = 0, quotes = 0;
  // The order of arrival isn't fixed, so each message is told by its subject or its recipient and
  // not by its number.
  for (int n = 1; n <= 4; ++n) {
    json::Value m = smtp_->message(n);
    if (subjectOf(m).starts_with("Door & lock survey")) surveyMsg = n;
    if (subjectOf(m).starts_with("Quote Q-26-200")) ++notices;
    quotes += m["rcpt_tos"].at(0).str() == "q@x.test" ? 1 : 0;
  }
  EXPECT_EQ(notices, 2) << "both answers notified the office";
  EXPECT_EQ(quotes, 1);
  // Zero would mean that no survey message was found, and parts() would then be asked for a
  // message that doesn't exist.
  ASSERT_GT(surveyMsg, 0);
  for (const auto& p : parts(surveyMsg))
    if (p["type"].str() == "text/plain" && !p["filename"].isString()) {
      std::string t = data(p);
      EXPECT_NE(t.find("(1 door) - \"Main\""), std::string::npos) << t;
      EXPECT_EQ(t.find("ann@acme.test"), std::string::npos) << "no technician behind a portal job";
    }
}

// The rename is the claim: two programs on one folder, jobs dropped in rounds while both run
// their passes, each job answered once and its notice sent once.
TEST_F(PortalRunner, TwoRunnersOnOneFolderRunEachJobOnce) {
  peer();
  putQuote("Q-26-3001", R"("status":"declined")");
  start("a");
  start("b");
  // Made when both programs are already running, so their first passes may meet a missing folder
  // and must carry on.
  fs::create_directories(box());
  const int kJobs = 24;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kJobs / 3; ++i) {
      char id[16];
      // Gives job00000 to job02007, eight lower-case letters and digits, the form of id the runner
      // takes.
      std::snprintf(id, sizeof id, "job%02d%03d", round, i);
      job(id, "quoteAnswer", "Q-26-3001");
    }
    // The pause spreads the three drops over different moments of the two programs' passes, giving
    // them more chances to reach for the same job.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < kJobs / 3; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "job%02d%03d", round, i);
      EXPECT_EQ(json::encode(done(id)), R"({"ok":true})") << id;
    }
  // Each of the 24 answers sends one notice, so message 24 must come, and a job run twice would
  // show as message 25. The wait after it gives a late one time to arrive.
  ASSERT_FALSE(mail::testing::waitForFile(smtp_->out() / ("msg" + std::to_string(kJobs) + ".json")).empty());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(smtp_->out() / ("msg" + std::to_string(kJobs + 1) + ".json"))) << "a job ran twice";
}

// The customers' app asks for a quote by e-mail: the portal leaves the job, the runner of this
// program sends it (or says the office's mail isn't set up), and the portal answers with the
// result. The portal runs on the same data folder.
TEST_F(PortalRunner, TheCustomersAppHearsHowItsEmailWent) {
  peer();
  // The account reaches the quote through this system: its systemIds name sys-oak, whose customer
  // is the Oak Clinic.
  ASSERT_TRUE(store::Write(data_, store::Systems, "sys-oak", R"({"id":"sys-oak","customer":"Oak Clinic"})"));
  const std::string key = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
  writeFile(fs::path(data_) / "zuriredu/portal/accounts.json",
            R"({"accounts":[{"id":"acc1","name":"Oak Clinic","systemIds":["sys-oak"],"key":")" + key + R"(","pin":"123456"}]})");
  fs::path home = root_ / "portal";
  tessary::testing::prepareRoot(home);
  writeFile(home / "appdata/TessaryCustomerPortal/settings.json", R"({"dataDir":")" + data_ + "\"}");
  int offset = tessary::testing::freePortAbove(web::baseport::kPortalPublic + 40, 10) - web::baseport::kPortalPublic;
  tessary::testing::ProgramUnderTest portal(
      home, offset,
      {.binary = PORTAL_PROGRAM, .basePort = web::baseport::kPortalPublic, .extraPorts = {web::baseport::kPortalSetup},
       .ready = {{.basePort = web::baseport::kPortalSetup, .path = "/setup/status"}}, .args = {"-quiet"}});
  ASSERT_TRUE(portal.waitReady());
  auto pub = [&](const std::string& target, const std::string& body, const std::string& cookie) {
    return http(portal.port(web::baseport::kPortalPublic),
                {.method = "POST", .target = target, .headers = {{"Cookie", cookie}, {"X-WCP", "1"}}, .body = body});
  };
  auto reg = pub("/api/register", R"({"key":")" + key + R"(","pin":"123456","name":"Pat"})", "");
  ASSERT_EQ(reg.status, 200) << reg.body;
  // Keeps the name=value part of Set-Cookie and drops the attributes behind the first semicolon,
  // which don't belong in a Cookie header.
  std::string cookie = reg.header("set-cookie").substr(0, reg.header("set-cookie").find(';'));
  const std::string ask = R"({"kind":"quote","id":"Q-1001","to":"pat@oak.test"})";

  // Started before the request, because the portal answers only with what a runner reports. The
  // peer is up but this program's settings have no mail block, so its refusal is what the customer
  // hears.
  start("nomail", false);
  auto refused = pub("/api/doc/email", ask, cookie);
  EXPECT_EQ(refused.status, 502) << refused.body;
  EXPECT_EQ(parsed(refused.body)["error"].str(),
            "Email isn't working at the office right now - use 📄 Save / print instead, or call us.");
  // Must be stopped before the next program starts, or it could claim the second job and refuse
  // that one too.
  fields_.back()->stop();

  start("mail");
  auto sent = pub("/api/doc/email", ask, cookie);
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, "{\"ok\":true}\n");
  // Message 1 belongs to the second request, so the refused one sent nothing.
  json::Value m = smtp_->message(1);
  EXPECT_EQ(m["rcpt_tos"].at(0).str(), "pat@oak.test");
  for (const auto& e : fs::directory_iterator(box())) EXPECT_NE(e.path().extension(), ".done") << "the result was taken";
}

}  // namespace
}  // namespace tessary::field
