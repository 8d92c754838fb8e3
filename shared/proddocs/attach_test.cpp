// The documents on a quote or survey through the library's routes: the list set and read back,
// its limits, the upload that attaches, and every refusal as the attach window shows it.

#include "shared/proddocs/attach.h"

#include <gtest/gtest.h>

#include "shared/proddocs/routes.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::proddocs {
namespace {

// Runs the library's routes in process on a temporary folder. Every test starts afresh with one
// survey, svy0001, and one draft quote, Q-1001, neither with documents on it.
class ProdAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    // The patch below keeps a copy of this mount, because it is called after SetUp has returned;
    // the folder is still read from dir_ at each call.
    survey::SurveyMount surveys{.prefix = "/api", .actor = "Office", .dir = [this] { return dir_; }};
    prodRoutes(router_, {.dirOf = [this](web::Request&) { return dir_; },
                         .actor = [](web::Request&) { return std::string("Ann Office"); },
                         .surveyPatch = [surveys](const std::string& id, const survey::SurveyChange& change) {
                           return survey::fsvPatch(surveys, id, change);
                         }});
    ASSERT_TRUE(store::Put(dir_, survey::Surveys, "svy0001", R"({"id":"svy0001","openings":[]})", store::AnyRev));
    ASSERT_TRUE(store::Put(dir_, store::Quotes, "Q-1001", R"({"id":"Q-1001","status":"draft"})", store::AnyRev));
  }
  web::Recorder call(std::string method, std::string target, std::string body = "") {
    return tessary::testing::callInProcess(router_.handler(), std::move(method), target, std::move(body));
  }
  static json::Value parsed(const web::Recorder& a) { return json::parse(a.body()).value_or(json::Value()); }
  // Gives the new document's id. EXPECT is used because gtest's ASSERT macros can't stand in a
  // function that returns a value.
  std::string upload(const std::string& query, const std::string& content) {
    auto a = call("POST", "/api/proddocs/up?" + query, content);
    EXPECT_EQ(a.status(), 200) << a.body();
    return parsed(a)["doc"]["id"].str();
  }
  static std::vector<std::string> ids(const json::Value& docs) {
    std::vector<std::string> out;
    for (const auto& d : docs.array()) out.push_back(d["id"].str());
    return out;
  }
  // Builds the body by hand with capitalised member names, which the route must accept. Nothing is
  // escaped, so the parts can't hold quotes: two ids "a" and "b" give "Docs":["a","b"].
  std::string attach(const std::string& kind, const std::string& id, const std::vector<std::string>& docs) {
    std::string body = R"({"Kind":")" + kind + R"(","ID":")" + id + R"(","Docs":[)";
    for (std::size_t i = 0; i < docs.size(); ++i) body += (i ? ",\"" : "\"") + docs[i] + "\"";
    return body + "]}";
  }

  // Declared before the router, so the folder is removed only after the router is gone.
  tessary::testing::TempDir tmp_;
  std::string dir_;
  web::Router router_;
};

TEST_F(ProdAttach, TheFirstFortyDistinctLibraryDocumentsGoOnTheSurveyAndReadBack) {
  std::vector<std::string> lib;
  for (int i = 0; i < 42; ++i) lib.push_back(upload("name=d" + std::to_string(i) + ".pdf", "%PDF-1.4 " + std::to_string(i)));
  // 44 ids are sent: the first document twice, one the library doesn't have, then the other 41.
  // The repeat and the unknown one mustn't use up places, so exactly the first 40 documents are
  // expected and the last two fall off.
  std::vector<std::string> sent = {lib[0], lib[0], "pdnotthere00"};
  sent.insert(sent.end(), lib.begin() + 1, lib.end());
  auto a = call("POST", "/api/proddocs/attach", attach("survey", "svy0001", sent));
  ASSERT_EQ(a.status(), 200) << a.body();
  std::vector<std::string> want(lib.begin(), lib.begin() + 40);
  EXPECT_EQ(ids(parsed(a)["docs"]), want);
  // The same list is looked for in the answer, through the reading route and in the stored survey,
  // so an answer that was right but never saved would fail.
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
  // The answer to an upload that attaches carries the new document and the record's list together.
  EXPECT_EQ(ids(parsed(a)["docs"]), (std::vector<std::string>{lever}));
  EXPECT_EQ(prodIDs(*store::GetMap(dir_, store::Quotes, "Q-1001")), (std::vector<std::string>{lever}));
  // The survey id is well formed but not stored. The upload still answers 200, with the trouble
  // told in attachError, because the document itself was kept.
  a = call("POST", "/api/proddocs/up?name=Hinge.pdf&attach=survey:svy0404", "%PDF-1.4 hinge");
  ASSERT_EQ(a.status(), 200) << a.body();
  EXPECT_EQ(parsed(a)["attachError"].str(),
            "Kept in the library, but the survey isn't at the office yet - attach it from the library once it's saved.");
  EXPECT_TRUE(prodRead(dir_, parsed(a)["doc"]["id"].str()));
}

TEST_F(ProdAttach, Refusals) {
  std::string doc = upload("name=a.pdf", "%PDF-1.4 a");
  // Each case goes in as a whole request, so both the status and the sentence are checked. An id
  // can fail in two ways: "Q-x" isn't a quote number at all, while "Q-9999" is one that was never
  // saved.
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
  // The unknown kind and the GET share the words "bad request" and differ in status: 409 comes
  // from prodSetOn refusing, 400 from the request itself being wrong.
  for (const auto& c : cases) {
    auto a = call(c.method, "/api/proddocs/attach", c.body);
    EXPECT_EQ(a.status(), c.status) << c.name;
    EXPECT_EQ(parsed(a)["error"].str(), c.error) << c.name;
  }
  // The GET case named a real survey and a real document, so an empty list here shows that it
  // changed nothing.
  EXPECT_EQ(prodIDs(*survey::fsvGet(dir_, "svy0001")).size(), 0u);
  // Asking what is on a survey that isn't there is no refusal: it answers an empty list.
  EXPECT_EQ(call("GET", "/api/proddocs/of?kind=survey&id=svy0404").body(), "{\"docs\":[]}\n");
}

}  // namespace
}  // namespace tessary::proddocs
