// The survey report drawn from records and photo files on a data folder, read back with the
// command-line PDF tools: texts, pages, pictures actually placed, and pictures left out.

#include "shared/surveyreport/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "shared/pdf/testsupport.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::surveyreport {
namespace {

namespace pt = pdf::testing;

// file() stores the blobs under this id, and the survey records below carry the same one. The two
// must stay equal, or the pictures lie in a folder that belongs to no record.
constexpr const char* kSurveyId = "svy0001";

// A JPEG whose header claims more pixels than the PDF writer takes.
std::string hugeJpeg() {
  std::string b = pt::makeJpeg(8, 8);
  // Starts behind the two-byte start marker and looks for FF C0, the baseline frame header. Height
  // sits at offsets 5 and 6 and width at 7 and 8, high byte first, so 0x75 0x30 reads as 30000.
  // Only the header changes; the picture data stays that of 8 x 8 pixels. The i + 9 bound keeps
  // these writes inside the string.
  for (std::size_t i = 2; i + 9 < b.size(); ++i) {
    if (static_cast<unsigned char>(b[i]) == 0xFF && static_cast<unsigned char>(b[i + 1]) == 0xC0) {
      b[i + 5] = b[i + 7] = static_cast<char>(0x75);  // 30000 x 30000
      b[i + 6] = b[i + 8] = static_cast<char>(0x30);
      break;
    }
  }
  return b;
}

// The pictures placed in the document (pdfimages lists one per drawn picture).
int drawnPictures(const std::string& pdf) {
  pt::ToolRun r = pt::runOn(pdf, {"pdfimages", "-list"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  int lines = 0;
  for (char c : r.out) lines += c == '\n';
  // Ten pictures make 12 lines, and a document without pictures gives 0.
  return lines - 2;  // two header lines
}

std::string info(const std::string& pdf) { return pt::runOn(pdf, {"pdfinfo"}).out; }

std::string words(const std::string& pdf) { return pt::pdfWords(pdf); }

int count(const std::string& hay, const std::string& needle) { return pt::countOf(hay, needle); }

// GoogleTest makes a new fixture for each test, so every test starts with its own folder holding
// just the company record, and files put there by one test can't count in another.
class SurveyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date row is the shop's (Chicago) day.
    const char* tz = getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned. hadTz_ keeps an
    // unset TZ apart from an empty one, so TearDown can restore either. Both are saved ahead of
    // the asserts because TearDown also runs after a failed SetUp.
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "America/Chicago", 1);
    tzset();
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(store::Write(dir_, store::Company, "company",
                             R"({"name":"Acme Lock & Key","addr1":"9 Key St","phone":"555-0100",)"
                             R"("email":"office@acme.example"})"));
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A failed assert here ends only this helper; the test goes on and is marked as failed.
  void file(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(store::PutBlob(dir_, store::SurveyPhotos.Sub(kSurveyId), name, bytes));
  }
  // Photo entries photo<prefix>00, photo<prefix>01, ... each with a thumbnail on file.
  json::Value photos(const std::string& prefix, int n) {
    json::Value list = json::Value::newArray();
    for (int i = 0; i < n; ++i) {
      std::string id = "photo" + prefix + (i < 10 ? "0" : "") + std::to_string(i);
      file(id + "_t.jpg", pt::makeJpeg(40, 30));
      list.push(json::parse(R"({"id":")" + id + R"("})").value());
    }
    return list;
  }
  static json::Value parse(std::string_view text) { return json::parse(text).value(); }
  // A failed build is reported here and gives an empty string, so the test runs on.
  std::string build(const json::Value& survey, std::string_view email = "", std::string_view logo = "") {
    auto pdf = buildSurveyPDF(dir_, survey, email, logo);
    EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().message());
    return pdf ? *pdf : "";
  }

  tessary::testing::TempDir tmp_;
  // Initialized from tmp_, so it has to stay declared after it.
  std::string dir_ = tmp_.path().string();
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_F(SurveyReport, WholeSurveyWithPlansPhotosAndTotals) {
  // 03:30 UTC on March 5 is 21:30 on March 4 in Chicago, six hours behind before daylight saving
  // starts, so the report must show March 4. Plans PLAN! and plan03 get no file and add nothing to
  // the picture count.
  json::Value survey = parse(R"({"id":"svy0001","created":"2026-03-05T03:30:00Z","createdBy":"Sam Tech",
    "title":"North campus","custNotes":"Keys are with the front desk.",
    "customer":{"name":"Glenwood School","addr1":"12 Elm Rd","city":"Austin","state":"TX","zip":"78701",
      "contact":"Pat","phone":"555-0199"},
    "plans":[{"id":"plan01","name":"level1.pdf","caption":"Level 1"},{"id":"plan02","caption":"Gym"},
      {"id":"PLAN!"},{"id":"plan03"}]})");
  file("plan01.pdf", "%PDF-1.4");
  // plan01 has a picture on file beside its PDF, which makes the check that it is listed and not
  // drawn a real one.
  file("plan01.jpg", pt::makeJpeg(60, 40));
  file("plan02.jpg", pt::makeJpeg(300, 200));

