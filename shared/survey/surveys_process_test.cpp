// The office survey routes as the dispatch program, the key shop program and the field program's
// setup page serve them: each program as a process on offset ports over a temporary data folder
// (with SURVEYS_ON_PG, over the shop database), talked to over HTTP.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "shared/picture/picture.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/survey/routes.h"
#include "shared/survey/testsupport.h"
#include "tests/support/dbpointer.h"
#include "tests/support/tempdir.h"
#ifdef SURVEYS_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::survey::testing {
namespace {

using pdf::testing::makeGif;
using pdf::testing::makeJpeg;
using pdf::testing::makePng;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// Must match the sentence in handleNew word for word, since it is compared with the whole error
// text.
constexpr const char* kNoName = "Enter the customer's name (or start the survey from a customer's key system).";
constexpr const char* kHeicAdvice =
    "That file isn't a photo this program can read - use JPEG or PNG. iPhone HEIC photos: open them and save / "
    "export as JPEG first.";
// Kept tiny because it is compared byte for byte with the stored file and with what the route
// sends back.
const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n";

// A temporary root with the data folder in it (on the shop database with SURVEYS_ON_PG).
class Shop {
 public:
  Shop() {
    // The programs stamp local time, as the shop's computers are set.
    ::setenv("TZ", "America/Chicago", 1);
    fs::create_directories(data());
#ifdef SURVEYS_ON_PG
    // Done before a program starts, so that each one finds the database when it first opens the
    // folder.
    tessary::testing::pointFolderAt(data(), db_.dsn());
#endif
  }
  fs::path root() const { return tmp_.path(); }
  fs::path data() const { return tmp_.path() / "data"; }
  // Every program gets a folder of its own under the root but shares the one data folder, which is
  // how two of them come to work on the same survey. A failed start is only noted here, since a
  // function with a result can't use ASSERT; callers check HasFailure.
  std::unique_ptr<Office> start(Kind k, const std::string& name) const {
    const char* binary = k == Kind::Dispatch ? ZURIREDU_PROGRAM : k == Kind::KeyShop ? BITWELL_PROGRAM : ROVARIN_PROGRAM;
    auto o = std::make_unique<Office>(k, binary, root() / name, data());
    EXPECT_TRUE(o->ready()) << kindName(k) << " did not start";
    return o;
  }

