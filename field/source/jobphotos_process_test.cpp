// Job photos and signer names through the running field program, a phone signed in: uploads and
// their refusals, the list, captions and removal, the first photo's note on the order, serving, and
// who signed an invoice or a quote.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace it = invoicepdf::testing;
using tessary::testing::Answer;

// The length 16 is given because the literal holds zero bytes: built from the bare literal, the
// string would end after eight bytes. Eight signature bytes, four of chunk length and the four
// letters IHDR make the 16. Forty zeros follow, so only the opening is that of a real PNG, which
// the upload accepts.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\0');
// Eleven bytes for the same reason: the fifth is already a zero. The body differs from kPng, so a
// test can tell from the bytes which of two stored files was served.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(40, 'j');

// Each test gets its own temporary data folder and its own field program over it, with Ann Lee
// signed in. Requests go through call(), which carries her cookie; order() and the file reads look
// at what the program left on disk, not at what it answered.
class JobPhotos : public ::testing::Test {
 protected:
  // The data files and the field.json that names their folder are written before the program
  // starts, and the login comes last because it needs the running program. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    fs::path d = root_ / "data";
    operators::Operator ann = testing::person("ann", "Ann Lee");
    // The PIN has to be the one the login below sends.
    ann.rv = testing::pinPart("246810");
    operators::OpFile ops;
    ops.users.push_back(ann);
    it::writeFile(d / "zuriredu/operators.json", operators::encodeFile(ops));
    // oA1 is the order Ann may add photos to. oCx is hers too but cancelled, and oBob belongs to
    // someone else, so each of them meets a different refusal.
    it::writeFile(d / "zuriredu/orders/oA1.json", R"({"id":"oA1","no":"26-1","tech":"Ann Lee","status":"scheduled"})");
    it::writeFile(d / "zuriredu/orders/oCx.json", R"({"id":"oCx","no":"26-2","tech":"Ann Lee","status":"cancel"})");
    it::writeFile(d / "zuriredu/orders/oBob.json", R"({"id":"oBob","no":"26-3","tech":"Bob","status":"scheduled"})");
    // This order is Bob's, yet the signer test names its signer as Ann: that route, unlike the
    // photo upload, doesn't ask whose order it is.
    it::writeFile(d / "zuriredu/orders/oInv.json",
                  R"({"id":"oInv","no":"26-4","tech":"Bob","invoice":{"no":"26-4","signature":{"name":"Old","data":"x"}}})");
    it::writeFile(d / "zuriredu/orders/oNoSig.json", R"({"id":"oNoSig","no":"26-5","invoice":{"no":"26-5"}})");
    it::writeFile(d / "zuriredu/orders/oNoInv.json", R"({"id":"oNoInv","no":"26-6"})");
    it::writeFile(d / "zuriredu/quotes/Q-26-1.json", R"({"id":"Q-26-1","status":"accepted","signature":{"name":"Pat"}})");
    it::writeFile(d / "zuriredu/quotes/Q-26-2.json", R"({"id":"Q-26-2","status":"sent"})");
    it::writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + d.string() + "\"}");
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root_, tessary::testing::freeOffset(testing::FieldProgram::kBasePort, 2),
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    // The name is sent in small letters although the operator is "Ann Lee"; the photo entries must
    // still carry the name as it is on file.
    Answer in = call("POST", "/api/login", R"({"tech":"ann lee","pin":"246810"})");
    ASSERT_EQ(in.status, 200) << in.body;
    // Keeps just the name=value part: "a=b; Path=/" becomes "a=b". Without a semicolon find gives
    // npos and the whole header is kept.
    cookie_ = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  }
  // The cookie is left out while cookie_ is still empty, which is the case for the login request
  // itself.
  Answer call(const std::string& method, const std::string& target, const std::string& body = "") const {
    std::map<std::string, std::string> h = {{"X-WDL", "1"}};
    if (!cookie_.empty()) h["Cookie"] = cookie_;
    return tessary::testing::http(field_->port(), {.method = method, .target = target, .headers = h, .body = body});
  }
  // A body that isn't JSON becomes a default Value, so the expectation about its content fails
  // instead of the parse.
  json::Value answer(const Answer& a) const { return json::parse(a.body).value_or(json::Value()); }
  // Reads the order file afresh at each call; a Value fetched before a request doesn't show what
  // that request changed.
  json::Value order(const std::string& id) const {
    return json::parse(it::readFile(root_ / "data/zuriredu/orders" / (id + ".json"))).value_or(json::Value());
  }

  // Members are destroyed in reverse order, so field_ goes before the temporary folder its program
  // works in. Keep tmp_ declared first.
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(JobPhotos, UploadListCaptionRemoveAndServe) {
  // Each row is built to fail on one point. Capitals in p and a dot in id are refused as ids. The
  // oversized body is 26214401 bytes, one more than 25 x 1024 x 1024, and starts with the JPEG
  // bytes so that its size and not its type refuses it.
  struct Refusal {
    std::string target, body;
    int status;
    std::string error;
  } refusals[] = {
      {"/api/wo/photo?id=oA1&p=AB12cd", kPng, 400, "bad photo id"},
      {"/api/wo/photo?id=o.1&p=abc123", kPng, 400, "bad photo id"},
      {"/api/wo/photo?id=oBob&p=abc123", kPng, 403, "This work order is no longer assigned to you."},
      {"/api/wo/photo?id=oGone&p=abc123", kPng, 403, "This work order is no longer in the office data folder."},
      {"/api/wo/photo?id=oCx&p=abc123", kPng, 409, "Zuriredu cancelled this work order - the photo was not added."},
      {"/api/wo/photo?id=oA1&p=abc123", "", 400, "The photo is empty, didn't finish uploading, or is larger than 25 MB."},
      {"/api/wo/photo?id=oA1&p=abc123", kJpeg + std::string(26214401 - kJpeg.size(), 'x'), 400,
       "The photo is empty, didn't finish uploading, or is larger than 25 MB."},
      {"/api/wo/photo?id=oA1&p=abc123", "<html><script>x</script>", 400, "Only JPEG or PNG photos."},
  };
  for (const auto& c : refusals) {
    Answer a = call("POST", c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(answer(a)["error"].str(), c.error) << c.target;
  }
  // Has to come before the first good upload, which creates this folder. It shows that none of the
  // refusals above left a file or a folder behind.
  EXPECT_FALSE(fs::exists(root_ / "data/rovarin/jobphotos/oA1"));

  // The thumbnail goes first and holds JPEG bytes while the picture holds PNG bytes, so the reads
  // further down can tell the two apart.
  ASSERT_EQ(call("POST", "/api/wo/photo?id=oA1&p=abc123&kind=thumb", kJpeg).status, 200);
  // The query decodes to 2026-05-01T10:00:00Z, 20 characters and so kept as the photo's time, and
  // to a caption with a space at either end, which is trimmed off.
  Answer up = call("POST", "/api/wo/photo?id=oA1&p=abc123&kind=full&at=2026-05-01T10%3A00%3A00Z&caption=%20Back%20door%20", kPng);
  ASSERT_EQ(up.status, 200) << up.body;
  auto list = answer(up)["photos"];
  ASSERT_EQ(list.array().size(), 1u);
  EXPECT_EQ(list.array()[0]["at"].str(), "2026-05-01T10:00:00Z");
  EXPECT_EQ(list.array()[0]["by"].str(), "Ann Lee");
  EXPECT_EQ(list.array()[0]["caption"].str(), "Back door");
  // The same photo again: listed once; a second one leaves no second note.
  EXPECT_EQ(answer(call("POST", "/api/wo/photo?id=oA1&p=abc123", kPng))["photos"].array().size(), 1u);
  // An at of five characters doesn't refuse the upload. No thumbnail is sent for def456, which the
  // fallback check below relies on.
  ASSERT_EQ(call("POST", "/api/wo/photo?id=oA1&p=def456&at=short", kJpeg).status, 200);
  // Three full uploads have gone through by now, abc123 twice and def456 once, and together they
  // may leave one note.
  int notes = 0;
  // Held in a variable because, before C++23, a temporary inside a range-for's expression can be
  // gone before the loop body runs.
  json::Value withNotes = order("oA1");
  for (const auto& h : withNotes["history"].array()) notes += h["note"].str() == "Job photos added from the field";
  EXPECT_EQ(notes, 1);

  Answer pic = call("GET", "/api/wo/photo?id=oA1&p=abc123");
  EXPECT_EQ(pic.status, 200);
  // The type follows the picture's bytes: the file is stored as abc123.jpg but holds a PNG.
  EXPECT_EQ(pic.header("content-type"), "image/png");
  EXPECT_EQ(pic.header("cache-control"), "private, max-age=86400");
  EXPECT_EQ(call("GET", "/api/wo/photo?id=oA1&p=abc123&t=1").body, kJpeg);
  EXPECT_EQ(call("GET", "/api/wo/photo?id=oA1&p=def456&t=1").body, kJpeg) << "no thumbnail: the picture";
  EXPECT_EQ(call("GET", "/api/wo/photo?id=oBob&p=abc123").status, 404);
  EXPECT_EQ(call("GET", "/api/wo/photo?id=oA1&p=zzz999").status, 404);
  // The list route refuses another technician's order with 403, where the picture route above
  // answered 404 for a photo that isn't there.
  EXPECT_EQ(call("GET", "/api/wo/photos?id=oBob").status, 403);

  // Caption, then removal: the files stay, the entry moves to removed.
  Answer cap = call("POST", "/api/wo/photo/edit?id=oA1&p=def456", R"({"caption":"  )" + std::string(250, 'c') + "\"}");
  ASSERT_EQ(cap.status, 200) << cap.body;
  // Two spaces and 250 letters were sent. Trimming comes before the cut to 200; the other way
  // round 198 letters would be left. Index 1 is def456, the second photo listed.
  EXPECT_EQ(answer(cap)["photos"].array()[1]["caption"].str().size(), 200u);
  Answer rm = call("POST", "/api/wo/photo/edit?id=oA1&p=abc123", R"({"remove":true})");
  ASSERT_EQ(rm.status, 200);
  EXPECT_EQ(answer(rm)["photos"].array().size(), 1u);
  // The removed entry is checked in the stored file, along with who took it off.
  auto stored = json::parse(it::readFile(root_ / "data/rovarin/jobphotos/oA1/photos.json")).value();
  EXPECT_EQ(stored["removed"].array()[0]["removedBy"].str(), "Ann Lee");
  // Removal changes the list and leaves the picture in the folder.
  EXPECT_TRUE(fs::exists(root_ / "data/rovarin/jobphotos/oA1/abc123.jpg"));
  EXPECT_EQ(answer(call("GET", "/api/wo/photos?id=oA1"))["photos"].array().size(), 1u);
  EXPECT_EQ(call("POST", "/api/wo/photo/edit?id=oA1&p=abc123", "nope").status, 400);
  EXPECT_EQ(call("GET", "/api/wo/photo/edit?id=oA1&p=abc123").status, 405);

  // 500 photos: the 501st is refused.
  json::Writer big;
  // Writes a full list straight to disk, with ids p100000 to p100499, instead of making 500
  // uploads. This works because the next upload reads the list from the file.
  big.beginObject().member("order", "oA1").key("photos").beginArray();
  for (int i = 0; i < 500; ++i) big.beginObject().member("id", "p" + std::to_string(100000 + i)).endObject();
  big.endArray().endObject();
  it::writeFile(root_ / "data/rovarin/jobphotos/oA1/photos.json", big.str());
  // last01 is not among those ids, so it would be a new entry and not a repeat of a listed photo.
  Answer full = call("POST", "/api/wo/photo?id=oA1&p=last01", kJpeg);
  EXPECT_EQ(full.status, 400);
  EXPECT_EQ(answer(full)["error"].str(), "A work order can hold up to 500 photos.");
}

