// The phones' surveys at the office: saves merged beside the office program's edits, deletion,
// photos and plans, choice lists, parts from the field and the setup page's survey routes; the
// field program and the office program as processes on one data folder (in the shop's database
// when built with SURVEYS_ON_PG).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/forked.h"
#ifdef SURVEYS_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

using tessary::testing::Answer;
using tessary::testing::http;

// Text that doesn't parse becomes a default Value instead of stopping the run, so a wrong answer
// body shows up as a failed expectation on its fields.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }
std::string enc(const json::Value& v) { return json::encode(v, {.escapeHtml = false}); }
// The openings list of a survey, to change.
json::Array& ops(json::Value& s) {
  // Adds an empty list when the survey has none, so callers can push into a fresh object; the
  // reference points into s and lasts only as long as s keeps that list.
  json::Value* v = s.find("openings");
  if (v == nullptr) v = &s.set("openings", json::Value::newArray());
  return v->array();
}

constexpr const char* kSurvey = "svaaaaaa01";

// Both arguments are spliced in as raw JSON text, so they must be encoded already. The default
// base is the JSON null, which asks for a save without a merge base.
std::string putBody(const std::string& data, const std::string& base = "null") {
  return R"({"data":)" + data + R"(,"base":)" + base + "}";
}

// Each test gets the office and field programs running on one folder, with two phones signed in:
// ann through the fixture's own phone, bo through a cookie of his own. Tests change data over
// HTTP, then read the store directly to see what was really kept.
class SurveysProcess : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef SURVEYS_ON_PG
    // The database must be in place before either program starts, since both are started on the
    // root_ that is pointed at it here.
    db_.emplace();
    testing::pointAtDatabase(root_, db_->dsn());
#endif
    ASSERT_NO_FATAL_FAILURE(both_.startDispatch(root_));
    // Bo is made an operator through the office program, so it has to run first; the PIN saved
    // here is the one he signs in with below.
    ASSERT_EQ(both_.dispatch
                  ->send("POST", "/api/operators/save", R"({"name":"Bo Chan","rv":{"on":true,"pin":"135790"}})")
                  .status,
              200);
    // The work order that surveys with orderId o26-1100 write their notes on.
    save("zuriredu/orders/o26-1100.json", R"({"id":"o26-1100","no":"26-1100","tech":"Ann Lee","status":"dispatched"})");
    ASSERT_NO_FATAL_FAILURE(both_.startField(root_));
    bo_ = testing::phoneSignIn(both_.field->port(), "bo chan", "135790");
    ASSERT_FALSE(bo_.empty());
  }
  void TearDown() override {
    // Lets go of both programs before the base class takes down what they run on.
    both_ = {};
    TwoProgramsTest::TearDown();
  }

  Answer ann(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return both_.phone(target, method, body);
  }
  // The same call as ann but with Bo's cookie, for the tests where it matters who is asking.
  Answer bo(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return http(both_.field->port(),
                {.method = method, .target = target, .headers = {{"Cookie", bo_}, {"X-WDL", "1"}}, .body = body});
  }
  // Sends no sign-in cookie, only the X-WDL header. An empty body makes it a GET and any other a
  // POST, so a POST without a body can't be sent this way.
  Answer admin(const std::string& target, const std::string& body = "") const {
    return http(both_.field->port(), {.method = body.empty() ? "GET" : "POST",
                                      .target = target,
                                      .headers = {{"X-WDL", "1"}},
                                      .body = body});
  }
  // The query carries the photo id (p) and the opening it belongs to (o), or o=plans for a floor
  // plan; the survey is fixed to kSurvey.
  Answer photo(const std::string& query, const std::string& bytes) const {
    return ann("/api/survey/photo?s=" + std::string(kSurvey) + "&" + query, "POST", bytes);
  }
  // Reads past the programs, straight from the store. A missing record reads as JSON null, so the
  // expectations on its fields fail instead of the read.
  json::Value stored(const std::string& id = kSurvey) const {
    return parsed(store::Get(dir(), store::Surveys, id).value_or("null"));
  }

#ifdef SURVEYS_ON_PG
  // Declared before both_, so it is destroyed after it: the programs are gone before their
  // database is.
  std::optional<tessary::testing::TempDatabase> db_;
#endif
  testing::Office both_;
  std::string bo_;
};

// Only the leading signature is real, followed by 64 filler bytes. The tests rely on the type
// being told from those first bytes, as no request names one.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'j');
const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";