 private:
  tessary::testing::TempDir tmp_;
#ifdef SURVEYS_ON_PG
  tessary::testing::TempDatabase db_;
#endif
};

// A new survey's stored record, made through the route.
json::Value newSurvey(const Office& o, const std::string& body) {
  Answer a = o.post("/fsurvey/new", body);
  EXPECT_EQ(a.status, 200) << a.body;
  return parsed(a.body)["data"];
}

// Saves data over base (the survey as the editor loaded it); the answer.
Answer save(const Office& o, const std::string& id, const json::Value& data, const json::Value& base) {
  // A null base is sent as null, which the route treats as no base at all.
  json::Value body = json::Value::newObject();
  body.set("data", data);
  body.set("base", base);
  return o.post("/fsurvey/save?id=" + id, json::encode(body));
}

std::string errorOf(const Answer& a) { return parsed(a.body)["error"].str(); }

// Two offices load one survey and save different fields at once, round after round: both
// changes are in the record every time.
void bothSavesStand(const Office& a, const Office& b) {
  json::Value s = newSurvey(a, R"({"customer":{"name":"Acme"}})");
  std::string id = s["id"].str();
  for (int round = 0; round < 8; ++round) {
    json::Value base = parsed(a.get("/fsurvey?id=" + id).body)["data"];
    // Both edits start from the same loaded survey. A save that simply wrote its whole copy back
    // would undo the other one's field, and one of the checks below would fail.
    json::Value left = base, right = base;
    left.set("title", "title " + std::to_string(round));
    right.set("notes", "notes " + std::to_string(round));
    // Each thread writes only its own answer, and both are read only after the joins.
    Answer x, y;
    std::thread t1([&] { x = save(a, id, left, base); });
    std::thread t2([&] { y = save(b, id, right, base); });
    t1.join();
    t2.join();
    // Neither save may be turned away, although both want the same record lock at nearly the same
    // moment.
    ASSERT_EQ(x.status, 200) << x.body;
    ASSERT_EQ(y.status, 200) << y.body;
    json::Value stored = parsed(b.get("/fsurvey?id=" + id).body)["data"];
    EXPECT_EQ(stored["title"].str(), "title " + std::to_string(round));
    EXPECT_EQ(stored["notes"].str(), "notes " + std::to_string(round));
  }
}

// Deleting a survey whose deleted photo folder name is taken (read and written through the store,
// so on the shop database too): the record goes to the deleted copies, the photos to
// "<id>-<seconds>"; later changes are refused, a second delete is fine.
void deleteMovesRecordAndPhotos(const Office& o, const std::string& data) {
  // The opening brings its own id so that the photo can be added to it by name.
  json::Value s = newSurvey(o, R"({"customer":{"name":"Acme"},"openings":[{"id":"opaaaaaa","door":"1"}]})");
  std::string id = s["id"].str();
  Answer added = o.post("/fphoto/add?s=" + id + "&o=opaaaaaa&caption=front", makeJpeg(40, 30));
  ASSERT_EQ(added.status, 200) << added.body;
  std::string photo = parsed(added.body)["data"]["openings"].at(0)["photos"].at(0)["id"].str();
  // Takes the plain folder name in advance, which forces the delete to choose the one with the
  // seconds.
  ASSERT_TRUE(store::PutBlob(data, store::DeletedSurveyPhotos.Sub(id), "old.jpg", "o"));

  auto secs = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // The program reads the clock itself, so the second it used is known only to lie between this
  // reading and the one after the answer.
  auto from = secs();
  Answer del = o.post("/fsurvey/delete?id=" + id);
  auto to = secs();
  ASSERT_EQ(del.status, 200) << del.body;
  // Only the first 11 characters are compared, so whatever follows the object doesn't matter.
  EXPECT_EQ(del.body.substr(0, 11), R"({"ok":true})");
  EXPECT_EQ(o.get("/fsurvey?id=" + id).status, 404);
  EXPECT_EQ(o.get("/fphoto?s=" + id + "&p=" + photo).status, 404);
  json::Value copy = *store::GetMap(data, store::DeletedSurveys, id);
  EXPECT_EQ(copy["deletedBy"].str(), o.actor());
  // The deleted record still lists its photo, which ties it to the files that were moved.
  EXPECT_EQ(copy["openings"].at(0)["photos"].at(0)["id"].str(), photo);
  EXPECT_FALSE(store::ListBlobs(data, store::SurveyPhotos.Sub(id)));
  auto kept = store::ListBlobs(data, store::DeletedSurveyPhotos.Sub(id));
  ASSERT_TRUE(kept);
  // The earlier folder must hold just its old file: the new photos may not be mixed into it.
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ(kept->at(0).Name, "old.jpg");
  bool moved = false;
  // Tries each second from the first reading to the last, both included; readings of 100 and 102
  // would try three names.
  for (auto t = from; t <= to; ++t) {
    moved = moved || store::HasBlob(data, store::DeletedSurveyPhotos.Sub(id + "-" + std::to_string(t)), photo + ".jpg");
  }
  EXPECT_TRUE(moved) << "the photos went to <id>-<seconds>";

  EXPECT_EQ(errorOf(save(o, id, s, json::Value())), kWasDeleted);
  EXPECT_EQ(errorOf(o.post("/fphoto/del?s=" + id + "&p=" + photo)), kWasDeleted);
  // Adding a photo answers 404 with the general sentence, unlike the save and the photo removal
  // above, which say that the survey was deleted.
  Answer add = o.post("/fphoto/add?s=" + id + "&o=opaaaaaa", makeJpeg(8, 8));
  EXPECT_EQ(add.status, 404);
  EXPECT_EQ(errorOf(add), kNotInFolder);
  // The other accepted method, and a repeat at the same time: it finds only the deleted copy and
  // reports success.
  Answer again = o.call("DELETE", "/fsurvey/delete?id=" + id);
  EXPECT_EQ(again.status, 200) << again.body;
  // A well-formed id that never had a survey isn't mistaken for a deleted one.
  EXPECT_EQ(o.post("/fsurvey/delete?id=abcdef0123").status, 404);
}

// Gives each test a fresh data folder and one running program of the kind under test.
class SurveyRoutes : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    office_ = shop_.start(GetParam(), "office");
    // Turns a failed start into a stop, so the test body doesn't run against a program that isn't
    // there.
    ASSERT_FALSE(HasFailure());
  }
  const Office& o() const { return *office_; }
  // Reads the file itself and not an answer, so tests can compare the stored bytes exactly.
  std::string record(const std::string& id) const { return readFile(shop_.data() / "rovarin/surveys" / (id + ".json")); }

  // Declared before the program, so it is destroyed after it: the data folder is still there while
  // the program goes down.
  Shop shop_;
  std::unique_ptr<Office> office_;
};

