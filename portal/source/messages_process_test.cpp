// Customer messages and pictures over HTTP against the portal as a process: staging, the move into
// the thread, the refusals, the thread's window and read marker, and the unread count of /api/me.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/source/testsupport.h"
#include "shared/json/json.h"
#include "tests/support/files.h"

namespace tessary::portal::testing {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;

const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
// The lengths are given because the literals contain zero bytes, at which a plain C string would
// end. This one is 16 + 40 = 56 bytes, the JPEG 11 + 40 = 51.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\0');
const std::string kJpeg = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(40, 'j');

class PortalMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("portal-msgs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prepareRoot(root_);
    std::ofstream(root_ / "data/zuriredu/portal/accounts.json")
        << R"({"accounts":[{"id":"acc1","name":"Ann","key":")" << kKey << R"(","pin":"123456"}]})";
    portal_ = std::make_unique<Portal>(root_, freeOffset());
    ASSERT_TRUE(portal_->waitReady());
    // The name carries markup on purpose: a test below expects it in the message file exactly as
    // typed.
    cookie_ = portal_->registerPhone(R"({"key":")" + kKey + R"(","pin":"123456","name":"Ann <b>"})");
    ASSERT_FALSE(cookie_.empty());
    // The part of the cookie between its fourth character and the first dot names the phone's
    // staging folder.
    device_ = cookie_.substr(4, cookie_.find('.') - 4);
  }
  void TearDown() override {
    portal_.reset();
    if (!HasFailure()) fs::remove_all(root_);
  }
  Answer call(const std::string& method, const std::string& target, const std::string& body = "") {
    return portal_->pub({.method = method,
                         .target = target,
                         .headers = {{"Cookie", cookie_}, {"X-WCP", "1"}},
                         .body = body});
  }
  Answer send(const std::string& body) { return call("POST", "/api/msgs", body); }
  fs::path thread() const { return root_ / "data/zuriredu/portal/msgs/acc1"; }
  fs::path staging() const { return root_ / "data/zuriredu/portal/uploads" / device_; }
  // Writes the message file straight into the thread, with no request to the portal. The time in
  // at, not that of the file, decides whether it is unread.
  void officeSays(const std::string& id, const std::string& at) {
    fs::create_directories(thread());
    std::ofstream(thread() / (id + ".json"))
        << R"({"id":")" << id << R"(","at":")" << at << R"(","from":"office","by":"Pat","text":"hello"})";
  }
  // Gives -1 when the answer isn't JSON or has no such number, which matches no count a test
  // expects.
  int unread() {
    auto me = json::parse(call("GET", "/api/me").body);
    return me ? static_cast<int>((*me)["unread"].asInt().value_or(-1)) : -1;
  }

  fs::path root_;
  std::unique_ptr<Portal> portal_;
  std::string cookie_, device_;
};