TEST_F(SurveysProcess, SaveMergesCleansAndNotes) {
  // A first save, submitted and on a work order: both notes, "started" first.
  Answer first = ann("/api/survey?id=svaaaaaa01", "PUT", putBody(R"({"status":"submitted","orderId":"o26-1100",
      "openings":[{"id":"opaaaaaa","door":"1"},{"id":"opbbbbbb","door":"2"},{"id":"opcccccc","door":"3"}]})"));
  // The survey doesn't exist yet and arrives already submitted, so this one save has to write both
  // the started and the finished note.
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(photo("p=phaaaaaa&o=opaaaaaa", kJpeg).status, 200);
  std::string order = store::Get(dir(), store::Orders, "o26-1100").value_or("");
  auto started = order.find("Door & lock survey started");
  // It says 0 photos because the note was written by the save, before the photo above was sent.
  auto finished = order.find("Door & lock survey finished and sent to the office (3 openings, 0 photos)");
  ASSERT_NE(started, std::string::npos) << order;
  ASSERT_NE(finished, std::string::npos) << order;
  EXPECT_LT(started, finished);
  EXPECT_EQ(stored()["createdBy"].str(), "Ann Lee");
  EXPECT_EQ(stored()["submittedBy"].str(), "Ann Lee");

  // The office adds an opening and changes the title after the phone's base.
  json::Value base = parsed(ann("/api/survey?id=svaaaaaa01").body)["data"];
  // The office takes its own copy as base, and its save below moves the stored record past the
  // base the phone is still holding.
  json::Value office = parsed(both_.dispatch->get("/api/fsurvey?id=svaaaaaa01").body)["data"];
  json::Value officeEdit = office;
  officeEdit.set("title", "Office title");
  ops(officeEdit).push_back(parsed(R"({"id":"opdddddd","door":"4"})"));
  Answer o = both_.dispatch->send("PUT", "/api/fsurvey/save?id=svaaaaaa01", putBody(enc(officeEdit), enc(office)));
  ASSERT_EQ(o.status, 200) << o.body;

  // The phone, from its older base, renames a caption and changes one door's lock notes.
  json::Value mine = base;
  // The phone sends just the id and caption. The "by" checked further down isn't in this list, so
  // it can only come from the stored photo the entry is merged with.
  ops(mine)[0].set("photos", parsed(R"([{"id":"phaaaaaa","caption":"front door"}])"));
  ops(mine)[0].set("lockNotes", std::string(2500, 'n'));
  Answer merged = ann("/api/survey?id=svaaaaaa01", "PUT", putBody(enc(mine), enc(base)));
  ASSERT_EQ(merged.status, 200) << merged.body;
  json::Value s = stored();
  // The title is the same in the phone's copy and its base, so the phone didn't change it and the
  // office's title stands.
  EXPECT_EQ(s["title"].str(), "Office title");
  // The phone's three openings plus the office's opdddddd, which the phone never saw. Its absence
  // from the phone's copy isn't a removal, because it isn't in the base either.
  ASSERT_EQ(s["openings"].size(), 4u) << enc(s);
  EXPECT_EQ(s["openings"].at(3)["id"].str(), "opdddddd");
  // 2500 characters were sent; lock notes are cut to 2000.
  EXPECT_EQ(s["openings"].at(0)["lockNotes"].str().size(), 2000u);
  ASSERT_EQ(s["openings"].at(0)["photos"].size(), 1u);
  EXPECT_EQ(s["openings"].at(0)["photos"].at(0)["caption"].str(), "front door");
  EXPECT_EQ(s["openings"].at(0)["photos"].at(0)["by"].str(), "Ann Lee");

  // Without a base the phone's copy stands: missing openings go, their photos aside.
  Answer plain = ann("/api/survey?id=svaaaaaa01", "PUT", putBody(R"({"status":"bogus","systemId":"a b",
      "openings":[{"id":"opbbbbbb","door":["x"],"notes":")" + std::string(3500, 'x') + R"(","location":")" +
      std::string(300, 'l') + R"(","labor":[{"text":"Rekey","qty":5000},{"text":""},{"text":"Hang","qty":0}]},
      {"id":"opBBBBBB"},{"id":"op-bbbbb"},{"id":"opbbbbbb","door":"dup"}]})"));
  ASSERT_EQ(plain.status, 200) << plain.body;
  s = stored();
  // Four openings were sent and one is kept: capital letters and a hyphen make the second and
  // third ids invalid, and the fourth repeats the first one's id. The first of a repeated id wins,
  // as the checks on its notes show.
  ASSERT_EQ(s["openings"].size(), 1u) << enc(s);
  const json::Value& op = s["openings"].at(0);
  // A door that is a list instead of text is dropped altogether, not turned into text.
  EXPECT_EQ(op.find("door"), nullptr) << enc(op);
  // Long text is shortened, not refused: 3500 characters of notes become 3000, and 300 of location
  // become 200.
  EXPECT_EQ(op["notes"].str().size(), 3000u);
  EXPECT_EQ(op["location"].str().size(), 200u);
  // The row with empty text is dropped. The quantities of the other two are brought into 1 to 999,
  // so 5000 becomes 999 and 0 becomes 1.
  ASSERT_EQ(op["labor"].size(), 2u) << enc(op);
  EXPECT_EQ(op["labor"].at(0)["qty"].numberText(), "999");
  EXPECT_EQ(op["labor"].at(1)["qty"].numberText(), "1");
  // "bogus" is no known status, so the stored one stays; a bad systemId, here one with a space, is
  // emptied instead.
  EXPECT_EQ(s["status"].str(), "submitted");
  EXPECT_EQ(s["systemId"].str(), "");
  // opaaaaaa wasn't in the phone's copy, so it went, but its photo is still recorded here under
  // the id of the opening it came from.
  ASSERT_GE(s["removedPhotos"].size(), 1u);
  EXPECT_EQ(s["removedPhotos"].at(0)["opening"].str(), "opaaaaaa");

  // 1001 openings: refused, nothing written.
  std::string before = store::Get(dir(), store::Surveys, kSurvey).value_or("");
  json::Value many = json::Value::newObject();
  // The ids run from op100000 to op101000, all different and well formed, so none is dropped in
  // cleaning and the count really is 1001.
  for (int i = 0; i < 1001; ++i) ops(many).push_back(parsed(R"({"id":"op)" + std::to_string(100000 + i) + R"("})"));
  Answer tooMany = ann("/api/survey?id=svaaaaaa01", "PUT", putBody(enc(many)));
  EXPECT_EQ(tooMany.status, 409);
  EXPECT_EQ(parsed(tooMany.body)["error"].str(),
            "A survey can hold up to 1000 openings - start a second survey for the rest.");
  // Compares the raw text, so even a rewrite with the same meaning would show.
  EXPECT_EQ(store::Get(dir(), store::Surveys, kSurvey).value_or(""), before);

  // A live record that can't be read is never started over.
  save("rovarin/surveys/svbroken01.json", "{not json");
  Answer broken = ann("/api/survey?id=svbroken01", "PUT", putBody(R"({"title":"x"})"));
  EXPECT_EQ(broken.status, 409);
  EXPECT_EQ(parsed(broken.body)["error"].str(), "This survey can't be read at the office - nothing was changed.");
  EXPECT_EQ(store::Read(dir() + "/rovarin/surveys/svbroken01.json").value_or(""), "{not json");

  // An id of the wrong form is 400, while a well-formed one with no record is 404.
  EXPECT_EQ(ann("/api/survey?id=BAD").status, 400);
  EXPECT_EQ(ann("/api/survey?id=svnothere01").status, 404);
  // The shift binds before the or, so this is 4194304 | 1 = 4194305 bytes, one over 4 MiB.
  EXPECT_EQ(ann("/api/survey?id=svaaaaaa01", "PUT", std::string(4 << 20 | 1, ' ')).status, 400);
  json::Value list = parsed(ann("/api/surveys").body);
  ASSERT_EQ(list["surveys"].size(), 1u) << enc(list);  // the unreadable one is left out
  // The size counts the keys of one summary, so a key added to or taken from surveySummary has to
  // be changed here too.
  EXPECT_EQ(list["surveys"].at(0).size(), 15u);
  EXPECT_FALSE(list["rev"].str().empty());
}

