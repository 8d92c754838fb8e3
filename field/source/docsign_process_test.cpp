// Paperwork signed on the phone, through the running field program with a technician signed in:
// the document served with its stamping flag, the signing refusals in their order, the signed
// copy in place of the document (the unsigned one in docsRemoved, its file gone), repeats by
// request id, signing a signed copy again, and two requests at once.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "shared/signpdf/testsupport.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace it = invoicepdf::testing;
namespace pt = pdf::testing;
using tessary::testing::Answer;

using signpdf::testing::dataURL;
using signpdf::testing::letterPdf;

// more is raw JSON placed before the closing brace, so it must be empty or begin with a comma, as
// oldSigned in SetUp does. No argument is escaped, so quotes and backslashes would break the
// entry.
std::string docEntry(const std::string& id, const std::string& ext, const std::string& name, const std::string& type,
                     const std::string& more = "") {
  // The literal with the delimiter j holds the characters )" in its text, which would end a plain
  // R"( literal early.
  return R"({"id":")" + id + R"(","ext":")" + ext + R"(","name":")" + name + R"(","type":")" + type +
         R"j(","desc":"from the office","added":"2026-05-01T09:00:00.000Z","by":"Kim (dispatch)","sign":true)j" + more + "}";
}
// page is a double so that a test can send any number, not just a valid page. The doubled braces
// are how fmt prints a single one.
std::string mark(double page, double x, double y, double w, double h) {
  return fmt::format(R"({{"page":{},"x":{},"y":{},"w":{},"h":{},"img":"{}"}})", page, x, y, w, h,
                     dataURL("png", pt::makePng(40, 20, true)));
}
// Empty marks stand for one well-placed default mark, not for an empty list, so the "no marks"
// case writes its own body. Several marks are passed as one string, joined with commas.
std::string stampBody(const std::string& doc, const std::string& rid, const std::string& name = "Pat Roe",
                      const std::string& marks = "") {
  return R"({"doc":")" + doc + R"(","rid":")" + rid + R"(","name":")" + name + R"(","mode":"stamp","marks":[)" +
         (marks.empty() ? mark(1, 0.1, 0.8, 0.3, 0.1) : marks) + "]}";
}

// Each round of TwoRequestsAtOnce uses up two documents, so SetUp adds 2 x 4 of them from this
// same number.
constexpr int kRounds = 4;