  // Door 101: three good photos, one missing, two damaged, one too large, one bad id.
  json::Value door101 = parse(R"({"door":"101","location":"Lobby","doorType":"Single","action":"Rekey",
    "lockBrand":"Acme","recLockBrand":"Best","addParts":[{"text":"Lever","no":"L-1","qty":2.5,"price":1250}],
    "labor":[{"text":"Install lever","qty":1,"price":4500}]})");
  json::Value list = photos("a", 3);
  // The length 26 takes in the closing zero byte. The data opens like a JPEG and then turns into
  // plain text.
  file("pbroken_t.jpg", std::string("\xFF\xD8\xFF\xE0 not really a picture", 26));
  // Stored without the _t of a thumbnail, so phuge01 has only this oversized picture.
  file("phuge01.jpg", hugeJpeg());
  file("pcutpng_t.jpg", pt::makePng(40, 30, false).substr(0, 70));
  for (const char* id : {"pmissing", "pbroken", "phuge01", "pcutpng", "../x"}) list.push(parse(R"({"id":")" + std::string(id) + "\"}"));
  door101.set("photos", list);

  // The second opening is tall: of its 12 photos only one row fits on a page.
  json::Value second = parse(R"({"action":"Rekey","qty":"2"})");
  json::Value parts = json::Value::newArray();
  // Prices are in cents and a part without a quantity counts once: 26 x 1000 is $260.00.
  for (int i = 0; i < 26; ++i) parts.push(parse(R"({"text":"Cylinder )" + std::to_string(i) + R"(","price":1000})"));
  second.set("addParts", parts);
  json::Value more = photos("b", 12);
  // Twelve on file less the five drawn leaves "7 more photos"; counting this one would make it 8.
  more.push(parse(R"({"id":"photomissing"})"));  // not on file: not counted
  second.set("photos", more);

  json::Value openings = json::Value::newArray();
  openings.push(door101);
  openings.push(second);
  // An empty object is still an opening: it is counted and gets its own "Opening 3" heading.
  openings.push(json::Value::newObject());
  survey.set("openings", openings);

  std::string pdf = build(survey, "", pt::makeJpeg(200, 100));
  std::string t = words(pdf);
  // Door 101 has 2.5 x $12.50 = $31.25 in hardware and $45.00 in labor, together $76.25. Over all
  // openings hardware is $31.25 + $260.00 = $291.25, and with the labor $336.25.
  for (const char* want : {"DOOR & LOCK SURVEY", "Acme Lock & Key", "9 Key St", "555-0100 - office@acme.example",
                           "Date March 4, 2026", "Surveyed by Sam Tech", "Openings 3", "Glenwood School",
                           "Austin, TX 78701", "Pat - 555-0199", "North campus", "Rekey: 3", "NOTES",
                           "Keys are with the front desk.", "Floor plan - Gym",
                           "Floor plans sent as separate PDF files: level1.pdf - Level 1", "Door 101 - Lobby",
                           "CURRENTLY INSTALLED", "RECOMMENDED HARDWARE", "Lock Best", "$12.50", "$31.25",
                           "Hardware total $31.25", "Labor total $45.00", "Total for this opening $76.25",
                           "Opening 2", "Hardware total $260.00", "+ 7 more photos of this door on file", "Opening 3",
                           "SURVEY TOTAL - ALL OPENINGS", "Hardware $291.25", "Labor $45.00",
                           "Survey total $336.25", "page 1", "page 2"}) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  }
  EXPECT_EQ(t.find("Floor plan - Level 1"), std::string::npos) << "a PDF plan is listed, not drawn";
  // Logo, one picture plan, three photos of door 101 and one row of five of the second opening.
  EXPECT_EQ(drawnPictures(pdf), 1 + 1 + 3 + 5) << pt::runOn(pdf, {"pdfimages", "-list"}).out;
  EXPECT_NE(info(pdf).find("Door & lock survey - Glenwood School"), std::string::npos) << info(pdf);
  EXPECT_TRUE(pt::qpdfClean(pdf));
}

