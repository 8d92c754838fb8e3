// The maintenance report and GSA routes in process on a data folder: what a save keeps of what was
// sent, the work order facts, the GSA list, and reports that can't be read.

#include "shared/jobforms/maint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/core/clock.h"
#include "shared/jobforms/pdf.h"
#include "shared/core/utf8.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::jobforms {
namespace {

// An ASSERT in a helper ends the helper and not the test, so a failed put is reported with its id
// while the test runs on.
void put(const std::string& dir, const store::Coll& c, const std::string& id, const std::string& json) {
  ASSERT_TRUE(store::Put(dir, c, id, json, store::AnyRev)) << id;
}

// Read in binary so that comparisons see the exact bytes. A file that can't be opened gives "".
std::string fileOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default maker makes the item count as a lock even when its kind is refused. Tests that need
// an empty lock pass "" for it.
json::Value item(std::string kind, std::string cls, std::string mfr = "Sargent") {
  json::Value it = json::Value::newObject();
  it.set("mfr", std::move(mfr));
  it.set("kind", std::move(kind));
  it.set("class", std::move(cls));
  return it;
}

// Each test gets its own folder with the same two orders. Requests go through the real routes in
// process, with the host's hooks replaced by small lambdas.
class MaintRoutes : public ::testing::Test {
 protected:
  // The two orders take opposite paths through maintOrder: oGov1 has a system and a counting
  // invoice, oVoid neither.
  void SetUp() override {
    dir_ = tmp_.path().string();
    // A government job on a key system that bills a third party with its own e-mail.
    put(dir_, store::Orders, "oGov1",
        R"({"id":"oGov1","no":1302,"type":"government","systemId":"SYS1","tech":"Ann Lee","po":"PO-9",)"
        R"("invoice":{"no":"25/1000","date":"2026-03-05T15:00:00Z","tech":"Bo Ray"}})");
    put(dir_, store::Systems, "SYS1",
        R"({"customer":"Fort Pine","site":"Bldg 4","thirdParty":true,"billTo":{"name":"Army AP","email":"ap@bill.test"},)"
        R"("sigCard":{"contact":{"name":"Cy Dunn","email":"cy@fort.test"}}})");
    // This record exists on purpose: if "a.b" were looked up, its customer would show in the facts
    // of oVoid.
    put(dir_, store::Systems, "a.b", R"({"customer":"Not this one"})");
    // No key system, a voided invoice.
    put(dir_, store::Orders, "oVoid",
        R"({"id":"oVoid","no":"W-7","systemId":"a.b","tech":"Ann Lee","cust":{"name":"Elm Co","site":"Main",)"
        R"("email":"elm@co.test","contact":"Di Fox"},"invoice":{"no":"99","date":"2026-01-02","void":{"at":"x"}}})");
  }

  // Builds a new router per call, kept alive by the returned handler. The hooks read dir_ and
  // reachable_ when a request runs, so a test may change them at any point.
  web::Handler mount() {
    auto router = std::make_shared<web::Router>();
    maintRoutes(*router, {.dataDir = [this](const web::Request&) { return dir_; },
                          .unreachable = [this](const std::string&) { return std::string(reachable_ ? "" : "gone"); },
                          .person = [](const web::Request&) { return std::string("Pat"); },
                          .actor = [](const web::Request&) { return std::string("Pat (dispatch)"); }});
    return [router](web::ResponseWriter& w, web::Request& r) { router->serve(w, r); };
  }