TEST_F(SurveysProcess, DeleteKeepsCopiesAndAnswersGone) {
  // Never saved at the office: a marker, then anything on its way is answered 410.
  ASSERT_EQ(ann("/api/survey?id=svnever001", "DELETE").status, 200);
  // Deleting an unknown id still answers 200 and leaves a record among the deleted surveys. That
  // record is what turns away the phone's late save below.
  EXPECT_TRUE(parsed(store::Get(dir(), store::DeletedSurveys, "svnever001").value_or("{}"))["neverSaved"].asBool());
  Answer late = ann("/api/survey?id=svnever001", "PUT", putBody("{}"));
  EXPECT_EQ(late.status, 410);
  EXPECT_EQ(parsed(late.body)["error"].str(), "This survey was deleted by Ann Lee.");

  // The order id matters here: the deletion note checked below is written on that work order.
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "PUT", putBody(R"({"orderId":"o26-1100","openings":[{"id":"opaaaaaa"}]})")).status, 200);
  ASSERT_EQ(photo("p=phaaaaaa&o=opaaaaaa", kJpeg).status, 200);
  // Bo is signed in properly but didn't start the survey, so he gets 403 and the record stays for
  // the steps below.
  Answer other = bo("/api/survey?id=svaaaaaa01", "DELETE");
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(parsed(other.body)["error"].str(),
            "Only Ann Lee (who started this survey) can delete it. Ask the office if it needs to go.");
  // The creator in another letter case may delete it (twice: ok twice).
  json::Value s = stored();
  // Written straight into the record, so the stored name differs from the signed-in "Ann Lee" only
  // in letter case.
  s.set("createdBy", "ANN LEE");
  save("rovarin/surveys/svaaaaaa01.json", enc(s));
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "DELETE").status, 200);
  // A phone that missed the first answer may ask again; the survey is in the deleted folder by
  // then, and that counts as done.
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "DELETE").status, 200);
  EXPECT_FALSE(store::Has(dir(), store::Surveys, kSurvey));
  // The photo moved along with its record, into a folder named after the survey, and is no longer
  // served from the live one.
  EXPECT_TRUE(store::HasBlob(dir(), store::DeletedSurveyPhotos.Sub(kSurvey), "phaaaaaa.jpg"));
  EXPECT_EQ(ann("/api/survey/photo?s=svaaaaaa01&p=phaaaaaa").status, 404);
  // The four backslashes are two in the searched text, which is one backslash as JSON escapes it
  // in the stored order. The counts are also in the singular here: 1 opening, 1 photo.
  EXPECT_NE(store::Get(dir(), store::Orders, "o26-1100").value_or("").find(
                "Door & lock survey deleted (1 opening, 1 photo - kept in rovarin\\\\deleted)"),
            std::string::npos);

  // Made again and deleted again: the photos go to <id>-<seconds>.
  ASSERT_TRUE(store::Delete(dir(), store::DeletedSurveys, kSurvey));
  // This save gets through only because the deleted record was removed just above; with it in
  // place the answer would be 410, as for svnever001.
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "PUT", putBody(R"({"openings":[{"id":"opaaaaaa"}]})")).status, 200);
  ASSERT_EQ(photo("p=phbbbbbb&o=opaaaaaa", kJpeg).status, 200);
  // Whole seconds, the unit of the folder's suffix.
  auto secs = [] { return std::chrono::duration_cast<std::chrono::seconds>(tessary::now().time_since_epoch()).count(); };
  // The deletion happens somewhere between these two readings, so its suffix is one of the seconds
  // from..to; the loop tries each, which holds even when the second turns over midway.
  auto from = secs();
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "DELETE").status, 200);
  auto to = secs();
  // The first deletion's folder already has this survey's plain id, so the second must not put its
  // photos in there.
  EXPECT_FALSE(store::HasBlob(dir(), store::DeletedSurveyPhotos.Sub(kSurvey), "phbbbbbb.jpg"));
  bool moved = false;
  for (auto t = from; t <= to && !moved; ++t) {
    moved = store::HasBlob(dir(), store::DeletedSurveyPhotos.Sub(std::string(kSurvey) + "-" + std::to_string(t)),
                           "phbbbbbb.jpg");
  }
  EXPECT_TRUE(moved);

  // From the setup page: deleted already is ok, never there is 409.
  EXPECT_EQ(admin("/admin/api/survey/delete", R"({"id":"svaaaaaa01"})").status, 200);
  Answer none = admin("/admin/api/survey/delete", R"({"id":"svnothere01"})");
  // The setup page gets 409 for an id that was never there, where a phone deleting an unknown id
  // gets 200 and leaves a marker.
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(parsed(none.body)["error"].str(), "This survey isn't in the office data folder.");
}