TEST_F(SurveyReport, OneOpeningHasNoSurveyTotalAndShowsAllPhotosThatFit) {
  // The unreadable time must drop the date row. The names hold characters that the report replaces
  // or drops: the check mark becomes a dot, the long dash a hyphen, the angle quote ">", and the
  // two emoji leave nothing behind.
  json::Value survey = parse(R"({"id":"svy0001","created":"not a time","incLabor":false,
    "title":"⭐ Main › Annex 🔧","customer":{"name":"Café ✓ — Co"}})");
  json::Value o = parse(R"({"door":"7","addParts":[{"text":"Closer","price":10000}],
    "labor":[{"text":"Fit","price":5000}]})");
  std::string longText = "Mortise lock body " + std::string(120, 'W');
  // Replaces the Closer part, so the expected $100.00 comes from this part alone; with both it
  // would be $200.00.
  o.set("addParts", parse(R"([{"text":")" + longText + R"(","price":10000}])"));
  o.set("photos", photos("c", 12));
  json::Value list = json::Value::newArray();
  list.push(o);
  survey.set("openings", list);

  std::string pdf = build(survey, "desk@acme.example");
  std::string t = words(pdf);
  EXPECT_EQ(drawnPictures(pdf), 12);
  // Without the plural s, to match the line for one photo as well as for several.
  EXPECT_EQ(t.find("more photo"), std::string::npos);
  EXPECT_EQ(t.find("SURVEY TOTAL"), std::string::npos);
  EXPECT_EQ(t.find("LABOR NEEDED"), std::string::npos) << "labor is switched off";
  EXPECT_EQ(t.find("Date"), std::string::npos);
  EXPECT_NE(t.find("555-0100 - desk@acme.example"), std::string::npos) << t;
  EXPECT_NE(t.find("Café . - Co"), std::string::npos) << t;
  EXPECT_NE(t.find("Co Main > Annex Door 7"), std::string::npos) << t;
  EXPECT_NE(t.find("Hardware total $100.00"), std::string::npos) << t;
  // The description is cut to its column.
  EXPECT_NE(t.find("Mortise lock body WWW"), std::string::npos) << t;
  EXPECT_EQ(t.find(longText), std::string::npos) << t;
  EXPECT_NE(info(pdf).find("Door & lock survey - Café . - Co"), std::string::npos) << info(pdf);
}

TEST_F(SurveyReport, OpeningTallerThanAPageGoesOnOverThePage) {
  json::Value parts = json::Value::newArray();
  for (int i = 0; i < 60; ++i) parts.push(parse(R"({"text":"Part )" + std::to_string(i) + R"(","price":1000})"));
  json::Value tall = parse(R"({"door":"201"})");
  tall.set("addParts", parts);
  json::Value openings = json::Value::newArray();
  openings.push(tall);
  openings.push(parse(R"({"door":"202","addParts":[{"text":"Last part","price":500}]})"));
  json::Value survey = parse(R"({"id":"svy0001","customer":{"name":"Tall"}})");
  survey.set("openings", openings);

  std::string pdf = build(survey);
  std::string t = words(pdf);
  // The space after the number keeps "Part 1" from being found in "Part 10".
  for (int i = 0; i < 60; ++i) EXPECT_NE(t.find("Part " + std::to_string(i) + " "), std::string::npos) << i;
  // The next opening follows the table's end on the page where the table ended.
  std::string page3 = pt::runOn(pdf, {"pdftotext", "-f", "3", "-l", "3"}, {"-"}).out;
  EXPECT_NE(page3.find("Part 59"), std::string::npos) << page3;
  EXPECT_NE(page3.find("Hardware total"), std::string::npos) << page3;
  EXPECT_NE(page3.find("Door 202"), std::string::npos) << page3;
  // 60 parts at $10.00 and the last one at $5.00.
  EXPECT_NE(t.find("Survey total $605.00"), std::string::npos) << t;
}

// The openings 5 and "x" aren't objects and aren't counted. The empty customer leaves its place in
// the title and footer blank, while the separators around it stay.
TEST_F(SurveyReport, EmptySurveyStillDrawsItsHeader) {
  // The print logo must be a JPEG: another picture is left out.
  std::string pdf = build(parse(R"({"id":"svy0001","openings":[5,"x"],"customer":{}})"), "", pt::makePng(20, 10, false));
  std::string t = words(pdf);
  EXPECT_NE(t.find("Openings 0"), std::string::npos) << t;
  EXPECT_NE(t.find("Door & lock survey"), std::string::npos) << t;
  EXPECT_NE(t.find("Acme Lock & Key - Door & lock survey - - page 1"), std::string::npos) << t;
  EXPECT_EQ(count(t, "page "), 1);
  // The line break right after the hyphen and space shows that no name follows.
  EXPECT_NE(info(pdf).find("Title:           Door & lock survey - \n"), std::string::npos) << info(pdf);
  EXPECT_EQ(drawnPictures(pdf), 0);
}

}  // namespace
}  // namespace tessary::surveyreport