  web::Recorder post(const std::string& path, const json::Value& body) {
    return testing::callInProcess(mount(), "POST", path, json::encode(body));
  }
  // Saves through the route and gives back the report from the answer. The "by" in the body is a
  // false name that the route must ignore. A status other than 200 is recorded as a failure, but
  // the test goes on.
  json::Value save(json::Value items, std::string tech = "", std::string gsa = "", std::string id = "oGov1") {
    json::Value b = json::Value::newObject();
    b.set("id", std::move(id));
    b.set("items", std::move(items));
    b.set("tech", std::move(tech));
    b.set("gsa", std::move(gsa));
    b.set("by", "Mallory");
    auto rec = post("/api/maint", b);
    EXPECT_EQ(rec.status(), 200) << rec.body();
    auto v = json::parse(rec.body());
    return v ? v->get("report") : json::Value();
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  bool reachable_ = true;
};

TEST_F(MaintRoutes, SaveCleansEachLock) {
  struct Case {
    const char* name;
    json::Value sent;
    std::string kind, cls;
  };
  // The maker is filled in for each case, so the item survives cleanItems and at(0) is there even
  // when the kind comes out empty.
  Case cases[] = {
      {"door with a class", item("door", "3"), "door", ""},
      {"kind with a blank", item("Door ", "3"), "", ""},
      {"capital Container", item("Container", "4"), "", ""},
      {"container class 7", item("container", "7"), "container", ""},
      {"container class 12", item("container", "12"), "container", ""},
      {"container class 4", item("container", "4"), "container", "4"},
  };
  for (const Case& c : cases) {
    json::Value items = json::Value::newArray();
    items.push(c.sent);
    json::Value rep = save(items);
    EXPECT_EQ(rep["items"].at(0).memberText("kind"), c.kind) << c.name;
    EXPECT_EQ(rep["items"].at(0).memberText("class"), c.cls) << c.name;
  }
}

TEST_F(MaintRoutes, SaveClipsTextsAndKeepsTheFirstHundredLocks) {
  std::string problems;
  // Each round adds three code points, one of them a CR. Of the 5,000 left the last newline is
  // trimmed, and the 4,999 are cut to 4,000.
  for (int i = 0; i < 2500; ++i) problems += "é\r\n";  // 5,000 code points once the CRs go
  json::Value it = item("", "");
  it.set("problems", problems);
  json::Value items = json::Value::newArray();
  items.push(it);
  json::Value rep = save(items);
  std::string kept = rep["items"].at(0).memberText("problems");
  EXPECT_EQ(kept.find('\r'), std::string::npos);
  EXPECT_EQ(text::runeCount(kept), 4000u);
  // "é" is two bytes in UTF-8, so the first five bytes are "é", a newline and "é".
  EXPECT_EQ(kept.substr(0, 5), "é\né");

  json::Value many = json::Value::newArray();
  // Makers M0 to M100 are 101 locks. M100 is dropped and M99 becomes the last, at index 99.
  for (int i = 0; i < 101; ++i) many.push(item("", "", "M" + std::to_string(i)));
  rep = save(many);
  ASSERT_EQ(rep["items"].size(), 100u);
  EXPECT_EQ(rep["items"].at(99).memberText("mfr"), "M99");
}

TEST_F(MaintRoutes, SaveRefusesReportsWithoutALock) {
  json::Value onlyClass = json::Value::newArray();
  // The first item loses its class for want of a container kind. The second loses "Door", which
  // isn't an exact match, and its blank maker. Neither counts as a lock, so the list ends up
  // empty.
  onlyClass.push(item("", "3", ""));
  onlyClass.push(item("Door", "", "  "));
  json::Value b = json::Value::newObject();
  b.set("id", "oGov1");
  b.set("items", onlyClass);
  auto rec = post("/api/maint", b);
  EXPECT_EQ(rec.status(), 400);
  EXPECT_NE(rec.body().find("Fill in at least one lock (manufacturer, type, serial #, location, problems or maintenance)."),
            std::string::npos);
  // The refusal must come before any write, so no record may exist yet.
  EXPECT_FALSE(store::Has(dir_, store::MaintReports, "oGov1"));
  // A kind alone is a lock.
  json::Value kindOnly = json::Value::newArray();
  // With the maker blank too, the kind is all that keeps this item.
  kindOnly.push(item("door", "", ""));
  EXPECT_EQ(save(kindOnly)["items"].size(), 1u);

  struct Bad {
    std::string body;
    int status;
    std::string text;
  } bad[] = {
      {"not json", 400, "Bad request."},
      {R"({"id":"Gov1","items":[{"mfr":"x"}]})", 400, "Bad request."},
      {R"({"id":"o../x","items":[{"mfr":"x"}]})", 400, "Bad request."},
      {R"({"id":"oNone","items":[{"mfr":"x"}]})", 404, "That work order isn't on file any more."},
  };
  // "Gov1" lacks the leading "o" and "o../x" holds characters an id can't have, so both stop at
  // the shape test. "oNone" is well formed and fails later, when no such order is found.
  for (const Bad& c : bad) {
    auto r = testing::callInProcess(mount(), "POST", "/api/maint", c.body);
    EXPECT_EQ(r.status(), c.status) << c.body;
    EXPECT_NE(r.body().find(c.text), std::string::npos) << r.body();
  }
}

TEST_F(MaintRoutes, SaveTakesTheFactsAndTheSessionNotTheBody) {
  // A clock the test moves itself makes the two saves differ in time without waiting.
  FakeClock clock(std::chrono::system_clock::from_time_t(1772722800));
  ScopedClock scoped(clock);
  json::Value items = json::Value::newArray();
  items.push(item("door", ""));
  json::Value first = save(items);
  // Two hours pass between the saves: updated must change and created must not.
  clock.advance(std::chrono::hours(2));
  EXPECT_EQ(first.memberText("orderNo"), "1302");
  EXPECT_EQ(first.memberText("customer"), "Fort Pine");
  EXPECT_EQ(first.memberText("invoiceNo"), "25/1000");
  EXPECT_EQ(first.memberText("createdBy"), "Pat");
  // The host's person, not the name that save() puts in the body.
  EXPECT_EQ(first.memberText("by"), "Pat");
  EXPECT_EQ(first.memberText("org"), "Your Company Name");
  // Added between the two saves, to show that a second save carries the mailing list over from the
  // stored report.
  ASSERT_TRUE(maintEmailed(dir_, "oGov1", {"a@x.test", "b@x.test"}, "Pat"));
  json::Value again = save(items);
  EXPECT_EQ(again.memberText("created"), first.memberText("created"));
  EXPECT_NE(again.memberText("updated"), first.memberText("updated"));
  ASSERT_EQ(again["emailed"].size(), 1u);
  EXPECT_EQ(again["emailed"].at(0).memberText("to"), "a@x.test, b@x.test");
  // The file: two-blank indents, the record's own key order.
  std::string file = fileOf(store::recPath(dir_, store::MaintReports, "oGov1"));
  // The 34 characters reach the first digit of the order number. They fix the indent, the spacing
  // and the first two keys at once.
  EXPECT_EQ(file.substr(0, 34), "{\n  \"id\": \"oGov1\",\n  \"orderNo\": \"1");
  // Keys sorted by name would pass this too, but the file's opening above would still hold "id"
  // before "orderNo".
  EXPECT_LT(file.find("\"items\""), file.find("\"tech\""));
}

TEST_F(MaintRoutes, GetGivesTheWorkOrderFacts) {
  auto rec = testing::callInProcess(mount(), "GET", "/api/maint?id=oGov1");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  EXPECT_EQ(rec.headers().get("Cache-Control"), "no-store");
  auto v = json::parse(rec.body());
  ASSERT_TRUE(v);
  // Nothing is saved yet: the report is null and the facts come all the same.
  EXPECT_TRUE((*v)["report"].isNull());
  const json::Value& info = (*v)["info"];
  EXPECT_EQ(info.memberText("orderNo"), "1302");
  // The system bills a third party, so the bill-to address wins over the contact's, while the
  // contact's name below stays.
  EXPECT_EQ(info.memberText("email"), "ap@bill.test");
  EXPECT_EQ(info.memberText("contact"), "Cy Dunn");
  // The invoice names another technician than the order does, and the invoice's is taken.
  EXPECT_EQ(info.memberText("tech"), "Bo Ray");
  EXPECT_EQ(info.memberText("invoiceNo"), "25/1000");
  EXPECT_EQ(info["emailChoices"].size(), 2u);
  EXPECT_NE((*v)["mail"].memberText("subject"), "");

  rec = testing::callInProcess(mount(), "GET", "/api/maint?id=oVoid");
  v = json::parse(rec.body());
  ASSERT_TRUE(v);
  const json::Value& vi = (*v)["info"];
  EXPECT_EQ(vi.memberText("orderNo"), "W-7");
  // The voided invoice "99" gives no number, and the technician falls back to the order's.
  EXPECT_EQ(vi.memberText("invoiceNo"), "");
  EXPECT_EQ(vi.memberText("tech"), "Ann Lee");
  EXPECT_EQ(vi.memberText("customer"), "Elm Co");  // "a.b" isn't looked up
  EXPECT_EQ(vi.memberText("email"), "elm@co.test");
  // Without a system the key is left out, and reading it gives null.
  EXPECT_TRUE(vi["emailChoices"].isNull());

  // The two long ids sit on either side of the limit. "o" and 49 letters are refused by shape,
  // while "o" and 48 pass and get as far as the order lookup, hence 404.
  struct Bad {
    std::string target;
    int status;
    std::string text;
  } bad[] = {{"/api/maint", 400, "bad id"}, {"/api/maint?id=o/x", 400, "bad id"},
             {"/api/maint?id=o" + std::string(49, 'a'), 400, "bad id"},
             {"/api/maint?id=o" + std::string(48, 'a'), 404, "That work order isn't on file any more."},
             {"/api/maint?id=oNone", 404, "That work order isn't on file any more."}};
  for (const Bad& c : bad) {
    auto r = testing::callInProcess(mount(), "GET", c.target);
    EXPECT_EQ(r.status(), c.status) << c.target;
    EXPECT_NE(r.body().find(c.text), std::string::npos) << r.body();
  }
  EXPECT_EQ(testing::callInProcess(mount(), "PUT", "/api/maint?id=oGov1").status(), 405);
  // Seen by the next request, since the hook reads the flag when it is called.
  reachable_ = false;
  auto gone = testing::callInProcess(mount(), "GET", "/api/maint?id=oGov1");
  EXPECT_EQ(gone.status(), 503);
  EXPECT_NE(gone.body().find("The data folder can't be reached right now."), std::string::npos);
}

TEST_F(MaintRoutes, GsaNumbersFollowTheTechnicianWhateverTheCase) {
  json::Value items = json::Value::newArray();
  items.push(item("door", ""));
  // Saving a report with a technician and a number also files the number, which the checks below
  // read back.
  save(items, "Bo RAY ", "G-77");
  json::Value list = gsaJSON(gsaAll(dir_));
  // The key is lowered while the name is only trimmed, so its capitals are kept.
  EXPECT_EQ(list["bo ray"].memberText("name"), "Bo RAY");
  EXPECT_EQ(list["bo ray"].memberText("gsa"), "G-77");
  EXPECT_EQ(gsaOf(dir_, " BO RAY "), "G-77");
  // The work order names "Bo Ray": the number on file is offered.
  auto rec = testing::callInProcess(mount(), "GET", "/api/maint?id=oGov1");
  EXPECT_NE(rec.body().find("\"gsa\":\"G-77\""), std::string::npos) << rec.body();

  // "Name" and "GSA" in other capitals than the route's own keys must be understood too.
  rec = testing::callInProcess(mount(), "POST", "/api/gsa", R"({"Name":"Ann ","GSA":"A-1"})");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  EXPECT_EQ(gsaOf(dir_, "ANN"), "A-1");
  // A blank number removes the entry. Both the answer and the file are checked, so a change made
  // just in memory would be caught.
  rec = testing::callInProcess(mount(), "POST", "/api/gsa", R"({"name":"Ann ","gsa":""})");
  ASSERT_EQ(rec.status(), 200);
  EXPECT_EQ(rec.body().find("ann"), std::string::npos) << rec.body();
  EXPECT_EQ(fileOf(dir_ + "/zuriredu/gsa.json").find("ann"), std::string::npos);
  // A blank name has no key to file under and is refused, as is a body that isn't JSON.
  EXPECT_EQ(testing::callInProcess(mount(), "POST", "/api/gsa", R"({"name":"  ","gsa":"1"})").status(), 400);
  EXPECT_EQ(testing::callInProcess(mount(), "POST", "/api/gsa", "nope").status(), 400);
}

TEST_F(MaintRoutes, UnreadableFilesAreNeverSavedOver) {
  std::string path = store::recPath(dir_, store::MaintReports, "oGov1");
  // No report has been saved in this test, so the folder may not exist yet and the broken file is
  // written by hand.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path, std::ios::binary) << "{\"id\":\"oGov1\", broken"; }
  // The damaged bytes are kept here and compared after each attempt to write.
  std::string before = fileOf(path);
  json::Value b = json::Value::newObject();
  b.set("id", "oGov1");
  json::Value items = json::Value::newArray();
  items.push(item("door", ""));
  b.set("items", items);
  auto rec = post("/api/maint", b);
  EXPECT_EQ(rec.status(), 500);
  EXPECT_NE(rec.body().find("The maintenance report couldn't be read - nothing was changed."), std::string::npos);
  EXPECT_EQ(fileOf(path), before);
  // Reads must report the damage as well. Answering as if no report existed would invite a new one
  // in its place.
  for (const char* target : {"/api/maint?id=oGov1", "/api/maint.pdf?id=oGov1"}) {
    rec = testing::callInProcess(mount(), "GET", target);
    EXPECT_EQ(rec.status(), 500) << target;
    EXPECT_NE(rec.body().find("The maintenance report couldn't be read - nothing was changed."), std::string::npos);
  }
  // The third way to write a report goes through the same maintFind and must stop there too.
  EXPECT_FALSE(maintEmailed(dir_, "oGov1", {"a@x.test"}, "Pat"));
  EXPECT_EQ(fileOf(path), before);

  std::string gsa = dir_ + "/zuriredu/gsa.json";
  // "[1,2" doesn't parse; "[1,2]" does but isn't an object. gsaFind refuses both, and neither may
  // be replaced by a fresh list.
  for (std::string stored : {"[1,2", "[1,2]"}) {
    { std::ofstream(gsa, std::ios::binary) << stored; }
    rec = testing::callInProcess(mount(), "POST", "/api/gsa", R"({"name":"Ann","gsa":"A-1"})");
    EXPECT_EQ(rec.status(), 500) << stored;
    EXPECT_NE(rec.body().find("The GSA numbers couldn't be read - nothing was changed."), std::string::npos);
    EXPECT_EQ(fileOf(gsa), stored);
  }
}

}  // namespace
}  // namespace tessary::jobforms

