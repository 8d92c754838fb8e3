// The report's text rules on small records: hardware and work rows, the door line, priced items,
// the recommendation and labor switches, the work summary and the download name; then the two
// rules that read the data folder (customer block, photo file).

#include "shared/surveyreport/rows.h"

#include <gtest/gtest.h>

#include <functional>

#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::surveyreport {
namespace {

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

std::string rowsText(const std::vector<SvRow>& rows) {
  std::string out;
  for (const SvRow& r : rows) out += (out.empty() ? "" : " | ") + r.k + "=" + r.v;
  return out;
}

std::string itemsText(const SvItems& s) {
  std::string out;
  for (const SvItem& i : s.items) {
    out += "[" + i.text + "|" + i.no + "|" + i.qty + "|" + i.each + "|" + i.amount + "]";
  }
  return out + " total " + std::to_string(s.total) + (s.priced ? " priced" : "");
}

// The record is an opening for the row rules and a whole survey for the switches.
using Rule = std::function<std::string(const json::Value&)>;
const Rule installed = [](const json::Value& o) { return rowsText(svHwRows(o, "")); };
const Rule recommended = [](const json::Value& o) { return rowsText(svHwRows(o, "rec")); };
const Rule doorLine = [](const json::Value& o) { return svDoorLine(o); };
const Rule work = [](const json::Value& o) { return rowsText(svWorkRows(o)); };
const Rule hardware = [](const json::Value& o) { return itemsText(svHardware(o)); };
const Rule labor = [](const json::Value& s) { return itemsText(svLabor(s, s["openings"].at(0))); };
const Rule recOn = [](const json::Value& s) { return std::string(svRecOn(s) ? "on" : "off"); };
const Rule laborOn = [](const json::Value& s) { return std::string(svLaborOn(s) ? "on" : "off"); };
const Rule summary = [](const json::Value& s) {
  std::string out;
  for (const auto& [work, n] : svWorkSummary(s)) out += (out.empty() ? "" : "; ") + work + ": " + std::to_string(n);
  return out;
};
const Rule pdfName = [](const json::Value& s) {
  return svPDFName({.name = s["customer"]["name"].str()});
};

TEST(SurveyRows, Table) {
  struct Case {
    const char* what;
    const Rule& rule;
    const char* record;
    std::string want;
  } cases[] = {
      // Cylinder count, and values as text.
      {"qty 1 adds nothing", installed, R"({"cylinder":"Mortise cylinder","qty":"1"})", "Cylinder=Mortise cylinder"},
      {"qty 0 adds nothing", installed, R"({"cylinder":"Mortise cylinder","qty":"0"})", "Cylinder=Mortise cylinder"},
      {"qty 3 as number", installed, R"({"cylinder":"Mortise cylinder","qty":3})", "Cylinder=Mortise cylinder x 3"},
      {"rec cylinder count", recommended, R"({"recCylinder":"Rim","recQty":"2","qty":"5"})", "Cylinder=Rim x 2"},
      {"lock parts, blanks and booleans", installed,
       R"({"lockBrand":"  Acme ","lockModel":true,"lockType":"Lever","finish":626,"backset":"2-3/4"})",
       "Lock=Acme - Lever | Finish=626 | Backset=2-3/4"},
      {"no backset, key now or door among rec", recommended,
       R"({"recBackset":"2-3/4","existingKey":"AA","recKeyway":"SC1","newKey":"B2","doorAdjust":true})",
       "Keyway=SC1 | Key to=B2"},
      // Access control.
      {"access None hides all six", installed, R"({"access":"None","acSystem":"Brivo","acRex":"PIR"})", ""},
      {"access rows", installed,
       R"({"access":"Card reader","acSystem":"Brivo","acLock":"None","acFail":"Fail secure","acDps":"Yes"})",
       "Access control=Card reader - Brivo | Electric locking=Fail secure | Door position switch=Yes"},
      {"rec access needs recAccess", recommended, R"({"access":"Card","recAcSystem":"Brivo"})", ""},
      // Closer and adjustments.
      {"closer None hides the old text", installed, R"({"closerMfr":"None","closer":"Old LCN"})", ""},
      {"old closer text without maker", installed, R"({"closer":"Old LCN","closerAdjust":true})",
       "Closer=Old LCN - needs adjustment"},
      {"adjust only when true", installed, R"({"closerMfr":"LCN","closerModel":"4040","closerAdjust":"yes",
        "doorAdjust":true})",
       "Closer=LCN - 4040 | Door=needs adjustment"},
      {"rec closer None", recommended, R"({"recCloserMfr":"None","recCloserModel":"4041"})", "Closer=4041"},
      // More locks: numbered from 2, an empty one keeps its number.
      {"extra locks", installed,
       R"({"extraLocks":[{"lockBrand":"A","lockType":"Deadbolt"},{},7,{"finish":"US26D","backset":"2-3/8"}]})",
       "Lock 2=A - Deadbolt | Lock 4=US26D - backset 2-3/8"},
      {"rec extra locks", recommended, R"({"extraLocks":[{"lockBrand":"A"}],"recExtraLocks":[{"lockBrand":"B"}]})",
       "Lock 2=B"},
      {"notes rows", installed, R"({"lockNotes":"worn","keyNotes":"GM","keyway":"SC1","existingKey":"AA1"})",
       "Hardware notes=worn | Keyway=SC1 | Key now=AA1 | Keying notes=GM"},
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
      // Items and money.
      {"price times a part quantity", hardware, R"({"addParts":[{"text":"Lever","no":"L-1","qty":2.5,"price":1250}]})",
       "[Lever|L-1|2.5|$12.50|$31.25] total 3125 priced"},
      {"half a cent rounds up", hardware, R"({"addParts":[{"text":"Pin","qty":1.5,"price":333}]})",
       "[Pin||1.5|$3.33|$5.00] total 500 priced"},
      {"decimal product, not binary", hardware, R"({"addParts":[{"text":"Pin","qty":1.15,"price":50}]})",
       "[Pin||1.15|$0.50|$0.58] total 58 priced"},
      {"price as text and no qty", hardware, R"({"addParts":[{"text":"Core","price":"1250"},"x"]})",
       "[Core||1||] total 0"},
      {"qty as text and below 1", hardware, R"({"addParts":[{"text":"A","qty":"2","price":100},{"text":"B","qty":0.2,"price":100}]})",
       "[A||1|$1.00|$1.00][B||1|$1.00|$1.00] total 200 priced"},
      {"big money", hardware, R"({"addParts":[{"text":"Vault","price":100000000}]})",
       "[Vault||1|$1,000,000.00|$1,000,000.00] total 100000000 priced"},
      {"labor when set on", labor, R"({"incLabor":true,"openings":[{"labor":[{"text":"Install","qty":2,"price":4500}]}]})",
       "[Install||2|$45.00|$90.00] total 9000 priced"},
      {"labor left out", labor, R"({"incLabor":false,"openings":[{"labor":[{"text":"Install","price":4500}]}]})",
       " total 0"},
      // The two switches.
      {"incRec false wins", recOn, R"({"incRec":false,"openings":[{"recKeyway":"SC1"}]})", "off"},
      {"incRec true wins", recOn, R"({"incRec":true,"openings":[]})", "on"},
      {"one rec keyway", recOn, R"({"openings":[{"recKeyway":"SC1"}]})", "on"},
      {"rec None alone", recOn, R"({"openings":[{"recLockType":"None","recExtraLocks":[5]}]})", "off"},
      {"rec boolean alone", recOn, R"({"openings":[{"recLockType":true}]})", "off"},
      {"rec extra lock object", recOn, R"({"openings":[{"recExtraLocks":[{}]}]})", "on"},
      {"new key", recOn, R"({"openings":[7,{"newKey":"A2"}]})", "on"},
      {"labor from openings", laborOn, R"({"openings":[{},{"labor":[{"text":"Rekey"}]}]})", "on"},
      {"labor list without objects", laborOn, R"({"openings":[{"labor":["Rekey"]}]})", "off"},
      {"incLabor false wins", laborOn, R"({"incLabor":false,"openings":[{"labor":[{"text":"Rekey"}]}]})", "off"},
      // Work summary.
      {"summary counts", summary,
       R"({"openings":[{"action":"Rekey","qty":"3 doors"},{"action":"No work","qty":"9"},{"action":"Install new hardware",
        "qty":"abc"},{"action":"Rekey","qty":"-2"},{"action":"Rekey","qty":4},{"action":" "}]})",
       "Rekey: 8; Install new hardware: 1"},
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
  std::string dir_ = tmp_.path().string();
};