TEST_F(PortalMessages, UploadsAreCheckedAndStagedUnderJpgNames) {
  struct Case {
    std::string target, body;
    int status;
    std::string error;
  } cases[] = {
      {"/api/photo?p=AB12cd", kPng, 400, "bad picture"},
      {"/api/photo?p=ab1", kPng, 400, "bad picture"},
      {"/api/photo?p=abc123", "", 400, "The picture is empty or larger than 12 MB."},
      {"/api/photo?p=abc123", kJpeg + std::string(12582912 + 1 - kJpeg.size(), 'x'), 400,
       "The picture is empty or larger than 12 MB."},
      {"/api/photo?p=abc123", "<html><script>alert(1)</script>", 400, "Only pictures (JPEG or PNG)."},
      {"/api/photo?p=abc123", "GIF89a" + std::string(30, '\0'), 400, "Only pictures (JPEG or PNG)."},
  };
  // The refusals cover an id with capitals, one too short, an empty body, a body one byte over the
  // limit though it starts as a JPEG, and two contents that aren't JPEG or PNG.
  for (const auto& c : cases) {
    auto a = call("POST", c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.target << " " << c.body.size();
    EXPECT_NE(a.body.find(c.error), std::string::npos) << a.body;
  }
  // None of the refused uploads may even have created the staging folder.
  EXPECT_FALSE(fs::exists(staging()));

  // A full-size picture is taken; a PNG is kept as .jpg and served back as PNG once it is sent.
  EXPECT_EQ(call("POST", "/api/photo?p=big001", kJpeg + std::string(12582912 - kJpeg.size(), 'x')).status, 200);
  ASSERT_EQ(call("POST", "/api/photo?p=png001", kPng).status, 200);
  EXPECT_TRUE(fs::exists(staging() / "png001.jpg"));
  // An empty text is accepted here because a picture goes with it.
  ASSERT_EQ(send(R"({"id":"m00001","text":"","photos":["png001"]})").status, 200);
  auto pic = call("GET", "/api/msgphoto?p=png001");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(pic.header("content-type"), "image/png");
  EXPECT_EQ(pic.header("cache-control"), "private, max-age=86400");
  EXPECT_EQ(pic.body, kPng);
  // No thumbnail: the full picture; an unknown one or a bad id: the plain 404.
  EXPECT_EQ(call("GET", "/api/msgphoto?p=png001&t=1").body, kPng);
  // The last of these, big001, was uploaded but never named in a message, so it is still staged
  // and gets the same 404 as an unknown id.
  for (const char* t : {"/api/msgphoto?p=nope00", "/api/msgphoto?p=../x", "/api/msgphoto?p=big001"}) {
    auto a = call("GET", t);
    EXPECT_EQ(a.status, 404) << t;
    EXPECT_EQ(a.body, "404 page not found\n") << t;
  }
}

TEST_F(PortalMessages, StagingHoldsEightyOneAtMost) {
  fs::create_directories(staging());
  // Puts 81 files, s100000 to s100080, straight into the folder. The portal refuses when it finds
  // more than 80, so the next upload fails; with one removed it finds 80 and takes it.
  for (int i = 0; i < 81; ++i) std::ofstream(staging() / ("s" + std::to_string(100000 + i) + ".jpg")) << kJpeg;
  auto a = call("POST", "/api/photo?p=last01", kJpeg);
  EXPECT_EQ(a.status, 429);
  EXPECT_NE(a.body.find("Too many pictures waiting - send the request first."), std::string::npos);
  fs::remove(staging() / "s100000.jpg");
  EXPECT_EQ(call("POST", "/api/photo?p=last01", kJpeg).status, 200);  // the 81st is still taken
}

TEST_F(PortalMessages, MessagesMovePicturesOnceAndRefuseWhatCantBeSent) {
  std::string ids;
  // Thirteen pictures with a thumbnail each make 26 staged files, well under the limit of 80.
  for (int i = 0; i < 13; ++i) {
    std::string id = "p" + std::to_string(100000 + i);
    ASSERT_EQ(call("POST", "/api/photo?p=" + id, kJpeg).status, 200);
    ASSERT_EQ(call("POST", "/api/photo?p=" + id + "&t=1", kJpeg).status, 200);
    // Builds a list of quoted ids, "p100000","p100001" and so on, to be pasted into the JSON
    // below.
    ids += (ids.empty() ? "\"" : ",\"") + id + "\"";
  }
  // The first id twice: moved once; twelve moved, the thirteenth stays staged.
  ASSERT_EQ(send(R"({"Id":"m00001","TEXT":"  door <b>sticks</b>  ","photos":["p100000",)" + ids + "]}").status,
            200);
  // The request named 14 ids. The repeated p100000 is skipped, p100000 to p100011 make twelve, and
  // p100012 finds no place left. The field names were sent as Id and TEXT and are still
  // understood.
  auto msg = json::parse(readFile(thread() / "m00001.json"));
  ASSERT_TRUE(msg);
  EXPECT_EQ((*msg)["photos"].array().size(), 12u);
  // The blanks around the text are gone, the tags inside it are kept as they were typed.
  EXPECT_EQ((*msg)["text"].str(), "door <b>sticks</b>");
  EXPECT_EQ((*msg)["from"].str(), "customer");
  EXPECT_EQ((*msg)["by"].str(), "Ann <b>");
  EXPECT_TRUE(fs::exists(staging() / "p100012.jpg"));
  EXPECT_TRUE(fs::exists(thread() / "p" / "p100000_t.jpg"));

  // The same id again writes nothing new.
  std::string before = readFile(thread() / "m00001.json");
  // A different text under a used id is answered with ok, as a phone sending again needs, but the
  // first message stands.
  EXPECT_EQ(send(R"({"id":"m00001","text":"other"})").status, 200);
  EXPECT_EQ(readFile(thread() / "m00001.json"), before);

  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not json", 400, "bad request"},
      {R"({"id":"BAD","text":"x"})", 400, "bad request"},
      {R"({"id":"m00002","text":5})", 400, "bad request"},
      {R"({"id":"m00002","text":"   ","photos":["gone00","../../x"]})", 400, "Type a message."},
      {R"({"id":"m00002","text":"x","photos":"p100012"})", 400, "bad request"},
  };
  // In the fourth case the body is well formed, but gone00 was never staged and ../../x is no
  // picture id. Both are skipped without an error, which leaves a blank text with nothing to
  // carry. In the last, photos is a string instead of a list.
  for (const auto& c : cases) {
    auto a = send(c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_NE(a.body.find(c.error), std::string::npos) << c.body << " " << a.body;
  }
  // Several of the refused bodies used this id, so one look shows that none of them was written.
  EXPECT_FALSE(fs::exists(thread() / "m00002.json"));
  // A long text is cut to 2,000 characters.
  ASSERT_EQ(send(R"({"id":"m00003","text":")" + std::string(2500, 'a') + "\"}").status, 200);
  EXPECT_EQ((*json::parse(readFile(thread() / "m00003.json")))["text"].str().size(), 2000u);
}