TEST_F(JobPhotos, TimesCaptionsAndUnknownPhotos) {
  // The phone's time is kept when 10 to 30 characters long, else the upload's time stands in.
  struct Case {
    // The rows sit on both sides of each limit: 9 and 10 characters, 30 and 31. Only the length
    // counts, as thirty ones are kept although they are no date.
    std::string p, at;
    bool kept;
  } times[] = {{"at0009", "2026-05-0", false}, {"at0010", "2026-05-01", true}, {"at0030", std::string(30, '1'), true},
               {"at0031", std::string(31, '1'), false}};
  for (const auto& c : times) {
    Answer a = call("POST", "/api/wo/photo?id=oA1&p=" + c.p + "&at=" + c.at, kJpeg);
    ASSERT_EQ(a.status, 200) << a.body;
    std::string at;
    json::Value got = answer(a);
    for (const auto& e : got["photos"].array())
      if (e["id"].str() == c.p) at = e["at"].str();
    EXPECT_EQ(at == c.at, c.kept) << c.p << ": " << at;
    EXPECT_EQ(at.size(), c.kept ? c.at.size() : 24u) << c.p;
  }
  // Captions are cut by characters, not bytes.
  std::string wide;
  // Each é takes two bytes in UTF-8, so 210 of them are 420 bytes. The expected 200 characters are
  // 400 bytes; a cut at 200 bytes would leave 100.
  for (int i = 0; i < 210; ++i) wide += "é";
  Answer cap = call("POST", "/api/wo/photo/edit?id=oA1&p=at0010", R"({"caption":")" + wide + "\"}");
  ASSERT_EQ(cap.status, 200);
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "é";
  // Index 1 is at0010, the second of the four uploads above.
  EXPECT_EQ(answer(cap)["photos"].array()[1]["caption"].str(), cut);
  // An edit of a photo that isn't listed writes nothing.
  std::string before = it::readFile(root_ / "data/rovarin/jobphotos/oA1/photos.json");
  // The id is well formed but not listed. The answer is still 200 with the unchanged list of four,
  // so the status alone doesn't tell whether an edit did anything.
  Answer none = call("POST", "/api/wo/photo/edit?id=oA1&p=zzz999", R"({"remove":true})");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(answer(none)["photos"].array().size(), 4u);
  EXPECT_EQ(it::readFile(root_ / "data/rovarin/jobphotos/oA1/photos.json"), before);
  EXPECT_EQ(call("POST", "/api/wo/photo/edit?id=oBob&p=at0010", R"({"remove":true})").status, 403);
  // The 501st photo: refused, its thumbnail sent before it stays in the folder.
  json::Writer big;
  big.beginObject().member("order", "oA1").key("photos").beginArray();
  for (int i = 0; i < 500; ++i) big.beginObject().member("id", "p" + std::to_string(100000 + i)).endObject();
  big.endArray().endObject();
  it::writeFile(root_ / "data/rovarin/jobphotos/oA1/photos.json", big.str());
  // A thumbnail is accepted even with 500 photos listed, because the limit is applied to the full
  // picture.
  ASSERT_EQ(call("POST", "/api/wo/photo?id=oA1&p=last01&kind=thumb", kJpeg).status, 200);
  EXPECT_EQ(call("POST", "/api/wo/photo?id=oA1&p=last01", kJpeg).status, 400);
  EXPECT_TRUE(fs::exists(root_ / "data/rovarin/jobphotos/oA1/last01_t.jpg"));
  // The full picture is on disk too, although its upload was answered with 400: the refusal is
  // about the list, not the file.
  EXPECT_TRUE(fs::exists(root_ / "data/rovarin/jobphotos/oA1/last01.jpg"));
}