TEST_F(SurveysProcess, PhotosAndPlans) {
  // Before the first save: a draft by the uploader, with a stub opening.
  Answer a = photo("p=phaaaaaa&o=opaaaaaa&caption=%20Front%20&at=2026-03-04T10:00:00.0000-06:00", kPng);
  ASSERT_EQ(a.status, 200) << a.body;
  // No survey was saved before this, so the record, its draft status, its creator and the opening
  // were all made by the photo upload.
  json::Value s = stored();
  EXPECT_EQ(s["status"].str(), "draft");
  EXPECT_EQ(s["createdBy"].str(), "Ann Lee");
  ASSERT_EQ(s["openings"].size(), 1u);
  // Sent as "%20Front%20", so it is decoded and then trimmed at both ends.
  EXPECT_EQ(s["openings"].at(0)["photos"].at(0)["caption"].str(), "Front");
  EXPECT_EQ(s["openings"].at(0)["photos"].at(0)["at"].str(), "2026-03-04T10:00:00.0000-06:00");  // 30 characters
  // A phone repeating an upload with the same id must not get a second entry.
  ASSERT_EQ(photo("p=phaaaaaa&o=opaaaaaa", kPng).status, 200);
  EXPECT_EQ(stored()["openings"].at(0)["photos"].size(), 1u);
  // This time is cut short at 9 characters, too few even for a date. The photo is still taken, but
  // the text isn't kept as its time.
  ASSERT_EQ(photo("p=phbbbbbb&o=opaaaaaa&at=2026-03-0", kJpeg).status, 200);
  EXPECT_NE(stored()["openings"].at(0)["photos"].at(1)["at"].str(), "2026-03-0");

  // t=1 asks for the small copy. Only the full photo was sent, so that one comes back with its own
  // type.
  Answer png = ann("/api/survey/photo?s=svaaaaaa01&p=phaaaaaa&t=1");  // no small copy: the full one
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.header("content-type"), "image/png");
  EXPECT_EQ(png.header("cache-control"), "private, max-age=86400");
  EXPECT_EQ(png.body, kPng);

  // Plans take PDFs, door photos and small copies don't; nothing is stored for a refusal.
  Answer pdfDoor = photo("p=phcccccc&o=opaaaaaa", kPdf);
  // The same PDF bytes are refused for a door here and accepted as a plan below; o decides which
  // types are allowed and which sentence is shown.
  EXPECT_EQ(pdfDoor.status, 400);
  EXPECT_EQ(parsed(pdfDoor.body)["error"].str(), "Only JPEG or PNG photos.");
  EXPECT_EQ(parsed(photo("p=phcccccc&o=plans&kind=thumb", kPdf).body)["error"].str(),
            "Only photos (JPEG / PNG) or PDF files.");
  // Both names a stored copy could have had are checked: the full file's and the small copy's with
  // _t.
  EXPECT_FALSE(store::HasBlob(dir(), store::SurveyPhotos.Sub(kSurvey), "phcccccc.pdf"));
  EXPECT_FALSE(store::HasBlob(dir(), store::SurveyPhotos.Sub(kSurvey), "phcccccc_t.jpg"));
  ASSERT_EQ(photo("p=phplan001&o=plans&name=Level%201", kPdf).status, 200);
  Answer plan = ann("/api/survey/photo?s=svaaaaaa01&p=phplan001");
  EXPECT_EQ(plan.header("content-type"), "application/pdf");
  // The file name is built from the photo id, not from the plan's name "Level 1".
  EXPECT_EQ(plan.header("content-disposition"), "inline; filename=\"floor-plan-phplan001.pdf\"");
  EXPECT_EQ(stored()["plans"].at(0)["type"].str(), "pdf");

  // 25 MiB is taken, one byte more refused and not stored.
  std::string big = kJpeg + std::string((25 << 20) - kJpeg.size(), 'x');
  // 25 << 20 is 26214400 bytes. The signature's length is taken off the filler so that the whole
  // body is exactly that size, and the next upload is 26214401.
  EXPECT_EQ(photo("p=phbig0001&o=opaaaaaa", big).status, 200);
  Answer over = photo("p=phbig0002&o=opaaaaaa", big + "x");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(parsed(over.body)["error"].str(),
            "The file is empty, didn't finish uploading, or is larger than 25 MB.");
  EXPECT_FALSE(store::HasBlob(dir(), store::SurveyPhotos.Sub(kSurvey), "phbig0002.jpg"));

  // Taken off: into removedPhotos with who and when.
  Answer del = ann("/api/survey/photo/del?s=svaaaaaa01&p=phaaaaaa", "POST");
  ASSERT_EQ(del.status, 200) << del.body;
  s = stored();
  // Three photos were stored on this opening (phaaaaaa once despite its repeat, phbbbbbb and
  // phbig0001), so two are left.
  EXPECT_EQ(s["openings"].at(0)["photos"].size(), 2u);
  EXPECT_EQ(s["removedPhotos"].at(0)["removedBy"].str(), "Ann Lee");
  EXPECT_EQ(s["removedPhotos"].at(0)["opening"].str(), "opaaaaaa");

  // The setup page serves the same pictures, with its own id check.
  EXPECT_EQ(admin("/admin/api/survey/photo?s=svaaaaaa01&p=phaaaaaa").header("content-type"), "image/png");
  // Photo ids are in small letters, so the capitals make this a bad request, not a photo that
  // can't be found.
  EXPECT_EQ(admin("/admin/api/survey/photo?s=svaaaaaa01&p=PHaaaaaa").status, 400);
}

