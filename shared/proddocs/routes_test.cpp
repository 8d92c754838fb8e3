// The library's routes as a program mounts them: listing, serving, uploads, renames and hides, the
// documents on a quote or survey (its list set and read back, its limits, the upload that attaches),
// with the answers the screens rely on.

#include "shared/proddocs/routes.h"

#include <gtest/gtest.h>

#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/web/recorder.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::proddocs {
namespace {

// Every test in this fixture gets its own temporary data folder and a router mounted as the
// dispatch. Requests go straight to the router's handler, and the same folder is then read through
// the store and the library's functions, so a test can compare what was answered with what was
// written.
class ProdRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    prodRoutes(router_, {.program = web::Program::Dispatch,
                         .dataDir = [this](const web::Request&) { return dir_; },
                         .person = [](const web::Request&) { return std::string("Ann Office"); },
                         .form = {.escapeHtml = true}});
  }
  // A survey and a quote to put documents on.
  void records() {
    // AnyRev writes without comparing revisions. A failed ASSERT returns from this helper only,
    // and the test that called it runs on.
    ASSERT_TRUE(store::Put(dir_, survey::Surveys, "svy0001", R"({"id":"svy0001","openings":[]})", store::AnyRev));
    ASSERT_TRUE(store::Put(dir_, store::Quotes, "Q-1001", R"({"id":"Q-1001","status":"draft"})", store::AnyRev));
  }
  // Keeps the order of the answer, so comparing two id lists checks their order as well as their
  // members.
  static std::vector<std::string> ids(const json::Value& docs) {
    std::vector<std::string> out;
    for (const auto& d : docs.array()) out.push_back(d["id"].str());
    return out;
  }
  // The attach body, its keys in another letter case.
  static std::string attach(const std::string& kind, const std::string& id, const std::vector<std::string>& docs) {
    // Ids are pasted in unescaped, so they must not hold quotes or backslashes. Kind survey, id
    // svy0001 and documents a and b give {"Kind":"survey","ID":"svy0001","Docs":["a","b"]}; an
    // empty list gives "Docs":[], which takes all documents off.
    std::string body = R"({"Kind":")" + kind + R"(","ID":")" + id + R"(","Docs":[)";
    for (std::size_t i = 0; i < docs.size(); ++i) body += (i ? ",\"" : "\"") + docs[i] + "\"";
    return body + "]}";
  }
  web::Recorder call(std::string method, std::string target, std::string body = "") {
    return tessary::testing::callInProcess(router_.handler(), std::move(method), target, std::move(body));
  }
  // A body that isn't JSON becomes a default value, so a wrong answer shows up as a failed
  // comparison and a failed parse is never dereferenced.
  static json::Value parsed(const web::Recorder& a) { return json::parse(a.body()).value_or(json::Value()); }
  // Uploads and answers the new record's id.
  std::string upload(const std::string& query, const std::string& content) {
    // The query is appended as it stands, so callers percent-encode it themselves.
    auto a = call("POST", "/api/proddocs/up?" + query, content);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and don't compile in a
    // function that returns a string.
    EXPECT_EQ(a.status(), 200) << a.body();
    return parsed(a)["doc"]["id"].str();
  }

  // Declared first and so destroyed last: the folder is still there while the router and its
  // callbacks are torn down.
  tessary::testing::TempDir tmp_;
  std::string dir_;
  web::Router router_;
};