#ifndef SURVEYS_ON_PG

TEST_P(SurveyRoutes, NewListAndOne) {
  EXPECT_EQ(o().get("/fsurvey/new").status, 405);
  EXPECT_EQ(errorOf(o().post("/fsurvey/new", "[]")), "bad request");
  EXPECT_EQ(errorOf(o().post("/fsurvey/new", "null")), "bad request");
  // A key system that isn't there is dropped; then a name is needed.
  EXPECT_EQ(errorOf(o().post("/fsurvey/new", R"({"systemId":"NOPE-1"})")), kNoName);
  json::Value unlinked = newSurvey(o(), R"({"systemId":"NOPE-1","customer":{"name":"Acme"}})");
  EXPECT_EQ(unlinked["systemId"].str(), "");

  writeFile(shop_.data() / "systems/SYS-1.json", R"({"id":"SYS-1","customer":"Lakeside Dental","site":"North"})");
  writeFile(shop_.data() / "zuriredu/orders/WO-7.json", R"({"id":"WO-7","no":1042,"type":"Rekey"})");
  // Sent with status "submitted", so the submit stamps are expected along with the created ones.
  Answer made = o().post("/fsurvey/new", R"({"title":" Front <doors> ","systemId":"SYS-1","orderId":"WO-7",
      "status":"submitted","openings":[{"id":"opaaaaaa","door":"101","location":"Lobby"},{"id":"opbbbbbb"}]})");
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.header("cache-control"), "no-store");
  json::Value answer = parsed(made.body);
  EXPECT_TRUE(answer["ok"].asBool());
  json::Value s = answer["data"];
  std::string id = s["id"].str();
  EXPECT_EQ(id.size(), 14u);
  EXPECT_EQ(record(id), *store::EncodeJSON(s)) << "the answer carries the record as written";
  // The angle brackets are in the file as typed, not as escapes.
  EXPECT_NE(record(id).find("Front <doors>"), std::string::npos);
  for (const char* k : {"createdBy", "updatedBy", "submittedBy"}) EXPECT_EQ(s[k].str(), o().actor()) << k;
  std::string created = s["created"].str();
  // Date and time take 19 characters and the offset 6. Either offset is accepted, because the zone
  // set in Shop has one for winter and one for summer.
  EXPECT_EQ(created.size(), 25u) << created;
  EXPECT_TRUE(created.ends_with("-06:00") || created.ends_with("-05:00")) << created;
  EXPECT_EQ(s["submittedAt"].str(), created);
  EXPECT_EQ(s["openings"].at(0)["createdBy"].str(), o().actor());
  EXPECT_EQ(answer["customer"], parsed(R"({"name":"Lakeside Dental","site":"North","onFile":true})"));
  // The order's number is a number in its file but text in the answer.
  EXPECT_EQ(answer["order"], parsed(R"({"id":"WO-7","no":"1042","type":"Rekey"})"));

  // A survey that doesn't fit the summary (a door saved as true) is left out of the list.
  writeFile(shop_.data() / "rovarin/surveys/zzzzzzzz.json",
            R"({"id":"zzzzzzzz","updated":"9999","openings":[{"door":true}]})");
  writeFile(shop_.data() / "rovarin/surveys/yyyyyyyy.json", R"({"title":"no id"})");
  Answer list = o().get("/fsurveys");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.header("cache-control"), "no-store");
  json::Value surveys = parsed(list.body)["surveys"];
  // The two surveys made above and nothing else: the refused requests left no record, and neither
  // of the files written by hand is listed. The first of those has an updated text that would have
  // sorted to the top.
  ASSERT_EQ(surveys.size(), 2u) << list.body;
  const json::Value& first = surveys.at(0);
  EXPECT_EQ(first["updated"].str() >= surveys.at(1)["updated"].str(), true);
  // Both surveys may carry the same second, so either can come first and the right one is found by
  // its id.
  const json::Value& mine = first["id"].str() == id ? first : surveys.at(1);
  // The number of members that handleList writes for each survey; adding or dropping one there has
  // to be matched here.
  EXPECT_EQ(mine.size(), 17u);
  EXPECT_EQ(mine["customer"].str(), "Lakeside Dental");
  EXPECT_TRUE(mine["onFile"].asBool());
  EXPECT_EQ(mine["openings"].numberText(), "2");
  // Two openings but one label, since the second opening has neither door nor location.
  EXPECT_EQ(mine["doors"], parsed(R"(["101 Lobby"])"));
  EXPECT_EQ(mine["order"]["no"].str(), "1042");

  Answer one = o().get("/fsurvey?id=" + id);
  ASSERT_EQ(one.status, 200);
  EXPECT_EQ(parsed(one.body)["data"], s);
  // This refusal is plain text with a line end, not a JSON error.
  EXPECT_EQ(o().get("/fsurvey?id=BAD").body, "bad id\n");
  EXPECT_EQ(errorOf(o().get("/fsurvey?id=abcdef0123")), kNotInFolder);
}