TEST_F(SurveysProcess, ChoiceListsAndPartsFromTheField) {
  auto choice = [&](const std::string& body) { return parsed(ann("/api/survey/choice", "POST", body).body); };
  // The outer spaces go and the run inside becomes one, so "Satin brass" is stored.
  choice(R"({"field":"finish","value":"  Satin   brass "})");
  // The same value in other letter case isn't added again, and the spelling stored first stays.
  json::Value c = choice(R"({"field":"finish","value":"satin brass"})");
  EXPECT_EQ(enc(c["choices"]["finish"]), R"(["Satin brass"])");
  EXPECT_EQ(ann("/api/survey/choice", "POST", R"({"field":"fin1sh","value":"x"})").status, 400);
  // recLockType has no list of its own: its values go into lockType, as the next answer shows.
  choice(R"({"field":"recLockType","value":"Mortise"})");
  // Each answer carries the choice lists as a whole, so lockType can be read from a change to
  // finish.
  c = choice(R"({"field":"finish","value":"Chrome"})");
  EXPECT_EQ(enc(c["choices"]["lockType"]), R"(["Mortise"])");
  // The old value is found in any letter case. It leaves its place and the new one goes to the
  // end: Satin brass, Chrome becomes Chrome, Bronze.
  c = choice(R"({"field":"finish","op":"rename","old":"satin brass","value":"Bronze"})");
  EXPECT_EQ(enc(c["choices"]["finish"]), R"(["Chrome","Bronze"])");
  // 220 values and one more below make 221 for a list that holds 200, and going over is still
  // answered with ok.
  for (int i = 0; i < 220; ++i) choice(R"({"field":"keyway","value":"K)" + std::to_string(i) + R"("})");
  c = choice(R"({"field":"keyway","value":"last"})");
  EXPECT_EQ(c["choices"]["keyway"].size(), 200u);
  EXPECT_TRUE(c["ok"].asBool());
  // The phones get the lists in their task lists.
  EXPECT_EQ(enc(parsed(ann("/api/data").body)["tasks"]["svChoices"]["lockType"]), R"(["Mortise"])");
  // A choice file that doesn't decode is never replaced.
  save("rovarin/surveychoices.json", "{broken");
  Answer bad = ann("/api/survey/choice", "POST", R"({"field":"finish","value":"Nickel"})");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(parsed(bad.body)["error"].str(), "The survey choice lists couldn't be read - nothing was changed.");
  EXPECT_EQ(store::Read(dir() + "/rovarin/surveychoices.json").value_or(""), "{broken");

  // The first part lacks number and price, the second has neither field at all; both count as open
  // to be filled.
  save("zuriredu/parts.json", R"({"parts":[{"name":"Strike plate","no":"","price":null},{"name":"Door closer"}],"hidden":[]})");
  auto part = [&](const std::string& body) { return parsed(ann("/api/parts/fromfield", "POST", body).body); };
  // The name matches despite its letter case and extra spaces, and both empty fields are filled
  // from this one request.
  json::Value p = part(R"({"name":" strike  plate ","no":"A-12","price":899})");
  EXPECT_TRUE(p["filled"].asBool());
  EXPECT_EQ(p["part"]["no"].str(), "A-12");
  EXPECT_EQ(p["part"]["price"].numberText(), "899");
  // The revision is taken to prove that the next request, which finds number and price filled
  // already, doesn't write the file.
  std::string rev = store::Rev(dir() + "/zuriredu/parts.json");
  p = part(R"({"name":"Strike plate","no":"B-1","price":5})");
  EXPECT_FALSE(p["filled"].asBool());
  EXPECT_EQ(store::Rev(dir() + "/zuriredu/parts.json"), rev);
  // A negative price fills nothing, so the price is still open for the next line, where 12.6 is
  // rounded to 13.
  EXPECT_EQ(part(R"({"name":"Door closer","price":-5})")["filled"].asBool(), false);
  EXPECT_EQ(part(R"({"name":"Door closer","price":12.6})")["part"]["price"].numberText(), "13");
  // A name that isn't on the list is marked for review instead of being matched to a part.
  EXPECT_TRUE(part(R"({"name":"Unlisted thing","no":"Z"})")["review"].asBool());
  EXPECT_EQ(ann("/api/parts/fromfield", "POST", R"({"name":"  "})").status, 400);
}

