// The survey report routes in process on a data folder: which quotes follow the survey and in
// what order, what happens when their pages can't be merged, and the e-mail note on the survey.

#include "shared/surveyreport/routes.h"

#include <gtest/gtest.h>

#include "shared/pdf/document.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/report.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::surveyreport {
namespace {

namespace pt = pdf::testing;

// The stored records and the request targets spell this id out again in their own text, so a
// change here has to be made there too.
constexpr const char* kSurvey = "svy0001";

// ASSERT_TRUE returns only from this helper. A failed write marks the test failed, but SetUp goes
// on with the next record.
void put(const std::string& dir, const store::Coll& c, const std::string& id, const std::string& json) {
  ASSERT_TRUE(store::Put(dir, c, id, json, store::AnyRev)) << id;
}

// A one-page stand-in for the program's quote drawing, naming the quote.
Result<std::string> quotePage(const json::Value& quote) {
  // The words "QUOTE " plus the id are what the tests search for in the finished report, so the
  // text drawn here and the searches must stay alike.
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  doc.addPage();
  doc.setFont("Helvetica", "", 12);
  doc.cell(200, 20, "QUOTE " + quote.memberText("id"));
  return doc.output();
}

// The number is read from the "Pages:" line that pdfinfo prints: 6 is the length of that label,
// and stoi skips the blanks after it. Without such a line the result is -1.
int pages(const std::string& pdf) {
  std::string info = pt::runOn(pdf, {"pdfinfo"}).out;
  std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The hooks given to the routes read reachable_ and broken_ at the time of a request, so a test
// sets them before the call. Each test gets a fresh folder and an empty drawn_.
class SurveyReportRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path().string();
    // The quotes list mixes the cases that matter: a quote also linked by fromSurvey, one listed
    // twice, one with no record (Q-26-9999) and a text that is no quote id.
    put(dir_, survey::Surveys, kSurvey,
        R"({"id":"svy0001","title":"Main","customer":{"name":"Oak Clinic"},"openings":[{"id":"op0001","door":"101"}],)"
        R"("quotes":["Q-26-1004","Q-1001","Q-26-9999","Q-1001","not-a-quote"]})");
    put(dir_, store::Quotes, "Q-1001", R"({"id":"Q-1001","status":"sent"})");
    // Reachable both from the survey's list and through fromSurvey, yet expected in the report
    // once, at its place in the list.
    put(dir_, store::Quotes, "Q-26-1004", R"({"id":"Q-26-1004","status":"accepted","fromSurvey":"svy0001"})");
    // Linked only by fromSurvey, so it shows that quotes missing from the survey's list are found
    // as well.
    put(dir_, store::Quotes, "Q-26-1002", R"({"id":"Q-26-1002","status":"draft","fromSurvey":"svy0001"})");
    put(dir_, store::Quotes, "Q-26-1003", R"({"id":"Q-26-1003","status":"declined","fromSurvey":"svy0001"})");
    put(dir_, store::Quotes, "Q-26-1005", R"({"id":"Q-26-1005","status":"cancel","fromSurvey":"svy0001"})");
    // Its status would let it in; only the other survey's id in fromSurvey keeps it out.
    put(dir_, store::Quotes, "Q-26-1006", R"({"id":"Q-26-1006","status":"sent","fromSurvey":"other01"})");
  }

