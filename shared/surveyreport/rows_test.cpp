// The report's text rules on small records: hardware and work rows, the door line, priced items,
// the recommendation and labor switches, the work summary and the download name (the rules the
// office viewer shows too on a case file it reads as well); then the two
// rules that read the data folder (customer block, photo file).

#include "shared/surveyreport/rows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::surveyreport {
namespace {

// A text that doesn't parse is reported without stopping the test; the rule then runs on an empty
// value.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Puts labels, values and order into one text, such as "Lock=A | Finish=B", so a single comparison
// also catches a missing, extra or misplaced row.
std::string rowsText(const std::vector<SvRow>& rows) {
  std::string out;
  for (const SvRow& r : rows) out += (out.empty() ? "" : " | ") + r.k + "=" + r.v;
  return out;
}

// Empty fields stay visible between the bars, and the total is in cents. A lever at 1250 cents,
// two of them, reads "[Lever||2|$12.50|$25.00] total 2500 priced".
std::string itemsText(const SvItems& s) {
  std::string out;
  for (const SvItem& i : s.items) {
    out += "[" + i.text + "|" + i.no + "|" + i.qty + "|" + i.each + "|" + i.amount + "]";
  }
  return out + " total " + std::to_string(s.total) + (s.priced ? " priced" : "");
}

// The record is an opening for the row rules and a whole survey for the switches.
using Rule = std::function<std::string(const json::Value&)>;
// Each rule turns its result into a text, so cases for rows, money and switches can share one
// table of record and wanted text.
const Rule installed = [](const json::Value& o) { return rowsText(svHwRows(o, "")); };
const Rule recommended = [](const json::Value& o) { return rowsText(svHwRows(o, "rec")); };
const Rule doorLine = [](const json::Value& o) { return svDoorLine(o); };
const Rule stile = [](const json::Value& o) { return svStile(o); };
const Rule doorSize = [](const json::Value& o) { return svDoorSize(o); };
const Rule work = [](const json::Value& o) { return rowsText(svWorkRows(o)); };
const Rule hardware = [](const json::Value& o) { return itemsText(svHardware(o)); };
// Passes both the survey, which holds the switch, and its first opening, so a labor case needs a
// record with at least one opening.
const Rule labor = [](const json::Value& s) { return itemsText(svLabor(s, s["openings"].at(0))); };
const Rule recOn = [](const json::Value& s) { return std::string(svRecOn(s) ? "on" : "off"); };
const Rule laborOn = [](const json::Value& s) { return std::string(svLaborOn(s) ? "on" : "off"); };
const Rule summary = [](const json::Value& s) {
  std::string out;
  for (const auto& [work, n] : svWorkSummary(s)) out += (out.empty() ? "" : "; ") + work + ": " + std::to_string(n);
  return out;
};
// The name is handed over untrimmed, so the trimming seen in the result is that of svPDFName.
const Rule pdfName = [](const json::Value& s) {
  return svPDFName({.name = s["customer"]["name"].str()});
};

// The rules the office viewer shows too, on the case file the viewer's test reads.
TEST(SurveyRows, SharedCases) {
  // The keys are the rule names as the case file writes them; a new rule there needs an entry
  // here.
  const std::map<std::string, Rule, std::less<>> rules = {
      {"installed", installed}, {"recommended", recommended}, {"stile", stile}, {"doorSize", doorSize},
      {"hardware", hardware},   {"labor", labor},             {"recOn", recOn}, {"laborOn", laborOn},
      {"summary", summary}};
  // TESSARY_FIXTURES has to be defined by the build as a string literal. If the file can't be
  // opened the text is empty, and the test stops at the check for a cases list.
  std::ifstream in(std::string(TESSARY_FIXTURES) + "/surveyreport.cases.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json::Value file = parse(text.str());
  ASSERT_TRUE(file.get("cases").isArray());
  // An empty list would run the loop zero times and pass without checking a thing.
  ASSERT_GT(file.get("cases").size(), 0u);
  for (const json::Value& c : file.get("cases").array()) {
    std::string what = c.memberText("what");
    auto rule = rules.find(c.memberText("rule"));
    // An unknown rule name ends the test as a failure, so a misspelled case isn't passed over in
    // silence.
    ASSERT_NE(rule, rules.end()) << what;
    EXPECT_EQ(rule->second(c.get("record")), c.memberText("want")) << what;
  }
}

// The rules only the printed report has.
TEST(SurveyRows, ReportOnly) {
  // The door line stands in for svStile as well: a stile on a wood door must leave just "Wood",
  // with no label behind. In the last case the bar is dropped, the blanks around it are trimmed,
  // and the fallback "customer" appears.
  struct Case {
    const char* what;
    // Refers to the rules defined above, which live as long as the program, so no std::function is
    // copied per case.
    const Rule& rule;
    const char* record;
    std::string want;
  } cases[] = {
      // Door line and stile width.
      {"stile on wood", doorLine, R"({"doorMaterial":"Wood","stileWidth":"2-1/4"})", "Wood"},
      {"stile on storefront", doorLine, R"({"doorMaterial":"Aluminum storefront","stileWidth":"2-1/4"})",
       "Aluminum storefront   Stile width: 2-1/4"},
      {"stile without material", doorLine, R"({"stileWidth":"2-1/4"})", "Stile width: 2-1/4"},
      {"stile N/A", doorLine, R"({"stileWidth":"n/a - none"})", ""},
      {"whole door line", doorLine,
       R"({"doorType":"Single","thickness":"1-3/4","stcNo":"45","rfDb":"60","frameMaterial":"Hollow metal",
        "hand":"LH","width":"36","height":"84","exterior":"Exterior","weatherStrip":"Good"})",
       "Single, 1-3/4   STC# 45   RF-dB# 60   Frame type: Hollow metal   Hand: LH   Size: 36 wide x 84 tall   "
       "Exterior   Weather stripping: Good"},
      {"height alone", doorLine, R"({"height":"80"})", "Size: 80 tall"},
      // Condition and work.
      {"code as text makes no row", work, R"({"codeMeets":"Yes","condition":"Fair"})", "Condition=Fair"},
      {"code true", work, R"({"codeMeets":true})", "Code=Meets code (Fire code, Life Safety, ADA)"},
      {"code false", work, R"({"codeMeets":false,"codeNotes":"no closer"})", "Code=Does not meet code | Code notes=no closer"},
      {"no work and old new hardware", work, R"({"action":"No work","newHardware":"Lever","notes":"n"})", "Notes=n"},
      {"new hardware with install", work, R"({"action":"Install new hardware","newHardware":"Lever"})",
       "Work=Install new hardware | New hardware=Lever"},
      // Download name.
      {"name loses unsafe characters", pdfName, R"({"customer":{"name":"Acme/West: Suite? 4"}})",
       "Door and lock survey - AcmeWest Suite 4.pdf"},
      {"empty name", pdfName, R"({"customer":{"name":" | "}})", "Door and lock survey - customer.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rule(parse(c.record)), c.want) << c.what;
  }
}

class SurveyFiles : public ::testing::Test {
 protected:
  tessary::testing::TempDir tmp_;
  // Members are set up in the order they are declared, so tmp_ must stay above dir_.
  std::string dir_ = tmp_.path().string();
};

TEST_F(SurveyFiles, CustomerBlockFromKeySystemElseOwn) {
  // The phones list starts with a blank number and an entry that is no object; both must be passed
  // over for 555-0101, and the later 555-0102 must not replace it.
  ASSERT_TRUE(store::Write(dir_, store::Systems, "SYS-1",
                           R"({"customer":"Acme Corp","site":"Plant 2","sigCard":{"contact":{"name":"Pat",
                           "addr1":"1 Main","city":"Dallas","state":"TX","zip":"75001","email":"p@a.example",
                           "phones":[{"num":""},"x",{"num":"555-0101"},{"num":"555-0102"}]}}})"));
  // Valid JSON but not an object, so it can't serve as a key system record.
  ASSERT_TRUE(store::Write(dir_, store::Systems, "SYS-2", "[1]"));
  json::Value own = parse(R"({"name":" Own Co ","phone":"555-9","city":"Waco"})");

  json::Value survey = json::Value::newObject();
  // The survey's own block is present from the start, so the first checks show that the linked
  // system wins over it and not merely that it fills a gap.
  survey.set("customer", own);
  survey.set("systemId", "SYS-1");
  SvCustomer c = svCustomer(dir_, survey);
  EXPECT_EQ(c.name, "Acme Corp");
  EXPECT_EQ(c.site, "Plant 2");
  EXPECT_EQ(c.contact, "Pat");
  EXPECT_EQ(c.phone, "555-0101");
  EXPECT_EQ(c.city + "|" + c.state + "|" + c.zip + "|" + c.addr1 + "|" + c.email, "Dallas|TX|75001|1 Main|p@a.example");

  // None of these leads to a usable record: SYS-2 holds a list, and nothing is stored under the
  // other three. The survey's own block must appear each time, with its name trimmed.
  for (const char* sys : {"SYS-2", "SYS-9", "S/1", "ab"}) {
    survey.set("systemId", sys);
    c = svCustomer(dir_, survey);
    // Three fields are joined into one comparison, so a mix of the two sources would show.
    EXPECT_EQ(c.name + "|" + c.phone + "|" + c.city, "Own Co|555-9|Waco") << sys;
  }
}

TEST_F(SurveyFiles, PhotoFilePrefersTheThumbnail) {
  // Written to the same subfolder that svPhotoFile builds from the survey id.
  store::Coll photos = store::SurveyPhotos.Sub("survey01");
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo1.jpg", "FULL"));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo1_t.jpg", "THUMB"));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo2.jpg", "FULL2"));
  // The thumbnail exists but has no bytes, so the full photo is wanted for photo3.
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo3_t.jpg", ""));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo3.jpg", "FULL3"));
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo1"), "THUMB");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo2"), "FULL2");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo3"), "FULL3");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo9"), "");
  // The capital letter breaks the id form, so the answer is empty before a file is looked for.
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "Photo1"), "");
  // The survey id becomes a folder name, so one that holds a path must be turned away although
  // photo1 itself exists.
  EXPECT_EQ(svPhotoFile(dir_, "survey01/..", "photo1"), "");
}

}  // namespace
}  // namespace tessary::surveyreport