namespace tessary::jobforms {
namespace {

namespace pt = pdf::testing;

// The invoice number comes first, then the order number, then no number at all. In the fourth case
// nine characters, the tab among them, each turn into one underscore.
TEST(MaintPDFName, InvoiceNumberFirstAndNoForbiddenCharacters) {
  struct Case {
    std::string invoiceNo, orderNo, name;
  } cases[] = {
      {"25-1000", "1302", "Maintenance Report 25-1000.pdf"},
      {"26/14", "1302", "Maintenance Report 26_14.pdf"},
      {"", "1302", "Maintenance Report 1302.pdf"},
      {"a\\b:c*d?e\"f<g>h|i\tj", "", "Maintenance Report a_b_c_d_e_f_g_h_i_j.pdf"},
      {"", "", "Maintenance Report.pdf"},
  };
  for (const Case& c : cases) {
    MaintReport r;
    r.invoiceNo = c.invoiceNo;
    r.orderNo = c.orderNo;
    EXPECT_EQ(maintPDFName(r), c.name) << c.invoiceNo;
  }
}

TEST_F(MaintRoutes, PdfShowsEachLockAndTheCustomerFromTheSignatureCard) {
  // Replaces the system from SetUp with one whose signature card has a full address and which has
  // no bill-to.
  put(dir_, store::Systems, "SYS1",
      R"({"customer":"Fort Pine","site":"Bldg 4","sigCard":{"contact":{"name":"Cy Dunn","addr1":"1 Gate Rd",)"
      R"("addr2":"Suite 9","city":"Pine","state":"TX","zip":"75001"}}})");
  // With no report the PDF is a 404, unlike GET /api/maint, which answers 200 with a null report.
  auto none = testing::callInProcess(mount(), "GET", "/api/maint.pdf?id=oGov1");
  EXPECT_EQ(none.status(), 404);
  EXPECT_NE(none.body().find("There's no maintenance report on this work order yet."), std::string::npos);
  EXPECT_EQ(testing::callInProcess(mount(), "GET", "/api/maint.pdf?id=x1").status(), 400);

  json::Value items = json::Value::newArray();
  // Eight locks with long texts are meant to overflow the first page, which "page 2" below
  // confirms. Just the first is a container, so the class "4", printed as "Four", can come from
  // that lock alone.
  for (int i = 0; i < 8; ++i) {
    json::Value it = item(i == 0 ? "container" : "door", i == 0 ? "4" : "", "Maker" + std::to_string(i));
    it.set("problems", "Sticky dial on the lock and a worn spindle that needs a new part");
    it.set("maint", "Cleaned, lubricated and tested the lock through ten cycles");
    items.push(it);
  }
  save(items, "Bo Ray", "G-77");
  auto rec = testing::callInProcess(mount(), "GET", "/api/maint.pdf?id=oGov1&download=1");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  EXPECT_EQ(rec.headers().get("Content-Type"), "application/pdf");
  // download=1 asks for an attachment. The slash in invoice number 25/1000 becomes an underscore
  // in the file name.
  EXPECT_EQ(rec.headers().get("Content-Disposition"), "attachment; filename=\"Maintenance Report 25_1000.pdf\"");
  std::string text = pt::pdftotext(rec.body());
  for (const char* want : {"MAINTENANCE REPORT", "Lock 1", "Lock 2", "Lock 8", "Fort Pine", "1 Gate Rd", "Suite 9",
                           "Pine, TX 75001", "Bldg 4", "page 2", "G-77", "Four", "March 5, 2026"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // "yes" isn't taken as a request to download, so the PDF is shown inline. The first seven
  // characters are just "inline;".
  EXPECT_EQ(testing::callInProcess(mount(), "GET", "/api/maint.pdf?id=oGov1&download=yes")
                .headers()
                .get("Content-Disposition")
                .substr(0, 7),
            "inline;");
}

TEST_F(MaintRoutes, PdfOfOneLockSaysLockAndFallsBackToTheLastSave) {
  json::Value items = json::Value::newArray();
  items.push(item("door", ""));
  // The order with the voided invoice, saved without a technician or number.
  save(items, "", "", "oVoid");
  auto rec = testing::callInProcess(mount(), "GET", "/api/maint.pdf?id=oVoid");
  ASSERT_EQ(rec.status(), 200);
  std::string text = pt::pdftotext(rec.body());
  // A voided invoice leaves the report with no invoice number or date, and the PDF says so in
  // words.
  EXPECT_NE(text.find("not made yet"), std::string::npos) << text;
  // A single lock isn't numbered. As it is a door, the line for the container class must be
  // missing too.
  EXPECT_EQ(text.find("Lock 1"), std::string::npos);
  EXPECT_NE(text.find("Elm Co"), std::string::npos);
  EXPECT_EQ(text.find("page 2"), std::string::npos);
  EXPECT_EQ(text.find("Container class"), std::string::npos);
}

}  // namespace
}  // namespace tessary::jobforms