// Drives the field program over HTTP on a temporary data folder. GoogleTest makes a new fixture
// for each test, so each one starts from the same orders with its own program and can sign
// documents without disturbing the others.
class DocSign : public ::testing::Test {
 protected:
  // Operator, orders, files and settings are written before the program starts, and the sign-in
  // comes last because it needs both the running program and the operator.
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = root_ / "data";
    operators::Operator ann = testing::person("ann", "Ann Lee");
    // The sign-in at the end of SetUp types this same PIN; the two must change together.
    ann.rv = testing::pinPart("246810");
    operators::OpFile ops;
    ops.users.push_back(ann);
    it::writeFile(data_ / "zuriredu/operators.json", operators::encodeFile(ops));
    // A signed copy without a signers list, which sends Signing::change through the branch that
    // builds the first signer from signed. Its from names a document that isn't on the order, so a
    // test can tell that the value is carried over rather than taken from the entry being
    // replaced.
    std::string oldSigned = R"(,"signed":{"name":"Sam Old","at":"2026-05-02T10:00:00.000Z","tech":"Ann Lee","from":"oa1000-dorig1","fromName":"Deed.pdf","rid":""})";
    // oa1000-dletter has to stay first: SignedCopyTakesThePlaceOfTheDocument expects its signed
    // copy at index 0.
    std::vector<std::string> docs = {
        docEntry("oa1000-dletter", "pdf", "PO 4471.pdf", "Purchase order"),
        docEntry("oa1000-drotat", ".PDF", "Plan.pdf", "Other"),
        docEntry("oa1000-dmixed", "pdf", "Mixed.pdf", "Authorization letter"),
        docEntry("oa1000-drefus", "pdf", "Refused.pdf", "Purchase order"),
        docEntry("oa1000-dphoto", "jpg", "Form photo.jpg", "Tax exempt form"),
        docEntry("oa1000-dsold1", "pdf", "Deed - signed.pdf", "Deed / proof of ownership", oldSigned),
        docEntry("oa1000-dwordx", "docx", "Letter.docx", "Other"),
        docEntry("oa1000-dnofile", "pdf", "Missing.pdf", "Other"),
    };
    // Keys are the stored file names, with the extension in lower case even for the entry whose
    // ext is ".PDF". oa1000-dnofile has an entry and no file here, which the two "file isn't
    // there" cases need.
    files_ = {{"oa1000-dletter.pdf", letterPdf()}, {"oa1000-drotat.pdf", it::rotatedAndLandscapePdf()},
              {"oa1000-dmixed.pdf", signpdf::testing::letterAndA4Pdf()}, {"oa1000-drefus.pdf", signpdf::testing::refusedPdf()},
              {"oa1000-dphoto.jpg", pt::makeJpeg(60, 80)}, {"oa1000-dsold1.pdf", letterPdf()},
              {"oa1000-dwordx.docx", "PK\x03\x04 word"}};
    // Gives ids such as oa1000-drace0 and oa1000-drept0. TwoRequestsAtOnce builds the same ids
    // again, so the pattern must match there.
    for (int i = 0; i < kRounds; ++i) {
      for (std::string kind : {"race", "rept"}) {
        std::string id = "oa1000-d" + kind + std::to_string(i);
        docs.push_back(docEntry(id, "pdf", "Race.pdf", "Purchase order"));
        files_[id + ".pdf"] = letterPdf();
      }
    }
    std::string list;
    for (const auto& d : docs) list += (list.empty() ? "" : ",") + d;
    // Of the two removed entries, one has replacedBy and the other hasn't. That is what separates
    // the 409 "already signed" from the 404 "no longer on the work order".
    writeOrder("oA1", R"({"id":"oA1","no":"26-1","tech":"Ann Lee","status":"scheduled","docs":[)" + list +
                          R"(],"docsRemoved":[{"id":"oa1000-dgone1","name":"Old.pdf","replacedBy":"oa1000-dsffffffffffff"},)"
                          R"({"id":"oa1000-ddel01","name":"Deleted.pdf","deleted":true}]})");
    // Cancelled but assigned to the technician who signs in, so the refusal comes from the status
    // and not from the assignment.
    writeOrder("oCx", R"({"id":"oCx","no":"26-2","tech":"Ann Lee","status":"cancel","docs":[)" +
                          docEntry("ocx000-dletter", "pdf", "PO.pdf", "Purchase order") + "]}");
    // Has a valid document and its file, so the other technician's name is the one reason left to
    // refuse it.
    writeOrder("oBob", R"({"id":"oBob","no":"26-3","tech":"Bob","status":"scheduled","docs":[)" +
                           docEntry("obob00-dletter", "pdf", "PO.pdf", "Purchase order") + "]}");
    files_["ocx000-dletter.pdf"] = files_["obob00-dletter.pdf"] = letterPdf();
    for (const auto& [name, bytes] : files_) it::writeFile(data_ / "documents" / name, bytes);
    // Points the program at this test's data folder.
    it::writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + data_.string() + "\"}");
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root_, tessary::testing::freeOffset(testing::FieldProgram::kBasePort, 2),
        std::vector<std::string>{"--background"});
    // After a fatal failure in SetUp GoogleTest skips the test body, so no test runs without a
    // program or a session.
    ASSERT_TRUE(field_->waitReady());
    cookie_ = testing::phoneSignIn(field_->port(), "ann lee", "246810");
    ASSERT_FALSE(cookie_.empty());
  }
  void writeOrder(const std::string& id, const std::string& body) {
    it::writeFile(data_ / "zuriredu/orders" / (id + ".json"), body);
  }
  // Changes nothing in the fixture, which lets TwoRequestsAtOnce call it through sign from two
  // threads.
  Answer call(const std::string& method, const std::string& target, const std::string& body = "") const {
    std::map<std::string, std::string> h = {{"X-WDL", "1"}};
    if (!cookie_.empty()) h["Cookie"] = cookie_;
    return tessary::testing::http(field_->port(), {.method = method, .target = target, .headers = h, .body = body});
  }
  Answer sign(const std::string& body, const std::string& order = "oA1") const {
    return call("POST", "/api/wo/docsign?id=" + order, body);
  }
  // A body that isn't JSON becomes a default Value, so a bad answer shows up as a failed
  // expectation on its members.
  static json::Value answer(const Answer& a) { return json::parse(a.body).value_or(json::Value()); }
  // Reads the order file from disk, so the tests check what was stored and not just what the
  // program answered.
  json::Value order(const std::string& id) const {
    return json::parse(it::readFile(data_ / "zuriredu/orders" / (id + ".json"))).value_or(json::Value());
  }
  const json::Value* docOf(const json::Value& o, const std::string& id) const {
    for (const auto& d : o["docs"].array())
      if (d["id"].str() == id) return &d;
    return nullptr;
  }
  // The signed copies in the documents folder.
  int copies() const {
    // New copies get "-ds" in their id. The signed copy laid out by SetUp matches that too and is
    // left out by name, so the count starts at 0; each entry adds the 0 or 1 of its condition.
    int n = 0;
    for (const auto& e : fs::directory_iterator(data_ / "documents")) {
      std::string name = e.path().filename().string();
      n += name.find("-ds") != std::string::npos && name.ends_with(".pdf") && name != "oa1000-dsold1.pdf";
    }
    return n;
  }

  // field_ is declared after tmp_ and is therefore destroyed first, while the temporary folder
  // still exists.
  tessary::testing::TempDir tmp_;
  fs::path root_, data_;
  std::map<std::string, std::string> files_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