TEST_P(SurveyRoutes, SaveRules) {
  json::Value s = newSurvey(o(), R"({"customer":{"name":"Acme"}})");
  std::string id = s["id"].str();
  EXPECT_EQ(o().get("/fsurvey/save?id=" + id).status, 405);
  EXPECT_EQ(errorOf(o().post("/fsurvey/save?id=ABC", "{}")), "bad survey id");
  EXPECT_EQ(errorOf(o().post("/fsurvey/save?id=" + id, "{")), "bad request");
  // The body is an object and passes as a request; only its data is refused.
  EXPECT_EQ(errorOf(o().post("/fsurvey/save?id=" + id, R"({"data":null})")), "bad survey");
  EXPECT_EQ(errorOf(save(o(), "abcdef0123", s, json::Value())), kNotInFolder);

  json::Value many = s;
  json::Value ops = json::Value::newArray();
  // The numbers run from 100000 to 101000, so all 1001 ids are different and equally long.
  for (int i = 0; i < 1001; ++i) ops.push(parsed("{\"id\":\"op" + std::to_string(100000 + i) + "\"}"));
  many.set("openings", ops);
  std::string before = record(id);
  Answer tooMany = save(o(), id, many, json::Value());
  EXPECT_EQ(tooMany.status, 409);
  EXPECT_EQ(errorOf(tooMany), kTooManyOpenings);
  // The stored bytes are the same as before, so the refusal came ahead of any write.
  EXPECT_EQ(record(id), before);

  // A body of exactly 8 MiB is read; one byte more is refused.
  json::Value big = s;
  big.set("notes", "n");
  std::string body = R"({"base":null,"data":)" + json::encode(big) + "}";
  // Spaces after the closing brace are valid JSON, so the size can be set to exactly 8,388,608
  // bytes without changing what is saved.
  std::string padded = body + std::string((8 << 20) - body.size(), ' ');
  Answer full = o().call("PUT", "/fsurvey/save?id=" + id, padded);
  EXPECT_EQ(full.status, 200) << full.body.substr(0, 200);
  Answer over = o().call("PUT", "/fsurvey/save?id=" + id, padded + " ");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(errorOf(over), "The survey is too large.");
}