TEST_F(JobPhotos, ADamagedListIsNeverWrittenOver) {
  fs::path list = root_ / "data/rovarin/jobphotos/oA1/photos.json";
  // The first text is JSON cut off before its closing brackets. The second parses but is an array
  // where an object is expected. Both must count as unreadable and not as an empty list, since
  // saving over an empty list would drop the entries.
  for (std::string damaged : {std::string(R"({"order":"oA1","photos":[{"id":"abc123"})"), std::string("[1,2]")}) {
    it::writeFile(list, damaged);
    // Reading is lenient: the phone sees no photos. The two writes below have to refuse instead.
    EXPECT_EQ(answer(call("GET", "/api/wo/photos?id=oA1"))["photos"].array().size(), 0u);
    Answer up = call("POST", "/api/wo/photo?id=oA1&p=new001", kJpeg);
    EXPECT_EQ(up.status, 409) << damaged;
    EXPECT_EQ(answer(up)["error"].str(),
              "This work order's photo list couldn't be read, so the photo wasn't added to it (it is kept in the office data "
              "folder). Tell the office.");
    EXPECT_EQ(it::readFile(root_ / "data/rovarin/jobphotos/oA1/new001.jpg"), kJpeg) << "the picture is kept";
    // The id stands in the first damaged text, but the edit must not act on a list it can't parse.
    Answer edit = call("POST", "/api/wo/photo/edit?id=oA1&p=abc123", R"({"remove":true})");
    EXPECT_EQ(edit.status, 409);
    EXPECT_EQ(answer(edit)["error"].str(), "This work order's photo list couldn't be read - nothing was changed.");
    EXPECT_EQ(it::readFile(list), damaged) << "left byte for byte";
  }
  json::Value o = order("oA1");
  EXPECT_EQ(o.find("history"), nullptr) << "no note for a photo that wasn't listed";
}