// Covers the three values of the stamping flag: "1" for a PDF that can be copied, "0" for one that
// can't and is served all the same, and none for a picture. The refusals tell a missing file, a
// removed document, another technician's order and an unknown order apart by their message.
TEST_F(DocSign, DocumentsServedWithHowToSignThem) {
  struct Case {
    std::string target;
    int status;
    std::string type, stamp, error;
  } cases[] = {
      {"?id=oA1&doc=oa1000-dletter", 200, "application/pdf", "1", ""},
      {"?id=oA1&doc=oa1000-drotat", 200, "application/pdf", "1", ""},
      {"?id=oA1&doc=oa1000-drefus", 200, "application/pdf", "0", ""},
      {"?id=oA1&doc=oa1000-dphoto", 200, "image/jpeg", "", ""},
      {"?id=oA1&doc=oa1000-dnofile", 404, "", "", "The file isn't in the office data folder."},
      {"?id=oA1&doc=oa1000-dgone1", 404, "", "", "This document is no longer on the work order."},
      {"?id=oBob&doc=obob00-dletter", 403, "", "", "This work order is no longer assigned to you."},
      {"?id=oNone&doc=oa1000-dletter", 403, "", "", "This work order is no longer in the office data folder."},
  };
  for (const auto& c : cases) {
    Answer a = call("GET", "/api/wo/doc" + c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    // Refusal rows leave type and stamp empty, so their message is compared and the header checks
    // are skipped.
    if (c.status != 200) {
      EXPECT_EQ(answer(a)["error"].str(), c.error) << c.target;
      continue;
    }
    EXPECT_EQ(a.header("content-type"), c.type) << c.target;
    EXPECT_EQ(a.header("x-stamp"), c.stamp) << c.target;
    EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(a.header("cache-control"), "no-store");
    // The expected bytes are found by cutting the id out of the target, 4 characters past the
    // start of "doc=", and adding the extension: "oa1000-dletter" looks up "oa1000-dletter.pdf".
    EXPECT_EQ(a.body, files_[c.target.substr(c.target.find("doc=") + 4) + (c.type == "image/jpeg" ? ".jpg" : ".pdf")]);
  }
  // Each path is called with the other one's method.
  EXPECT_EQ(call("POST", "/api/wo/doc?id=oA1&doc=oa1000-dletter").status, 405);
  EXPECT_EQ(call("GET", "/api/wo/docsign?id=oA1").status, 405);
}

// Each row is meant to fail at one check and pass those before it. The limits are tried one small
// step outside: 61 marks, x 1.21, y -0.51, w 1.51, and 0 for height and page.
TEST_F(DocSign, RefusalsChangeNothing) {
  // Taken as text, so that even a rewrite with the same meaning but other formatting would show.
  std::string before = it::readFile(data_ / "zuriredu/orders/oA1.json");
  std::string sixtyOne;
  // Each of the 61 marks is valid in itself, so their number is what gets refused.
  for (int i = 0; i < 61; ++i) sixtyOne += (i ? "," : "") + mark(1, 0, 0, 0.1, 0.1);
  struct Case {
    std::string name, order, body;
    int status;
    std::string error;
  } cases[] = {
      {"not JSON", "oA1", "{\"doc\":", 400, "The signed paperwork didn't arrive in one piece - try again."},
      {"another's order", "oBob", stampBody("obob00-dletter", ""), 403, "This work order is no longer assigned to you."},
      {"cancelled", "oCx", stampBody("ocx000-dletter", ""), 409,
       "Zuriredu cancelled this work order - the signed paperwork was not saved."},
      {"already replaced", "oA1", stampBody("oa1000-dgone1", ""), 409,
       "This paperwork was already signed - the signed copy is on the work order."},
      {"removed at the office", "oA1", stampBody("oa1000-ddel01", ""), 404, "This document is no longer on the work order."},
      {"never there", "oA1", stampBody("oa1000-dzzzz", ""), 404, "This document is no longer on the work order."},
      {"blank name", "oA1", stampBody("oa1000-dletter", "", "    "), 400, "Enter the name of the person signing."},
      {"a Word file", "oA1", stampBody("oa1000-dwordx", ""), 400, "This kind of file can't be signed on the phone."},
      {"no marks", "oA1", R"({"doc":"oa1000-dletter","name":"Pat","mode":"stamp","marks":[]})", 400,
       "Add the customer's signature to the page first."},
      {"61 marks", "oA1", stampBody("oa1000-dletter", "", "Pat", sixtyOne), 400,
       "Add the customer's signature to the page first."},
      {"x 1.21", "oA1", stampBody("oa1000-dletter", "", "Pat", mark(1, 1.21, 0, 0.1, 0.1)), 400,
       "A signature is off the page - move it onto the page and try again."},
      {"y -0.51", "oA1", stampBody("oa1000-dletter", "", "Pat", mark(1, 0, -0.51, 0.1, 0.1)), 400,
       "A signature is off the page - move it onto the page and try again."},
      {"w 1.51", "oA1", stampBody("oa1000-dletter", "", "Pat", mark(1, 0, 0, 1.51, 0.1)), 400,
       "A signature is off the page - move it onto the page and try again."},
      {"h 0", "oA1", stampBody("oa1000-dletter", "", "Pat", mark(1, 0, 0, 0.1, 0)), 400,
       "A signature is off the page - move it onto the page and try again."},
      {"page 0", "oA1", stampBody("oa1000-dletter", "", "Pat", mark(0, 0, 0, 0.1, 0.1)), 400,
       "A signature is off the page - move it onto the page and try again."},
      {"file gone", "oA1", stampBody("oa1000-dnofile", ""), 404, "The original file isn't in the office data folder any more."},
      {"stamping a picture", "oA1", stampBody("oa1000-dphoto", ""), 400, "bad request"},
      {"no mode", "oA1", R"({"doc":"oa1000-dletter","name":"Pat"})", 400, "bad request"},
      {"no pages", "oA1", R"({"doc":"oa1000-dphoto","name":"Pat","mode":"pages","pages":[]})", 400, "No pages were sent."},
      {"bad page", "oA1", R"({"doc":"oa1000-dphoto","name":"Pat","mode":"pages","pages":["data:image/gif;base64,R0lGODlh"]})",
       400, "The signed pages couldn't be read: page 1: not a picture"},
  };
  for (const auto& c : cases) {
    Answer a = sign(c.body, c.order);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_EQ(answer(a)["error"].str(), c.error) << c.name;
  }
  // The importer refuses the PDF: the phone is told to send the page pictures.
  Answer refused = sign(stampBody("oa1000-drefus", ""));
  // Unlike the 400s above, this answer carries needPages, and its text wraps the reason stampPDF
  // gave. The test checks the start and end of that text and leaves the details in the middle
  // open.
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(answer(refused)["needPages"].asBool());
  std::string why = answer(refused)["error"].str();
  EXPECT_TRUE(why.starts_with("This PDF couldn't be signed as it is (this PDF can't be copied (") && why.ends_with(").")) << why;
  EXPECT_EQ(it::readFile(data_ / "zuriredu/orders/oA1.json"), before);
  // None of these requests gets as far as storing a copy, so there is nothing to clean up either.
  EXPECT_EQ(copies(), 0);
}

// Follows one document through signing, its repeat and a late second signing, then signs two more:
// one with a turned page and an unusable request id, one as page pictures. The order of the steps
// counts, since the repeat and the 409 need the first signing.
TEST_F(DocSign, SignedCopyTakesThePlaceOfTheDocument) {
  // The name is 100 letters with spaces around it. Trimming comes before the cut, so exactly 80
  // letters must remain.
  Answer a = sign(stampBody("oa1000-dletter", "rid-000001", "  " + std::string(100, 'P') + " "));
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value got = answer(a);
  json::Value doc = got["doc"];
  std::string newID = doc["id"].str();
  // "oa1000-ds" is 9 characters and the random part adds 12, which makes 21.
  EXPECT_TRUE(newID.starts_with("oa1000-ds") && newID.size() == 21) << newID;
  EXPECT_EQ(doc["name"].str(), "PO 4471 - signed.pdf");
  EXPECT_EQ(doc["signed"]["name"].str(), std::string(80, 'P'));
  EXPECT_EQ(doc["signed"]["rid"].str(), "rid-000001");
  EXPECT_EQ(doc["signed"]["from"].str(), "oa1000-dletter");
  EXPECT_EQ(doc["by"].str(), "Ann Lee (field)");
  EXPECT_EQ(doc["type"].str(), "Purchase order");
  EXPECT_EQ(doc["signers"].array().size(), 1u);
  json::Value stored = order("oA1");
  EXPECT_EQ(stored["docs"].array()[0]["id"].str(), newID) << "same place in the list";
  // The revision in the answer must be that of the order as it now lies on disk.
  EXPECT_EQ(got["orderRev"].str(), store::RevOf(data_.string(), store::Orders, "oA1"));
  // SetUp already put two entries in docsRemoved; the new one is pushed behind them.
  const json::Value& gone = stored["docsRemoved"].array().back();
  EXPECT_EQ(gone["id"].str(), "oa1000-dletter");
  EXPECT_EQ(gone["why"].str(), "Replaced by the signed copy");
  EXPECT_EQ(gone["replacedBy"].str(), newID);
  const json::Value& note = stored["history"].array().back();
  EXPECT_EQ(note["note"].str(), "✍ Purchase order signed by " + std::string(80, 'P') +
                                    " on site - PO 4471 - signed.pdf saved, unsigned copy removed");
  EXPECT_EQ(note["rid"].str(), "rid-000001");
  EXPECT_FALSE(fs::exists(data_ / "documents/oa1000-dletter.pdf")) << "the unsigned file is removed";
  std::string copy = it::readFile(data_ / "documents" / (newID + ".pdf"));
  EXPECT_EQ(doc["size"].asInt().value_or(0), static_cast<int64_t>(copy.size()));
  EXPECT_TRUE(pt::qpdfClean(copy));
  // Two heading lines from pdfimages, then one line for the picture and one for its mask: 4 line
  // ends.
  EXPECT_EQ(pt::countOf(pt::runOn(copy, {"pdfimages", "-list"}).out, "\n"), 4) << "the mark and its see-through mask";

  // The same request again: answered as the first, nothing written.
  std::string written = it::readFile(data_ / "zuriredu/orders/oA1.json");
  // Sent with the default name instead of the 80 letters: the request id alone makes it a repeat,
  // and the body's other fields don't matter.
  Answer again = sign(stampBody("oa1000-dletter", "rid-000001"));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_TRUE(answer(again)["again"].asBool());
  EXPECT_EQ(answer(again)["doc"]["id"].str(), newID);
  EXPECT_EQ(it::readFile(data_ / "zuriredu/orders/oA1.json"), written);
  // The repeat is answered from the stored order before any PDF is built, so the count stays at
  // the first signing's copy.
  EXPECT_EQ(copies(), 1);
  // That document again under another id: it was signed.
  EXPECT_EQ(sign(stampBody("oa1000-dletter", "rid-000002")).status, 409);

  // A request id off the pattern is no id: signed anew, with no rid kept.
  Answer odd = sign(stampBody("oa1000-drotat", "bad rid!", "Lee", mark(1, 1.2, 0, 1.5, 0.1)));
  // Both values sit exactly on their limits, the counterpart of the x 1.21 and w 1.51 refusals
  // above.
  ASSERT_EQ(odd.status, 200) << "x 1.2 with w 1.5 passes: " << odd.body;
  EXPECT_EQ(answer(odd)["doc"]["signed"]["rid"].str(), "");
  // The member is left out of the history entry altogether, while signed still has an empty rid.
  EXPECT_EQ(answer(odd)["order"]["history"].array().back().find("rid"), nullptr);
  // The document's type is "Other", which the history note replaces with "Paperwork".
  EXPECT_EQ(answer(odd)["order"]["history"].array().back()["note"].str(),
            "✍ Paperwork signed by Lee on site - Plan - signed.pdf saved, unsigned copy removed");
  // Given a page range, pdfinfo prints a size for each page. A landscape page of 792 x 612 must
  // still be there after stamping.
  std::string turned = it::readFile(data_ / "documents" / (answer(odd)["doc"]["id"].str() + ".pdf"));
  auto info = pt::runOn(turned, {"pdfinfo", "-f", "1", "-l", "2"}).out;
  EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;

  // Page pictures for a picture document.
  Answer pages = sign(R"({"doc":"oa1000-dphoto","rid":"rid-000003","name":"Kay","mode":"pages","pages":[")" +
                      dataURL("jpeg", pt::makeJpeg(60, 80)) + R"("],"sizes":[[30,500]]})");
  ASSERT_EQ(pages.status, 200) << pages.body;
  EXPECT_EQ(answer(pages)["doc"]["name"].str(), "Form photo - signed.pdf");
  EXPECT_FALSE(fs::exists(data_ / "documents/oa1000-dphoto.jpg"));
  std::string bound = it::readFile(data_ / "documents" / (answer(pages)["doc"]["id"].str() + ".pdf"));
  // 594 / 792 equals 60 / 80: the page has the picture's proportions, not those of the 30 x 500
  // sent in sizes.
  EXPECT_NE(pt::runOn(bound, {"pdfinfo"}).out.find("594 x 792"), std::string::npos);
}