TEST_F(SurveyFiles, CustomerBlockFromKeySystemElseOwn) {
  ASSERT_TRUE(store::Write(dir_, store::Systems, "SYS-1",
                           R"({"customer":"Acme Corp","site":"Plant 2","sigCard":{"contact":{"name":"Pat",
                           "addr1":"1 Main","city":"Dallas","state":"TX","zip":"75001","email":"p@a.example",
                           "phones":[{"num":""},"x",{"num":"555-0101"},{"num":"555-0102"}]}}})"));
  ASSERT_TRUE(store::Write(dir_, store::Systems, "SYS-2", "[1]"));
  json::Value own = parse(R"({"name":" Own Co ","phone":"555-9","city":"Waco"})");

  json::Value survey = json::Value::newObject();
  survey.set("customer", own);
  survey.set("systemId", "SYS-1");
  SvCustomer c = svCustomer(dir_, survey);
  EXPECT_EQ(c.name, "Acme Corp");
  EXPECT_EQ(c.site, "Plant 2");
  EXPECT_EQ(c.contact, "Pat");
  EXPECT_EQ(c.phone, "555-0101");
  EXPECT_EQ(c.city + "|" + c.state + "|" + c.zip + "|" + c.addr1 + "|" + c.email, "Dallas|TX|75001|1 Main|p@a.example");

  for (const char* sys : {"SYS-2", "SYS-9", "S/1", "ab"}) {
    survey.set("systemId", sys);
    c = svCustomer(dir_, survey);
    EXPECT_EQ(c.name + "|" + c.phone + "|" + c.city, "Own Co|555-9|Waco") << sys;
  }
}

TEST_F(SurveyFiles, PhotoFilePrefersTheThumbnail) {
  store::Coll photos = store::SurveyPhotos.Sub("survey01");
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo1.jpg", "FULL"));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo1_t.jpg", "THUMB"));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo2.jpg", "FULL2"));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo3_t.jpg", ""));
  ASSERT_TRUE(store::PutBlob(dir_, photos, "photo3.jpg", "FULL3"));
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo1"), "THUMB");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo2"), "FULL2");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo3"), "FULL3");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "photo9"), "");
  EXPECT_EQ(svPhotoFile(dir_, "survey01", "Photo1"), "");
  EXPECT_EQ(svPhotoFile(dir_, "survey01/..", "photo1"), "");
}

}  // namespace
}  // namespace tessary::surveyreport