  web::Handler mount() {
    // The returned handler holds a share of the router, which therefore lives on after mount()
    // returns. The hooks capture this, so the handler must not outlive the fixture.
    auto router = std::make_shared<web::Router>();
    surveyReportRoutes(*router,
                       {.dataDir = [this](const web::Request&) { return dir_; },
                        .unreachable = [this](const std::string&) { return std::string(reachable_ ? "" : "gone"); },
                        .person = [](const web::Request&) { return std::string("Pat"); },
                        .actor = [](const web::Request&) { return std::string("Pat (dispatch)"); },
                        .fromEmail = [](const web::Request&) { return std::string("desk@shop.test"); }},
                       [this](const std::string&, const json::Value& q, const std::string&) {
                         // Noted before the broken_ check, so drawn_ holds the order of the
                         // requests for pages even when the pages are unusable.
                         drawn_.push_back(q.memberText("id"));
                         // This is a successful result with bytes that are no PDF, so the trouble
                         // shows up when the parts are merged and not as a failed drawing.
                         if (broken_) return Result<std::string>(std::string("not a PDF at all"));
                         return quotePage(q);
                       });
    return [router](web::ResponseWriter& w, web::Request& r) { router->serve(w, r); };
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  bool reachable_ = true;
  bool broken_ = false;
  std::vector<std::string> drawn_;
};

TEST_F(SurveyReportRoutes, TheReportCarriesTheLiveQuotesInOrderBehindTheSurvey) {
  auto got = tessary::testing::callInProcess(mount(), "GET", "/api/survey.pdf?s=svy0001&download=1");
  ASSERT_EQ(got.status(), 200) << got.body();
  EXPECT_EQ(got.headers().get("Content-Type"), "application/pdf");
  EXPECT_EQ(got.headers().get("Cache-Control"), "no-store");
  EXPECT_EQ(got.headers().get("Content-Disposition"), "attachment; filename=\"Door and lock survey - Oak Clinic.pdf\"");
  // Its own list first (the deleted quote left out), then the quotes made from it; declined,
  // cancelled and other surveys' quotes never drawn.
  EXPECT_EQ(drawn_, (std::vector<std::string>{"Q-26-1004", "Q-1001", "Q-26-1002"}));
  std::string words = pt::pdfWords(got.body());
  // A text that isn't found gives npos, the largest value. Once c is known to be found, the chain
  // of < below also proves that the other three were found.
  std::size_t survey = words.find("DOOR & LOCK SURVEY"), a = words.find("QUOTE Q-26-1004"),
              b = words.find("QUOTE Q-1001"), c = words.find("QUOTE Q-26-1002");
  ASSERT_NE(c, std::string::npos) << words;
  EXPECT_TRUE(survey < a && a < b && b < c) << words;
  // The local variable survey doesn't get in the way here: a name before :: is looked up only
  // among namespaces, types and templates.
  auto alone = buildSurveyPDF(dir_, *survey::fsvGet(dir_, kSurvey), "desk@shop.test", "");
  ASSERT_TRUE(alone);
  // The survey's own page count is measured and not written down, so a change of its layout
  // doesn't break this check; the 3 stands for the three one-page quotes.
  EXPECT_EQ(pages(got.body()), pages(*alone) + 3) << "every page of each part, each quote one";
}

TEST_F(SurveyReportRoutes, QuotePagesThatCantBeMergedLeaveTheSurveyAlone) {
  broken_ = true;
  auto got = tessary::testing::callInProcess(mount(), "GET", "/api/survey.pdf?s=svy0001");
  ASSERT_EQ(got.status(), 200) << got.body();
  // Without download=1 the same file name is sent as inline instead of attachment.
  EXPECT_EQ(got.headers().get("Content-Disposition"), "inline; filename=\"Door and lock survey - Oak Clinic.pdf\"");
  std::string words = pt::pdfWords(got.body());
  EXPECT_NE(words.find("DOOR & LOCK SURVEY"), std::string::npos);
  EXPECT_EQ(words.find("QUOTE"), std::string::npos);
}

TEST_F(SurveyReportRoutes, RefusalsOfTheReport) {
  struct Case {
    const char* name;
    std::string target;
    bool reachable;
    int status;
    std::string body;
  };
  // Each target fails for one reason only: the first names a stored survey, the second has
  // capitals in its id, and the third is well formed but has no record.
  const Case cases[] = {
      {"folder unreachable", "/api/survey.pdf?s=svy0001", false, 503, "The data folder can't be reached right now."},
      {"bad id", "/api/survey.pdf?s=SVY0001", true, 400, "bad id"},
      {"no such survey", "/api/survey.pdf?s=svy0404", true, 404, "404 page not found"},
  };
  for (const auto& c : cases) {
    reachable_ = c.reachable;
    auto got = tessary::testing::callInProcess(mount(), "GET", c.target);
    EXPECT_EQ(got.status(), c.status) << c.name;
    EXPECT_NE(got.body().find(c.body), std::string::npos) << c.name << ": " << got.body();
  }
}

TEST_F(SurveyReportRoutes, EachEmailingIsNotedOnTheSurvey) {
  // 20 bytes over the 300 that the note is expected to keep.
  std::string longTo(320, 'a');
  struct Case {
    const char* name;
    std::string method, body;
    int status;
    std::string to;  // the note's address on success
  };
  // The first case also shows that member names are taken in another letter case and that blanks
  // around the address are cut off.
  const Case cases[] = {
      {"noted", "POST", R"({"ID":"svy0001","To":"  dana@oak.test  "})", 200, "dana@oak.test"},
      {"cut to 300 bytes", "POST", R"({"id":"svy0001","to":")" + longTo + R"("})", 200, std::string(300, 'a')},
      {"not a post", "GET", R"({"id":"svy0001","to":"x@y.z"})", 400, ""},
      {"bad id", "POST", R"({"id":"../x","to":"x@y.z"})", 400, ""},
      {"not JSON", "POST", "to=x", 400, ""},
      {"no such survey", "POST", R"({"id":"svy0404","to":"x@y.z"})", 409, ""},
  };
  // The cases share one stored survey, so notes pile up: after the two successes the count stays
  // at 2, and a refused request must leave it there.
  std::size_t notes = 0;
  for (const auto& c : cases) {
    auto got = tessary::testing::callInProcess(mount(), c.method, "/api/survey/emailed", c.body);
    EXPECT_EQ(got.status(), c.status) << c.name << ": " << got.body();
    // Read again from the folder after each request, so the checks see what was stored and not
    // just what was answered.
    auto rec = survey::fsvGet(dir_, kSurvey);
    ASSERT_TRUE(rec);
    const json::Value& list = rec->get("emailed");
    if (c.status == 200) {
      ++notes;
      EXPECT_EQ(got.body().find("\"ok\":true") != std::string::npos, true) << got.body();
      ASSERT_EQ(list.size(), notes) << c.name;
      const json::Value& last = list.array().back();
      EXPECT_EQ(last.memberText("to"), c.to) << c.name;
      EXPECT_EQ(last.memberText("by"), "Pat (Zuriredu)");
      // The time differs from run to run, so only its presence is checked.
      EXPECT_FALSE(last.memberText("at").empty());
    } else {
      EXPECT_EQ(list.size(), notes) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessary::surveyreport