// Signs the copy from SetUp, then the copy that results. The first signing has to build the
// signers list, the second finds one and adds to it, so both branches of Signing::change are run.
TEST_F(DocSign, SigningASignedCopyAgainKeepsEverySignature) {
  Answer a = sign(stampBody("oa1000-dsold1", "rid-000010", "Jo New"));
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value doc = answer(a)["doc"];
  // The old " - signed" is cut before the new one is added, so the name stays the same.
  EXPECT_EQ(doc["name"].str(), "Deed - signed.pdf");
  ASSERT_EQ(doc["signers"].array().size(), 2u) << "the old copy's signer, then the new one";
  EXPECT_EQ(doc["signers"].array()[0]["name"].str(), "Sam Old");
  EXPECT_EQ(doc["signers"].array()[0]["at"].str(), "2026-05-02T10:00:00.000Z");
  EXPECT_EQ(doc["signers"].array()[1]["name"].str(), "Jo New");
  // Not oa1000-dsold1, the entry just replaced, but the document that one was made from.
  EXPECT_EQ(doc["signed"]["from"].str(), "oa1000-dorig1");
  EXPECT_EQ(doc["signed"]["fromName"].str(), "Deed.pdf");
  json::Value stored = order("oA1");
  const json::Value& gone = stored["docsRemoved"].array().back();
  EXPECT_EQ(gone["why"].str(), "Signed again - replaced by the copy with the new signature");
  // The replaced entry takes its own signature along into docsRemoved, and its file below stays as
  // well.
  EXPECT_EQ(gone["signed"]["name"].str(), "Sam Old");
  EXPECT_TRUE(fs::exists(data_ / "documents/oa1000-dsold1.pdf")) << "a signed copy's file stays";
  EXPECT_EQ(stored["history"].array().back()["note"].str(),
            "✍ Deed / proof of ownership signed again by Jo New on site - Deed - signed.pdf saved with every signature");
  // Signed a third time: three signers, from still the first document.
  Answer third = sign(stampBody(doc["id"].str(), "rid-000011", "Al Third"));
  ASSERT_EQ(third.status, 200) << third.body;
  EXPECT_EQ(answer(third)["doc"]["signers"].array().size(), 3u);
  EXPECT_EQ(answer(third)["doc"]["signed"]["from"].str(), "oa1000-dorig1");
}

