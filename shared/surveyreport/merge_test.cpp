// The survey report's merge on its own: the sender reaches every quote's drawing, and a part that
// isn't a PDF leaves the survey PDF alone with the log lines the office reads.

#include "shared/surveyreport/merge.h"

#include <gtest/gtest.h>

#include "shared/pdf/document.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::surveyreport {
namespace {

// A one-page Letter PDF whose text can be searched for again after a merge.
std::string onePage(const std::string& text) {
  pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  doc.addPage();
  doc.setFont("Helvetica", "", 12);
  doc.cell(200, 20, text);
  return *doc.output();
}

TEST(SvWithQuotes, MergesTheLiveQuotesOrLeavesTheSurveyAlone) {
  tessary::testing::TempDir tmp;
  std::string dir = tmp.path().string();
  ASSERT_TRUE(store::Put(dir, store::Quotes, "Q-1", R"({"id":"Q-1","status":"sent"})", store::AnyRev));
  // Q-2 isn't on the survey's list; svQuoteIDs finds it through fromSurvey, and its status must
  // then keep it from being drawn.
  ASSERT_TRUE(store::Put(dir, store::Quotes, "Q-2", R"({"id":"Q-2","status":"declined","fromSurvey":"svy0001"})",
                         store::AnyRev));
  // Q-26-9 is listed but not stored, which brings up the log line about a missing linked quote.
  json::Value survey = *json::parse(R"({"id":"svy0001","quotes":["Q-1","Q-26-9"]})");
  const std::string own = onePage("SURVEY");
  struct Case {
    const char* name;
    std::string drawn;  // every quote's PDF
    bool merged;
    std::string log;
  };
  // The three drawings end at different points: a PDF is merged, text that isn't a PDF passes the
  // empty check and fails in the merge, and empty bytes are dropped before the merge, so only the
  // survey PDF is left.
  for (const Case& c : std::vector<Case>{
           {"a PDF", onePage("QUOTE"), true, "survey svy0001: linked quote Q-26-9 isn't in the quotes folder"},
           {"not a PDF", "  not a PDF", false,
            "survey svy0001: the quote pages couldn't be added to the PDF: a PDF couldn't be read"},
           {"empty: left out", "", false, ""}}) {
    std::vector<std::string> senders;
    DrawQuote draw = [&](const std::string&, const json::Value& q, const std::string& from) {
      // Records which quote was drawn and for which sender, as proof that the address reaches the
      // callback.
      senders.push_back(q.memberText("id") + " " + from);
      return Result<std::string>(c.drawn);
    };
    ::testing::internal::CaptureStderr();
    std::string out = svWithQuotes(dir, survey, own, "desk@shop.test", draw);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(senders, std::vector<std::string>{"Q-1 desk@shop.test"}) << c.name << ": the declined one never drawn";
    EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
    if (c.merged) {
      EXPECT_NE(pdf::testing::pdfWords(out).find("SURVEY QUOTE"), std::string::npos) << c.name;
    } else {
      // Compared byte for byte: the survey PDF must come back as it went in, not rewritten.
      EXPECT_EQ(out, own) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessary::surveyreport