TEST_P(SurveyRoutes, DeleteMovesRecordAndPhotos) {
  deleteMovesRecordAndPhotos(o(), shop_.data().string());
  EXPECT_EQ(o().get("/fsurvey/delete?id=abcdef0123").status, 405);
  EXPECT_EQ(errorOf(o().post("/fsurvey/delete?id=AB")), "bad survey id");
}

TEST_P(SurveyRoutes, LockHeldElsewhereIsReported) {
  json::Value s = newSurvey(o(), R"({"customer":{"name":"Acme"}})");
  std::string id = s["id"].str();
  std::string before = record(id);
  // Taken by the test's own process, which plays the part of another computer for the program.
  auto held = store::Lock(shop_.data().string(), store::Surveys, id);
  ASSERT_TRUE(held);
  json::Value changed = s;
  changed.set("title", "changed");
  Answer a = save(o(), id, changed, json::Value());
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(errorOf(a), "This is being saved on another computer right now. Try again in a moment.");
  // Deleting needs the same record lock as saving, so it is turned away too.
  Answer d = o().post("/fsurvey/delete?id=" + id);
  EXPECT_EQ(d.status, 409);
  (*held)();
  EXPECT_EQ(record(id), before);
  // The very same save goes through once the lock is released, so nothing else was holding it
  // back.
  EXPECT_EQ(save(o(), id, changed, json::Value()).status, 200);
}

// Pictures stored and their sizes.
struct Stored {
  // Width and height of the full picture, then of its thumbnail.
  int w = 0, h = 0, tw = 0, th = 0;
};