// Runs real races, so which thread wins and how far the loser gets may differ from round to round.
// The checks therefore hold for either winner, and several rounds give the different timings a
// chance to occur.
TEST_F(DocSign, TwoRequestsAtOnce) {
  for (int round = 0; round < kRounds; ++round) {
    // Two phones, the same document: one signs it, the other is told, one copy is kept.
    std::string race = "oa1000-drace" + std::to_string(round);
    // Counted anew in each round, because the copies of earlier rounds stay in the folder.
    int before = copies();
    Answer first, second;
    std::thread one([&] { first = sign(stampBody(race, "rid-a" + std::to_string(round) + "xxxx", "One")); });
    std::thread two([&] { second = sign(stampBody(race, "rid-b" + std::to_string(round) + "xxxx", "Two")); });
    // Both threads write to first and second by reference, so they must be joined before the
    // answers are read, and before the next pair of threads uses the same variables.
    one.join();
    two.join();
    // A multiset compares the two statuses without regard to which thread got which.
    std::multiset<int> statuses = {first.status, second.status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 409})) << first.body << " / " << second.body;
    // The loser may have stored its own copy before the order update turned it down; one more file
    // than before means that copy was deleted again.
    EXPECT_EQ(copies(), before + 1) << "round " << round;

    // The same request twice at once (a queue resent while the first was on its way): both 200.
    std::string rept = "oa1000-drept" + std::to_string(round), rid = "rid-r" + std::to_string(round) + "xxxx";
    std::thread three([&] { first = sign(stampBody(rept, rid)); });
    std::thread four([&] { second = sign(stampBody(rept, rid)); });
    three.join();
    four.join();
    EXPECT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(second.status, 200) << second.body;
    // The second answer must describe the first one's copy. This holds whether the repeat was
    // noticed by the handler's early check or inside the order update.
    EXPECT_EQ(answer(first)["doc"]["id"].str(), answer(second)["doc"]["id"].str());
    // before was taken ahead of the race, so the two come from one copy for the race and one for
    // the repeated request.
    EXPECT_EQ(copies(), before + 2) << "round " << round;
  }
  int signedCount = 0;
  json::Value after = order("oA1");
  for (const auto& d : after["docs"].array()) signedCount += d.find("signed") != nullptr;
  // Each of the 4 rounds signs two documents, and the signed copy from SetUp is still on the
  // order: 2 x 4 + 1 = 9. A lower number would mean that one update had overwritten another's
  // entry.
  EXPECT_EQ(signedCount, 2 * kRounds + 1);
}

}  // namespace
}  // namespace tessary::field