TEST_F(PortalMessages, ThreadWindowMarkerUnreadAndFullThread) {
  // read=1 on an empty thread writes no marker.
  auto empty = call("GET", "/api/msgs?read=1");
  EXPECT_EQ(empty.body, "{\"msgs\":[]}\n");
  EXPECT_FALSE(fs::exists(thread() / "customer.read"));

  // With no marker in the thread yet, both messages count as unread.
  officeSays("o00001", "2026-01-01T10:00:00.000Z");
  officeSays("o00002", "2026-01-01T11:00:00.000Z");
  EXPECT_EQ(unread(), 2);
  // The marker is written with a line end here and must still be read as that exact moment; the
  // one the portal writes, checked below, has none.
  std::ofstream(thread() / "customer.read") << "2026-01-01T10:00:00.000Z\n";
  EXPECT_EQ(unread(), 1);  // the one at the marker's moment is read
  auto all = json::parse(call("GET", "/api/msgs?read=1").body);
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["msgs"].array().size(), 2u);
  // The marker takes the time of the newest message in the answer, which brings the count to 0.
  EXPECT_EQ(readFile(thread() / "customer.read"), "2026-01-01T11:00:00.000Z");
  EXPECT_EQ(unread(), 0);

  // 301 messages: the answer starts at the second oldest.
  for (int i = 3; i <= 301; ++i) {
    // Runs from 3 to 301, so 299 messages join the two above. The loop number becomes hours and
    // minutes, 75 giving 01:15, on the day after those two, so o00001 stays the oldest and is the
    // one left out.
    char at[32];
    std::snprintf(at, sizeof at, "2026-01-02T%02d:%02d:00.000Z", i / 60, i % 60);
    officeSays("o" + std::to_string(100000 + i), at);
  }
  auto page = json::parse(call("GET", "/api/msgs").body);
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)["msgs"].array().size(), 300u);
  EXPECT_EQ((*page)["msgs"].array()[0]["id"].str(), "o00002");

  // 5,000 entries still take one more; 5,001 refuse.
  int have = 0;
  // Counts what is there, the read marker included, because the portal's limit is on entries in
  // the folder and not on messages. Empty .txt files then fill it up to exactly 5,000.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(thread())) ++have;
  for (int i = have; i < 5000; ++i) std::ofstream(thread() / ("x" + std::to_string(i) + ".txt")) << "";
  EXPECT_EQ(send(R"({"id":"full01","text":"one more"})").status, 200);
  // The send before made it 5,001 entries. A new id is needed, since a repeated one would be
  // answered with ok before the entries are counted.
  auto full = send(R"({"id":"full02","text":"and another"})");
  EXPECT_EQ(full.status, 429);
  EXPECT_NE(full.body.find("This conversation is full - please call the office."), std::string::npos);
}

}  // namespace
}  // namespace tessary::portal::testing