TEST_P(SurveyRoutes, PhotosAndPlans) {
  json::Value s = newSurvey(o(), R"({"customer":{"name":"Acme"},"openings":[{"id":"opaaaaaa","door":"1"}]})");
  std::string id = s["id"].str();
  fs::path folder = shop_.data() / "rovarin/photos" / id;
  auto add = [&](const std::string& query, const std::string& bytes) {
    return o().post("/fphoto/add?s=" + id + "&" + query, bytes);
  };
  // The last entry of the answer's photo list of the opening (or of the plans).
  auto lastEntry = [](const Answer& a, bool plan) {
    // New entries go to the end of their list, so the last one belongs to the picture just sent.
    json::Value d = parsed(a.body)["data"];
    const json::Value& list = plan ? d["plans"] : d["openings"].at(0)["photos"];
    return list.at(list.size() - 1);
  };
  auto sizes = [&](const std::string& pid) {
    auto full = picture::decodeImage(readFile(folder / (pid + ".jpg")), 10'000'000);
    auto thumb = picture::decodeImage(readFile(folder / (pid + "_t.jpg")), 10'000'000);
    EXPECT_TRUE(full && thumb);
    // If either file can't be decoded the sizes are all zero, which matches none of the cases, and
    // nothing empty is dereferenced.
    return full && thumb ? Stored{full->w, full->h, thumb->w, thumb->h} : Stored{};
  };

  // Pictures are scaled down but not up. 4000 by 3000 shrinks by 0.4 to 1600 by 1200, with a
  // thumbnail 360 wide. The strip's thumbnail would be 0.12 pixels high and is kept at 1. The GIF
  // is smaller than both limits, so its two files have the same size.
  struct Case {
    const char* what;
    std::string bytes;
    Stored want;
  } cases[] = {
      {"a large photo", makeJpeg(4000, 3000), {1600, 1200, 360, 270}},
      {"a small photo keeps its size", makeJpeg(800, 600), {800, 600, 360, 270}},
      {"a strip", makeJpeg(3000, 1), {1600, 1, 360, 1}},
      {"a GIF", makeGif(30, 20, false), {30, 20, 30, 20}},
  };
  for (const auto& c : cases) {
    // The caption arrives with a space on either side and has to be stored trimmed.
    Answer a = add("o=opaaaaaa&caption=%20Front%20", c.bytes);
    ASSERT_EQ(a.status, 200) << c.what << ": " << a.body;
    json::Value e = lastEntry(a, false);
    EXPECT_EQ(e["caption"].str(), "Front");
    EXPECT_EQ(e["by"].str(), o().actor());
    Stored got = sizes(e["id"].str());
    EXPECT_EQ(std::tie(got.w, got.h, got.tw, got.th), std::tie(c.want.w, c.want.h, c.want.tw, c.want.th)) << c.what;
  }

  // See-through parts turn white.
  Answer clear = add("o=opaaaaaa", makePng(40, 20, true));
  ASSERT_EQ(clear.status, 200) << clear.body;
  auto px = picture::decodeImage(readFile(folder / (lastEntry(clear, false)["id"].str() + ".jpg")), 10'000);
  ASSERT_TRUE(px);
  // JPEG doesn't keep colours exactly, so the first pixel only has to average 250 or more over its
  // three channels.
  EXPECT_GE(px->rgba[0] + px->rgba[1] + px->rgba[2], 3 * 250);

  // Files that aren't pictures the program reads, or too many pixels by their header.
  std::string heic = std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(200, '\0');
  std::string huge = makeJpeg(16, 16);
  std::size_t sof = huge.find("\xFF\xC0");
  // After the two marker bytes come two of length and one of precision, so the height starts at
  // offset 5 and the width at 7. 0xEA60 is 60000, so the header claims 60000 by 60000 pixels over
  // the data of a 16 by 16 picture.
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xEA), huge[sof + 6] = huge[sof + 8] = static_cast<char>(0x60);
  struct Refusal {
    std::string query, bytes, error;
  } refusals[] = {
      {"o=opaaaaaa", heic, kHeicAdvice},
      {"o=plans", heic,
       "That file isn't a photo this program can read - use JPEG or PNG (or a PDF). iPhone HEIC photos: open them "
       "and save / export as JPEG first."},
      {"o=opaaaaaa", huge, kHeicAdvice},
      {"o=opaaaaaa", kPdf,
       "Door photos must be pictures (JPEG or PNG). PDFs can be added under Floor plans & layouts."},
      {"o=opaaaaaa", "", "The file is empty or larger than 30 MB."},
      {"o=OPaaaaaa", makeJpeg(8, 8), "bad id"},
  };
  // Each refusal is told by its own sentence: the same unreadable file gets different advice as a
  // door photo and as a floor plan, because only plans may be PDFs.
  for (const auto& r : refusals) {
    Answer a = add(r.query, r.bytes);
    EXPECT_EQ(a.status, 400) << r.error;
    EXPECT_EQ(errorOf(a), r.error);
  }

  // 30 MiB is taken for a photo (a JPEG with bytes after its end); one byte more is not.
  std::string padded = makeJpeg(64, 48);
  // Filled with zero bytes up to exactly 31,457,280, so that only the size separates this upload
  // from the next one.
  padded += std::string((30 << 20) - padded.size(), '\0');
  EXPECT_EQ(add("o=opaaaaaa", padded).status, 200);
  Answer over = add("o=opaaaaaa", padded + "x");
  EXPECT_EQ(errorOf(over), "The file is empty or larger than 30 MB.");

  // A PDF plan is kept as sent and shown inline; it has no thumbnail.
  Answer plan = add("o=plans&name=%20ground.pdf%20&caption=Ground", kPdf);
  ASSERT_EQ(plan.status, 200) << plan.body;
  json::Value p = lastEntry(plan, true);
  EXPECT_EQ(p["type"].str(), "pdf");
  EXPECT_EQ(p["name"].str(), "ground.pdf");
  std::string pid = p["id"].str();
  // The stored file equals the upload byte for byte, while pictures are encoded anew.
  EXPECT_EQ(readFile(folder / (pid + ".pdf")), kPdf);
  Answer shown = o().get("/fphoto?s=" + id + "&p=" + pid);
  EXPECT_EQ(shown.body, kPdf);
  EXPECT_EQ(shown.header("content-type"), "application/pdf");
  EXPECT_EQ(shown.header("content-disposition"), "inline; filename=\"floor-plan-" + pid + ".pdf\"");
  EXPECT_EQ(shown.header("cache-control"), "private, max-age=3600");
  // Asking for a PDF's thumbnail is a 404. A photo in the same position is sent whole, as the
  // removed thumbnail below shows.
  EXPECT_EQ(o().get("/fphoto?s=" + id + "&p=" + pid + "&t=1").status, 404);
  Answer picturePlan = add("o=plans", makeJpeg(50, 40));
  EXPECT_EQ(lastEntry(picturePlan, true)["type"].str(), "image");

  // A photo whose thumbnail is missing is shown whole; a file that is no picture is refused.
  std::string photo = parsed(clear.body)["data"]["openings"].at(0)["photos"].at(0)["id"].str();
  // Takes away only the small file; the photo and its entry in the survey remain.
  fs::remove(folder / (photo + "_t.jpg"));
  Answer whole = o().get("/fphoto?s=" + id + "&p=" + photo + "&t=1");
  EXPECT_EQ(whole.body, readFile(folder / (photo + ".jpg")));
  EXPECT_EQ(whole.header("content-type"), "image/jpeg");
  writeFile(folder / "abcdef9.jpg", "<html>x</html>");
  // The contents decide and not the file name: this one ends in .jpg but holds text.
  EXPECT_EQ(o().get("/fphoto?s=" + id + "&p=abcdef9").status, 415);
  EXPECT_EQ(o().get("/fphoto?s=" + id + "&p=nothere1").status, 404);
  EXPECT_EQ(o().get("/fphoto?s=" + id + "&p=../x").body, "bad id\n");

  // Another editor took the opening off a moment before: refused, the new files stay.
  std::size_t files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  Answer gone = add("o=opzzzzzz", makeJpeg(8, 8));
  EXPECT_EQ(gone.status, 409);
  EXPECT_EQ(errorOf(gone), "That opening isn't on the survey any more - it may have just been deleted.");
  // Two more files than before, the picture and its thumbnail: they are written before the survey
  // is changed, and the refused change doesn't take them away.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), static_cast<long>(files + 2));

  // Taking a photo off moves it to the removed list, marked; its files stay.
  EXPECT_EQ(o().get("/fphoto/del?s=" + id + "&p=" + photo).status, 405);
  Answer del = o().post("/fphoto/del?s=" + id + "&p=" + photo);
  ASSERT_EQ(del.status, 200) << del.body;
  json::Value after = parsed(del.body)["data"];
  // The photo must be gone from the opening's list as well as present in the removed one.
  for (const auto& e : after["openings"].at(0)["photos"].array()) EXPECT_NE(e["id"].str(), photo);
  const json::Value& removed = after["removedPhotos"].at(0);
  EXPECT_EQ(removed["id"].str(), photo);
  // The removed entry remembers which opening it came from; for a floor plan that is the word
  // "plans", as checked further down.
  EXPECT_EQ(removed["opening"].str(), "opaaaaaa");
  EXPECT_EQ(removed["removedBy"].str(), o().actor());
  EXPECT_TRUE(fs::exists(folder / (photo + ".jpg")));
  Answer plainDel = o().post("/fphoto/del?s=" + id + "&p=" + pid);
  EXPECT_EQ(parsed(plainDel.body)["data"]["removedPhotos"].at(1)["opening"].str(), "plans");
  // Taking off a photo that isn't on the survey succeeds, so a repeated request does no harm.
  EXPECT_EQ(o().post("/fphoto/del?s=" + id + "&p=nothere1").status, 200);
}