TEST_F(JobPhotos, AnOfficeChangeToAQuoteWhileItsSignerIsSavedIsKept) {
  // The office counts up a field of the quote (read, change, write while still as read) while the
  // phone corrects who signed it again and again: no count and no name is lost.
  std::string dir = (root_ / "data").string();
  // The office loop counts successful writes, the phone loop counts requests, and both totals are
  // compared with the file at the end.
  constexpr int kOffice = 150, kNames = 40;
  std::thread office([&] {
    for (int i = 0; i < kOffice;) {
      // This thread works on the store directly while the phone's changes are written by the field
      // program, so the two writers are separate processes. Each try starts from a fresh read,
      // whose revision goes into the write below.
      auto got = store::GetRev(dir, store::Quotes, "Q-26-1");
      if (!got) continue;
      auto q = store::DecodeMap(got->first);
      if (!q) continue;
      // The first round finds no count and starts at 1, so 150 successful writes end at exactly
      // 150. A lower total would mean that a signer change had overwritten one.
      q->set("count", static_cast<int64_t>(q->find("count") ? q->find("count")->asInt().value_or(0) + 1 : 1));
      // The write goes through only while the quote still has the revision that was read.
      // Otherwise i stays and the loop reads again, so a lost race costs a retry and not a count.
      if (records::qPutIf(dir, store::Quotes, "Q-26-1", *q, got->second)) ++i;
      // The pause comes after each write attempt and leaves the phone's requests room to get in
      // between. It stretches the office side to at least 450 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  for (int i = 0; i < kNames; ++i) {
    Answer a = call("POST", "/api/quote/signer", R"({"id":"Q-26-1","name":"Name )" + std::to_string(i) + "\"}");
    ASSERT_EQ(a.status, 200) << a.body;
  }
  // The file is read only after both sides are done.
  office.join();
  auto q = json::parse(it::readFile(root_ / "data/zuriredu/quotes/Q-26-1.json")).value();
  EXPECT_EQ(q["count"].asInt().value_or(0), kOffice);
  // The requests run one after another, so the last name is "Name 39".
  EXPECT_EQ(q["signature"]["name"].str(), "Name " + std::to_string(kNames - 1));
  int notes = 0;
  for (const auto& h : q["history"].array()) notes += h["note"].str().starts_with("✍️ Signed by: Name ");
  // Each name differs from the one before it, so each of the 40 changes leaves a note; a repeated
  // name would leave none.
  EXPECT_EQ(notes, kNames);
}

TEST_F(JobPhotos, WhoSignedAnInvoiceOrAQuote) {
  // The rows go from malformed ids through ids that aren't on file to records without a signature.
  // Q-26-12345678 is refused for its form, while Q-26-9 is well formed and gets as far as the
  // lookup.
  struct Case {
    std::string route, body;
    int status;
    std::string error;
  } cases[] = {
      {"/api/invoice/signer", R"({"id":"o.1","name":"x"})", 400, "bad work order"},
      {"/api/invoice/signer", "not json", 400, "bad work order"},
      {"/api/invoice/signer", R"({"id":"oGone","name":"x"})", 404, "That work order isn't on file."},
      {"/api/invoice/signer", R"({"id":"oNoInv","name":"x"})", 400, "This work order has no invoice yet."},
      {"/api/invoice/signer", R"({"id":"oNoSig","name":"x"})", 400, "This invoice wasn't signed."},
      {"/api/quote/signer", R"({"id":"Q-26-12345678","name":"x"})", 400, "bad quote number"},
      {"/api/quote/signer", R"({"id":"26-1","name":"x"})", 400, "bad quote number"},
      {"/api/quote/signer", R"({"id":"Q-26-9","name":"x"})", 404, "Quote Q-26-9 was not found."},
      {"/api/quote/signer", R"({"id":"Q-26-2","name":"x"})", 400, "This quote wasn't signed on a phone."},
  };
  for (const auto& c : cases) {
    Answer a = call("POST", c.route, c.body);
    EXPECT_EQ(a.status, c.status) << c.route << " " << c.body;
    EXPECT_EQ(answer(a)["error"].str(), c.error) << c.body;
  }
  EXPECT_EQ(call("GET", "/api/invoice/signer").status, 405);

  Answer named = call("POST", "/api/invoice/signer", R"({"id":"oInv","name":"  )" + std::string(100, 'n') + "  \"}");
  ASSERT_EQ(named.status, 200) << named.body;
  // The 100 letters are trimmed of their spaces first and then cut to 80.
  EXPECT_EQ(answer(named)["order"]["invoice"]["signature"]["name"].str().size(), 80u);
  auto o = order("oInv");
  EXPECT_EQ(o["invoice"]["signature"]["data"].str(), "x") << "only the name changes";
  EXPECT_EQ(o["history"].array().back()["note"].str(), "✍️ Invoice 26-4 signed by: " + std::string(80, 'n'));
  size_t notes = o["history"].array().size();
  // Sends the 80 letters now stored, so nothing differs.
  ASSERT_EQ(call("POST", "/api/invoice/signer", R"({"id":"oInv","name":")" + std::string(80, 'n') + "\"}").status, 200);
  EXPECT_EQ(order("oInv")["history"].array().size(), notes) << "the same name: no note";
  // An empty name is a valid request: it takes the name off and leaves a note of its own.
  ASSERT_EQ(call("POST", "/api/invoice/signer", R"({"id":"oInv","name":""})").status, 200);
  EXPECT_EQ(order("oInv")["history"].array().back()["note"].str(), "✍️ Name of who signed invoice 26-4 taken off");

  std::string before = it::readFile(root_ / "data/zuriredu/quotes/Q-26-1.json");
  // Trimmed, this is the name already stored. The answer must still carry a revision although the
  // file isn't rewritten.
  Answer same = call("POST", "/api/quote/signer", R"({"id":"Q-26-1","name":" Pat "})");
  ASSERT_EQ(same.status, 200);
  EXPECT_EQ(it::readFile(root_ / "data/zuriredu/quotes/Q-26-1.json"), before) << "nothing written";
  EXPECT_FALSE(answer(same)["rev"].str().empty());
  Answer q = call("POST", "/api/quote/signer", R"({"id":"Q-26-1","name":"Pat Doe"})");
  ASSERT_EQ(q.status, 200) << q.body;
  auto quote = answer(q)["quote"];
  EXPECT_EQ(quote["signature"]["name"].str(), "Pat Doe");
  EXPECT_EQ(quote["updatedBy"].str(), "Ann Lee");
  EXPECT_EQ(quote["history"].array().back()["note"].str(), "✍️ Signed by: Pat Doe");
  // The note records the quote's status at that moment, which a corrected signer doesn't change.
  EXPECT_EQ(quote["history"].array().back()["status"].str(), "accepted");
}

}  // namespace
}  // namespace tessary::field