TEST_F(ProdRoutes, UploadTakesTheSignedInNameAndRefusesWithSentences) {
  // Decoded, the name is "Lever <b>.pdf" and the note is " trim " with a space at both ends, which
  // is why the stored note is expected as "trim".
  auto a = call("POST", "/api/proddocs/up?name=Lever%20%3Cb%3E.pdf&note=%20trim%20&by=Mallory", "%PDF-1.4 x");
  ASSERT_EQ(a.status(), 200) << a.body();
  json::Value doc = parsed(a)["doc"];
  EXPECT_EQ(doc["by"].str(), "Ann Office") << "a by sent with the upload is never taken";
  EXPECT_EQ(doc["note"].str(), "trim");
  EXPECT_EQ(doc["name"].str(), "Lever <b>.pdf");
  // Looks at the raw body, since parsing turns the escape back into < and > and would hide whether
  // it was there.
  EXPECT_NE(a.body().find("\\u003cb\\u003e"), std::string::npos) << "the program's form escapes markup";

  // A wrong method answers 405 on /up but 400 on /del. An id that is well formed but unknown gives
  // 404, while the last case sends valid JSON of 16,393 bytes (16,384 letters and 9 around them)
  // and expects 400.
  struct Case {
    std::string method, target, body;
    int status;
    std::string error;
  } const cases[] = {
      {"GET", "/api/proddocs/up?name=a.pdf", "", 405, "method not allowed"},
      {"POST", "/api/proddocs/up?name=a.csv", "x", 400,
       "That kind of file can't be added - PDF, pictures (JPG, PNG, HEIC), Word, Excel or text files only."},
      {"POST", "/api/proddocs/up?name=a.pdf", "", 400, "The file is empty or larger than 40 MB."},
      {"POST", "/api/proddocs/edit", "{\"id\":\"pd999999999999\"}", 404, "That document isn't in the library any more."},
      {"POST", "/api/proddocs/del", "{\"id\":\"pd999999999999\"}", 404, "That document isn't in the library any more."},
      {"POST", "/api/proddocs/del", "not json", 400, "bad request"},
      {"GET", "/api/proddocs/del?id=x", "", 400, "bad request"},
      {"POST", "/api/proddocs/edit", "{\"id\":\"" + std::string(16384, 'a') + "\"}", 400, "bad request"},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.target, c.body);
    EXPECT_EQ(r.status(), c.status) << c.target;
    EXPECT_EQ(parsed(r)["error"].str(), c.error) << c.target;
  }
}