TEST_P(SurveyRoutes, TwoProgramsSaveOneSurveyAtOnce) {
  // The partner is the dispatch program, or the key shop program when dispatch is the one under
  // test, so two different programs always meet.
  auto second = shop_.start(GetParam() == Kind::Dispatch ? Kind::KeyShop : Kind::Dispatch, "second");
  ASSERT_FALSE(HasFailure());
  bothSavesStand(o(), *second);
}

// The setup page's routes answer this computer's own requests only, never a relayed one.
TEST(SurveySetupPage, RelayedRequestsAreRefused) {
  Shop shop;
  auto field = shop.start(Kind::Field, "field");
  ASSERT_FALSE(::testing::Test::HasFailure());
  json::Value s = newSurvey(*field, R"({"customer":{"name":"Acme"}})");
  std::string id = s["id"].str();
  // Each target ends in an open parameter, so the survey id can be appended to all of them in the
  // same way; for a new survey it goes into one that has no meaning there.
  const char* targets[] = {"/fsurveys", "/fsurvey?id=", "/fphoto?p=abcdef0&s=", "/fsurvey/save?id=",
                           "/fsurvey/new?x=", "/fsurvey/delete?id=", "/fphoto/add?o=plans&s=", "/fphoto/del?p=abcdef0&s="};
  for (const char* t : targets) {
    // Sent one at a time, because any single one of these headers must be enough for a refusal.
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"X-Forwarded-For", "10.0.0.9"}, {"Via", "1.1 relay"}, {"X-BW-Client", "tablet"}, {"Forwarded", "for=x"}}) {
      // POST goes to the reading routes as well; what is wanted in every case is 403, before a
      // handler sees the request.
      Answer a = field->call("POST", t + id, "{}", {{name, value}});
      EXPECT_EQ(a.status, 403) << t << " with " << name;
    }
  }
  // The same program still answers a request without those headers, so the refusals were about the
  // headers and not the routes.
  EXPECT_EQ(field->get("/fsurvey?id=" + id).status, 200);
  // The delete route was among the targets, so the file still being there shows that nothing was
  // carried out.
  EXPECT_TRUE(fs::exists(shop.data() / "rovarin/surveys" / (id + ".json")));
}