// Two phones and the office edit one survey at the same moments, each from the copy it read:
// every side's last change stands.
TEST_F(SurveysProcess, TwoPhonesAndTheOfficeKeepTheirChanges) {
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "PUT",
                putBody(R"({"openings":[{"id":"opaaaaaa","door":"1"},{"id":"opbbbbbb","door":"2"}]})"))
                .status,
            200);
  constexpr int kRounds = 20;
  auto phoneSide = [&](bool first) {
    // Each side runs as a process of its own, so the requests really overlap. A failure ends it
    // with 10 plus the round, which wait() then reports: 13 means round 3.
    return tessary::testing::Forked([&, first] {
      for (int i = 0; i < kRounds; ++i) {
        Answer got = first ? ann("/api/survey?id=svaaaaaa01") : bo("/api/survey?id=svaaaaaa01");
        // Read anew each round, so the base already holds the others' earlier changes; what they
        // save between this read and the PUT has to survive through the merge.
        json::Value base = parsed(got.body)["data"];
        json::Value mine = base;
        // Ann writes only to the first opening and Bo only to the second, while the office writes
        // the survey's own notes, so no two sides ever change the same field.
        ops(mine)[first ? 0 : 1].set("notes", (first ? "ann " : "bo ") + std::to_string(i));
        std::string body = putBody(enc(mine), enc(base));
        Answer put = first ? ann("/api/survey?id=svaaaaaa01", "PUT", body) : bo("/api/survey?id=svaaaaaa01", "PUT", body);
        // The phones don't try again: their saves must get through even while another side holds
        // the record.
        if (put.status != 200) return 10 + i;
      }
      return 0;
    });
  };
  tessary::testing::Forked office([&] {
    for (int i = 0; i < kRounds; ++i) {
      json::Value base = parsed(both_.dispatch->get("/api/fsurvey?id=svaaaaaa01").body)["data"];
      json::Value mine = base;
      mine.set("notes", "office " + std::to_string(i));
      Answer put = both_.dispatch->send("PUT", "/api/fsurvey/save?id=svaaaaaa01", putBody(enc(mine), enc(base)));
      // The record lock is shared; a busy refusal is tried again.
      if (put.status == 409) {
        // Takes back the loop's step, so the same round runs again from a freshly read copy.
        --i;
        continue;
      }
      if (put.status != 200) return 10 + i;
    }
    return 0;
  });
  auto one = phoneSide(true);
  auto two = phoneSide(false);
  // All three have to be finished before the record is read, or a last change could still be on
  // its way.
  EXPECT_EQ(one.wait(), 0);
  EXPECT_EQ(two.wait(), 0);
  EXPECT_EQ(office.wait(), 0);
  json::Value s = stored();
  // The last round is 19, so "office 19", "ann 19" and "bo 19" must all stand in the one record.
  EXPECT_EQ(s["notes"].str(), "office " + std::to_string(kRounds - 1));
  EXPECT_EQ(s["openings"].at(0)["notes"].str(), "ann " + std::to_string(kRounds - 1));
  EXPECT_EQ(s["openings"].at(1)["notes"].str(), "bo " + std::to_string(kRounds - 1));
}