TEST_F(ProdRoutes, ServesHiddenDocumentsWithSafeHeaders) {
  std::string pdf = upload("name=Sheet.pdf", "%PDF-1.4 sheet");
  // The space after \x04 ends the hex escape; a letter from a to f straight after it would be read
  // as part of the number.
  std::string docx = upload("name=Spec.docx", "PK\x03\x04 word");
  // Hiding takes the document off the list but leaves its content: the checks below find only the
  // Word file listed, yet still fetch the PDF by its id.
  ASSERT_EQ(call("POST", "/api/proddocs/del", "{\"id\":\"" + pdf + "\"}").body(), "{\"ok\":true}\n");

  auto list = parsed(call("GET", "/api/proddocs"));
  ASSERT_EQ(list["docs"].size(), 1u);
  EXPECT_EQ(list["docs"].at(0)["id"].str(), docx);

  // The same PDF is inline by default and an attachment with download=1. The Word file is an
  // attachment even without being asked for as a download.
  struct Case {
    std::string query;
    std::string type, disposition;
  } const cases[] = {
      {"id=" + pdf, "application/pdf", "inline; filename=\"Sheet.pdf\""},
      {"id=" + pdf + "&download=1", "application/pdf", "attachment; filename=\"Sheet.pdf\""},
      {"id=" + docx, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "attachment; filename=\"Spec.docx\""},
  };
  for (const auto& c : cases) {
    auto f = call("GET", "/api/proddocs/file?" + c.query);
    ASSERT_EQ(f.status(), 200) << c.query;
    EXPECT_EQ(f.headers().get("Content-Type"), c.type);
    EXPECT_EQ(f.headers().get("Content-Disposition"), c.disposition);
    EXPECT_EQ(f.headers().get("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(f.headers().get("Cache-Control"), "private, no-store");
  }
  EXPECT_EQ(call("GET", "/api/proddocs/file?id=" + pdf).body(), "%PDF-1.4 sheet");

  // An unknown id, a path in place of an id (it decodes to ../x) and an empty id get the same 404,
  // as a plain sentence and not as a JSON error.
  for (std::string id : {"pd999999999999", "..%2Fx", ""}) {
    auto gone = call("GET", "/api/proddocs/file?id=" + id);
    EXPECT_EQ(gone.status(), 404) << id;
    EXPECT_EQ(gone.body(), "That document isn't there any more.\n");
  }
}

TEST_F(ProdRoutes, EditAnswersTheRecord) {
  std::string id = upload("name=Sheet.pdf&note=old", "%PDF-1.4 sheet");
  // The new name comes without an extension and is expected back with the upload's .pdf. The empty
  // note replaces "old", so it clears the note; it doesn't mean "leave as it was".
  auto a = call("POST", "/api/proddocs/edit", "{\"id\":\"" + id + "\",\"name\":\"Catalog 2024\",\"note\":\"\"}");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(parsed(a)["doc"]["name"].str(), "Catalog 2024.pdf");
  EXPECT_TRUE(parsed(a)["doc"]["note"].isNull()) << "an empty note is left out";
}

TEST_F(ProdRoutes, TheFirstFortyDistinctLibraryDocumentsGoOnTheSurveyAndReadBack) {
  records();
  std::vector<std::string> lib;
  for (int i = 0; i < 42; ++i) lib.push_back(upload("name=d" + std::to_string(i) + ".pdf", "%PDF-1.4 " + std::to_string(i)));
  // 44 ids go out: the first document twice, one id the library doesn't hold, then the other 41.
  // Without the repeat and the unknown id 42 remain, of which the first 40 stay. Cutting to 40
  // before sorting those out would leave 38, so this pins the order of the two steps.
  std::vector<std::string> sent = {lib[0], lib[0], "pdnotthere00"};
  sent.insert(sent.end(), lib.begin() + 1, lib.end());
  auto a = call("POST", "/api/proddocs/attach", attach("survey", "svy0001", sent));
  ASSERT_EQ(a.status(), 200) << a.body();
  std::vector<std::string> want(lib.begin(), lib.begin() + 40);
  // The same list is checked three ways: in the answer, through /of, and in the stored survey.
  EXPECT_EQ(ids(parsed(a)["docs"]), want);
  EXPECT_EQ(ids(parsed(call("GET", "/api/proddocs/of?kind=survey&id=svy0001"))["docs"]), want);
  EXPECT_EQ(prodIDs(*survey::fsvGet(dir_, "svy0001")), want);

  // Taken off to nothing: the member goes.
  a = call("POST", "/api/proddocs/attach", attach("survey", "svy0001", {}));
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_FALSE(survey::fsvGet(dir_, "svy0001")->object().contains("prodDocs"));

  // An upload that attaches: kept in the library and on the quote; on a missing survey, kept only.
  a = call("POST", "/api/proddocs/up?name=Lever.pdf&attach=quote:Q-1001", "%PDF-1.4 lever");
  ASSERT_EQ(a.status(), 200) << a.body();
  std::string lever = parsed(a)["doc"]["id"].str();
  EXPECT_EQ(ids(parsed(a)["docs"]), (std::vector<std::string>{lever}));
  EXPECT_EQ(prodIDs(*store::GetMap(dir_, store::Quotes, "Q-1001")), (std::vector<std::string>{lever}));
  // This survey was never stored. The upload still answers 200 and reports the failed attach in
  // attachError, so a caller can't tell from the status alone whether the document was attached.
  a = call("POST", "/api/proddocs/up?name=Hinge.pdf&attach=survey:svy0404", "%PDF-1.4 hinge");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(parsed(a)["attachError"].str(),
            "Kept in the library, but the survey isn't at the office yet - attach it from the library once it's saved.");
  EXPECT_TRUE(prodRead(dir_, parsed(a)["doc"]["id"].str()));
}

TEST_F(ProdRoutes, RefusalsOfTheListOnARecord) {
  records();
  std::string doc = upload("name=a.pdf", "%PDF-1.4 a");
  // Posted JSON that names a missing record, a malformed id or an unknown kind gets 409; a request
  // that isn't a POST or isn't JSON gets 400. The name member labels the failing case in the
  // output.
  struct Case {
    const char* name;
    std::string method, body;
    int status;
    std::string error;
  } cases[] = {
      {"survey not at the office", "POST", attach("survey", "svy0404", {doc}), 409,
       "This survey hasn't reached the office yet - try again in a moment."},
      {"bad survey id", "POST", attach("survey", "../x", {doc}), 409, "bad survey id"},
      {"quote not saved", "POST", attach("quote", "Q-9999", {doc}), 409,
       "Save the quote first, then attach the product information."},
      {"bad quote number", "POST", attach("quote", "Q-x", {doc}), 409, "bad quote number"},
      {"other kind", "POST", attach("order", "svy0001", {doc}), 409, "bad request"},
      {"not a post", "GET", attach("survey", "svy0001", {doc}), 400, "bad request"},
      {"not JSON", "POST", "docs=1", 400, "bad request"},
  };
  for (const auto& c : cases) {
    auto a = call(c.method, "/api/proddocs/attach", c.body);
    EXPECT_EQ(a.status(), c.status) << c.name;
    EXPECT_EQ(parsed(a)["error"].str(), c.error) << c.name;
  }
  // None of the refused requests may leave anything on the survey that exists.
  EXPECT_EQ(prodIDs(*survey::fsvGet(dir_, "svy0001")).size(), 0u);
  // Reading the list of a survey that isn't stored gives an empty list and not an error.
  EXPECT_EQ(call("GET", "/api/proddocs/of?kind=survey&id=svy0404").body(), "{\"docs\":[]}\n");
}

// Another computer saves the quote between the list's read and its write.
std::string gOtherDir;
// Compared as whole text with the stored quote afterwards, so even a rewrite with equal members in
// another layout would fail the test.
constexpr const char* kOtherSave = R"({"id":"Q-1001","status":"sent","title":"saved elsewhere"})";
// The hook takes no arguments, so the folder reaches it through gOtherDir, which the test sets
// before installing it. Writing with AnyRev always lands and moves the quote past the revision the
// attach has read.
void otherSave() { (void)store::Put(gOtherDir, store::Quotes, "Q-1001", kOtherSave, store::AnyRev); }

TEST_F(ProdRoutes, AQuoteSavedMeanwhileKeepsThatSaveAndTheAttachIsRefused) {
  records();
  std::string doc = upload("name=a.pdf", "%PDF-1.4 a");
  gOtherDir = dir_;
  setBeforeChangeWrite(otherSave);
  auto a = call("POST", "/api/proddocs/attach", attach("quote", "Q-1001", {doc}));
  EXPECT_EQ(a.status(), 409);
  EXPECT_EQ(parsed(a)["error"].str(), kQuoteChanged);
  EXPECT_EQ(*store::Get(dir_, store::Quotes, "Q-1001"), kOtherSave) << "nothing written over the other save";

  // Now the same clash during an upload: the attach alone is refused with 409, but an upload
  // answers 200 with the reason in attachError, because the document itself was kept.
  setBeforeChangeWrite(otherSave);
  a = call("POST", "/api/proddocs/up?name=b.pdf&attach=quote:Q-1001", "%PDF-1.4 b");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(parsed(a)["attachError"].str(), kQuoteChanged);
  EXPECT_TRUE(prodRead(dir_, parsed(a)["doc"]["id"].str())) << "the upload stays in the library";
  EXPECT_EQ(*store::Get(dir_, store::Quotes, "Q-1001"), kOtherSave);
  // The hook lives outside the fixture, so it is cleared here to keep it from running in later
  // tests.
  setBeforeChangeWrite(nullptr);
}

TEST_F(ProdRoutes, FortyFiveIdsOnAQuoteKeepTheFirstFortyDistinct) {
  records();
  std::vector<std::string> lib, sent;
  for (int i = 0; i < 44; ++i) lib.push_back(upload("name=q" + std::to_string(i) + ".pdf", "%PDF-1.4 q" + std::to_string(i)));
  sent = lib;
  // The ids run 0, 1, 2, 1, 3 and so on. The first 40 distinct ones are 0 to 39; cutting to 40
  // before dropping the repeat would leave 39.
  sent.insert(sent.begin() + 3, lib[1]);  // 45 ids, one of them twice
  auto a = call("POST", "/api/proddocs/attach", attach("quote", "Q-1001", sent));
  ASSERT_EQ(a.status(), 200) << a.body();
  std::vector<std::string> want(lib.begin(), lib.begin() + 40);
  EXPECT_EQ(ids(parsed(a)["docs"]), want);
  EXPECT_EQ(prodIDs(*store::GetMap(dir_, store::Quotes, "Q-1001")), want);
}

TEST(ProdRoutesField, APhoneAttachesDocumentsToASurvey) {
  tessary::testing::TempDir tmp;
  std::string dir = tmp.path().string();
  web::Router router;
  // Mounted anew because the fixture's router is the dispatch's. The folder is captured by value
  // here, and the form keeps its defaults, without the HTML escaping asked for above.
  prodRoutes(router, {.program = web::Program::Field,
                      .dataDir = [dir](const web::Request&) { return dir; },
                      .person = [](const web::Request&) { return std::string("Sam Tech"); },
                      .form = {}});
  ASSERT_TRUE(store::Put(dir, survey::Surveys, "svy0002", R"({"id":"svy0002","openings":[]})", store::AnyRev));
  auto up = tessary::testing::callInProcess(router.handler(), "POST", "/api/proddocs/up?name=Closer.pdf&attach=survey:svy0002",
                                            "%PDF-1.4 closer");
  ASSERT_EQ(up.status(), 200) << up.body();
  std::string id = json::parse(up.body())->operator[]("doc")["id"].str();
  EXPECT_EQ(prodIDs(*survey::fsvGet(dir, "svy0002")), (std::vector<std::string>{id}));
  // The keys are in lower case here and in mixed case in the fixture's helper, so between them the
  // tests hold the route to accepting both.
  auto off = tessary::testing::callInProcess(router.handler(), "POST", "/api/proddocs/attach",
                                             R"({"kind":"survey","id":"svy0002","docs":[]})");
  ASSERT_EQ(off.status(), 200) << off.body();
  EXPECT_TRUE(prodIDs(*survey::fsvGet(dir, "svy0002")).empty());
}

}  // namespace
}  // namespace tessary::proddocs