// Runs every test of the fixture once for each program. The names given here end up in the test
// names, where only letters, digits and underscores may be used.
INSTANTIATE_TEST_SUITE_P(Mounts, SurveyRoutes, ::testing::Values(Kind::Dispatch, Kind::KeyShop, Kind::Field),
                         [](const auto& info) {
                           return std::string(info.param == Kind::Dispatch  ? "Dispatch"
                                              : info.param == Kind::KeyShop ? "KeyShop"
                                                                            : "SetupPage");
                         });

#else  // on the shop database

TEST(SurveysOnDatabase, TwoProgramsSaveOneSurveyAtOnceAndADeleteMovesThePhotos) {
  Shop shop;
  auto office = shop.start(Kind::Dispatch, "office");
  auto keyShop = shop.start(Kind::KeyShop, "shop");
  ASSERT_FALSE(::testing::Test::HasFailure());
  bothSavesStand(*office, *keyShop);
  // Works here unchanged because it looks at records and photos through the store and not on the
  // disk.
  deleteMovesRecordAndPhotos(*keyShop, shop.data().string());
  // Checked last, after surveys and photos have been written, moved and deleted; a single write
  // that went past the database would have created this folder.
  EXPECT_FALSE(fs::exists(shop.data() / "rovarin")) << "the records are in the database, not on the disk";
}

#endif

}  // namespace
}  // namespace tessary::survey::testing