// A phone filling part numbers while the office saves the price list over the copy it read:
// the office's stale save is refused and saved again, and neither loses the other's change.
TEST_F(SurveysProcess, PriceListFillsAndOfficeSavesKeepEachOther) {
  constexpr int kRounds = 15;
  json::Value start = parsed(R"({"parts":[],"hidden":[]})");
  json::Value* parts = start.find("parts");
  // Every part starts with an empty number, so each of the phone's fills has something to do and
  // must answer filled.
  for (int i = 0; i < kRounds; ++i) parts->push(parsed(R"({"name":"Part )" + std::to_string(i) + R"(","no":""})"));
  save("zuriredu/parts.json", enc(start));
  tessary::testing::Forked phone([&] {
    for (int i = 0; i < kRounds; ++i) {
      Answer a = ann("/api/parts/fromfield", "POST", R"({"name":"Part )" + std::to_string(i) + R"(","no":"N)" +
                                                          std::to_string(i) + R"("})");
      if (a.status != 200 || !parsed(a.body)["filled"].asBool()) return 10 + i;
    }
    return 0;
  });
  tessary::testing::Forked office([&] {
    // i moves on only when a save is accepted, and tries limits the whole to 500 requests. If
    // those ran out the process would still end with 0, and the missing Office names would show in
    // the last check.
    for (int i = 0, tries = 0; i < kRounds && tries < 500; ++tries) {
      json::Value got = parsed(both_.dispatch->get("/api/parts").body);
      json::Value data = got["data"];
      data.find("parts")->push(parsed(R"({"name":"Office )" + std::to_string(i) + R"("})"));
      json::Value put = json::Value::newObject();
      // The revision that came with the copy goes back with the save; a fill by the phone in
      // between makes it stale, the answer is 409, and the loop reads again.
      put.set("rev", got["rev"]);
      put.set("data", data);
      Answer a = both_.dispatch->send("PUT", "/api/parts", enc(put));
      if (a.status == 200) ++i;
      else if (a.status != 409) return 10 + i;
    }
    return 0;
  });
  EXPECT_EQ(phone.wait(), 0);
  EXPECT_EQ(office.wait(), 0);
  std::string file = store::Read(dir() + "/zuriredu/parts.json").value_or("");
  for (int i = 0; i < kRounds; ++i) {
    // The quotes are part of the search, so "N1" isn't found inside "N10".
    EXPECT_NE(file.find("\"N" + std::to_string(i) + "\""), std::string::npos) << "N" << i;
    EXPECT_NE(file.find("\"Office " + std::to_string(i) + "\""), std::string::npos) << "Office " << i;
  }
}

TEST_F(SurveysProcess, SetupPageImportsOpeningsIntoTheKeySchedule) {
  // The alias maps the symbol AA to key 1, so an opening asking for key 1 should get a door marked
  // AA.
  save("systems/acme.json", R"({"id":"acme","customer":"Acme","symbolAlias":{"AA":"1"},"doors":[]})");
  // The three openings differ on purpose: floor with location, floor alone and location alone, and
  // quantities that are a fraction, zero and text.
  ASSERT_EQ(ann("/api/survey?id=svaaaaaa01", "PUT", putBody(R"({"systemId":"acme","orderId":"o26-1100","openings":[
      {"id":"op000001","door":"1","floor":"2nd","location":"Office","newKey":" 1 ","qty":2.7},
      {"id":"op000002","door":"2","floor":"2nd","newKey":"bb","qty":0},
      {"id":"op000003","door":"3","location":"Hall","qty":"3"}]})")).status,
            200);
  // The imported marks as the office sets them: which openings count as done already.
  json::Value s = stored();
  // Eight JSON values for "imported", of which four must count as done and four as still to
  // import. The position in this list becomes the digit in the opening's id, opmark0x to opmark7x.
  const char* marks[] = {"true", "\"x\"", "0", "{}", "false", "\"\"", "[]", "null"};
  for (std::size_t i = 0; i < std::size(marks); ++i) {
    ops(s).push_back(parsed(R"({"id":"opmark)" + std::to_string(i) + R"(x","imported":)" + marks[i] + "}"));
  }
  save("rovarin/surveys/svaaaaaa01.json", enc(s));
  json::Value one = parsed(admin("/admin/api/survey?id=svaaaaaa01").body);
  EXPECT_EQ(one["system"]["customer"].str(), "Acme");
  EXPECT_EQ(one["order"]["no"].str(), "26-1100");
  EXPECT_EQ(parsed(admin("/admin/api/status").body)["surveys"].size(), 1u);

  std::string marked = R"(,"opmark0x","opmark1x","opmark2x","opmark3x")";
  // "gone" is no opening of this survey; it is passed over without failing the rest of the import.
  Answer done = admin("/admin/api/survey/import",
                      R"({"id":"svaaaaaa01","useNewKey":true,"openings":["op000001","op000002","op000003","gone")" +
                          marked + R"(,"opmark4x","opmark5x","opmark6x","opmark7x"]})");
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(parsed(done.body)["added"].numberText(), "7");  // three doors and the four not marked done
  json::Value sys = parsed(store::Get(dir(), store::Systems, "acme").value_or("{}"));
  ASSERT_EQ(sys["doors"].size(), 7u);
  const json::Value& d = sys["doors"];
  // " 1 " is trimmed to 1 and turned into its alias AA. The second opening's "bb" has no alias and
  // is just put in capitals.
  EXPECT_EQ(d.at(0)["symbol"].str(), "AA");
  // Floor and location are joined with " - "; with the floor alone, as for the next door, there is
  // no separator.
  EXPECT_EQ(d.at(0)["location"].str(), "2nd - Office");
  // 2.7 is cut down to 2, not rounded to 3. Below, 0 is raised to 1 and the text "3" is read as a
  // number.
  EXPECT_EQ(d.at(0)["qty"].numberText(), "2");
  EXPECT_EQ(d.at(1)["symbol"].str(), "BB");
  EXPECT_EQ(d.at(1)["location"].str(), "2nd");
  EXPECT_EQ(d.at(1)["qty"].numberText(), "1");
  EXPECT_EQ(d.at(2)["qty"].numberText(), "3");
  EXPECT_NE(d.at(0)["id"].str(), d.at(1)["id"].str());
  s = stored();
  EXPECT_TRUE(s["openings"].at(0)["imported"].asBool());
  EXPECT_EQ(s["openings"].at(0)["importedBy"].str(), "office");
  // The opening keeps the id of the door made from it, which ties the two records together.
  EXPECT_EQ(s["openings"].at(0)["importedDoor"].str(), d.at(0)["id"].str());
  // The doors are on the schedule but the marks were lost (the second write failed): an import
  // again marks the opening without a second door.
  ops(s)[0].erase("imported");
  // Only the imported mark was taken off; importedDoor is still on the opening, and its door is
  // still on the schedule.
  save("rovarin/surveys/svaaaaaa01.json", enc(s));
  Answer redo = admin("/admin/api/survey/import", R"({"id":"svaaaaaa01","openings":["op000001"]})");
  ASSERT_EQ(redo.status, 200) << redo.body;
  // The request succeeds although it adds nothing, because it had a mark to put back; the schedule
  // keeps its 7 doors.
  EXPECT_EQ(parsed(redo.body)["added"].numberText(), "0");
  EXPECT_EQ(parsed(store::Get(dir(), store::Systems, "acme").value_or("{}"))["doors"].size(), 7u);
  EXPECT_TRUE(stored()["openings"].at(0)["imported"].asBool());
  // Nothing left to add: refused, nothing changed.
  Answer again = admin("/admin/api/survey/import", R"({"id":"svaaaaaa01","openings":["op000001"]})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(parsed(again.body)["error"].str(), "No openings to add (they may have been added already).");
  // A survey with no key system says how to link it.
  ASSERT_EQ(ann("/api/survey?id=svbbbbbb01", "PUT", putBody(R"({"openings":[{"id":"op000001"}]})")).status, 200);
  // This survey was saved without a systemId, so there is no schedule to add doors to.
  EXPECT_EQ(admin("/admin/api/survey/import", R"({"id":"svbbbbbb01","openings":["op000001"]})").status, 400);
  // A survey held by another writer: busy, nothing changed.
  {
    // The test takes the record's lock itself and keeps it to the end of this block, so the delete
    // below meets a lock held by another process.
    auto held = store::Lock(dir(), store::Surveys, "svbbbbbb01");
    ASSERT_TRUE(held);
    Answer busy = admin("/admin/api/survey/delete", R"({"id":"svbbbbbb01"})");
    EXPECT_EQ(busy.status, 409);
    EXPECT_TRUE(store::Has(dir(), store::Surveys, "svbbbbbb01"));
  }
}

}  // namespace
}  // namespace tessary::field
