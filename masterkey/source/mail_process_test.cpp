// The key shop's mail queue through the running program, behind its desk gate: signed out or
// locked is refused, the person's rights decide each attachment, its job is written with its
// members in alphabetical order and names nobody, and the state and cancel routes answer as the
// office's.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/core/timetext.h"
#include "shared/json/json.h"
#include "shared/mailout/mailout.h"
#include "shared/operators/operators.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

using zt::Answer;
// Program is given the offset from this port, so it is subtracted from the free port found.
constexpr int kBase = web::baseport::kKeyShop;

// Starts the key shop on a fresh data folder with two operators and one stored document, and signs
// Ann in. No mail sender has reported yet; a test calls senderHere for that.
class KeyShopMail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings name the data folder, so they are written before the program starts.
    zt::writeFile(root_ / "appdata/TessaryBitwell/settings.json", R"({"dataDir": ")" + data().string() + "\"}");
    operators::OpFile f;
    // Ann has no rights map of her own. Pat's map grants only seeing prices, which the invoice
    // case below expects not to be enough.
    f.users = {testing::deskPerson("a", "Ann", "1111", std::nullopt),
               testing::deskPerson("p", "Pat", "5555", operators::PermMap{{"pricing", {.see = true}}})};
    zt::writeFile(data() / "zuriredu/operators.json", operators::encodeFile(f));
    // The attachment link asks for this file by its id, cust01-d0001, and its ending, pdf.
    zt::writeFile(data() / "documents/cust01-d0001.pdf", "%PDF-1.4 a stored document");
    port_ = zt::freePortAbove(kBase);
    p_ = std::make_unique<zt::Program>(root_.path(), port_ - kBase, std::vector<std::string>{}, TESSARY_TEST_PROGRAM,
                                       kBase);
    // Up to 300 tries with 50 ms between them, so about 15 seconds plus the time of the calls. If
    // the program never answers, the sign-in below fails the test.
    for (int i = 0; i < 300 && zt::http(port_, {.target = "/api/info"}).status != 200; ++i)
      std::this_thread::sleep_for(50ms);
    ann_ = testing::deskSignIn(port_, "ann", "1111");
    ASSERT_FALSE(ann_.empty());
  }
  fs::path data() const { return root_.path() / "data"; }
  fs::path box() const { return data() / "zuriredu/mailout"; }
  // Writes the status a running mail sender would leave, stamped with the present time. Without it
  // a send is answered 503.
  void senderHere() const {
    zt::replaceFile(box() / "status.json", R"({"at":")" + timefmt::rfc3339Local(std::chrono::system_clock::now()) +
                                                  R"(","ready":true,"from":"office@shop.test"})");
  }
  zt::Answer call(const std::string& method, const std::string& target, const std::string& token,
                  const std::string& body = "") const {
    zt::Call c{.method = method, .target = target, .headers = {{"X-WDL", "1"}}, .body = body};
    // An empty token sends no cookie at all, which is how the signed-out calls are made.
    if (!token.empty()) c.headers["Cookie"] = "wbw_session=" + token;
    return zt::http(port_, c);
  }
  static json::Value parsed(const std::string& body) { return json::parse(body).value_or(json::Value()); }
  // Leaves out status.json, which senderHere puts in the same folder. A folder that doesn't exist
  // yet counts as an empty queue.
  std::set<std::string> queued() const {
    std::set<std::string> out;
    if (fs::exists(box()))
      for (const auto& e : fs::directory_iterator(box()))
        if (e.path().filename() != "status.json") out.insert(e.path().filename().string());
    return out;
  }

  // Declared before p_, so the program object is destroyed before its folder.
  zt::TempDir root_;
  int port_ = 0;
  std::unique_ptr<zt::Program> p_;
  std::string ann_;
};

TEST_F(KeyShopMail, BehindTheDeskGate) {
  const std::string doc = R"({"to":"a@b.com","attach":["/api/doc?id=cust01-d0001&ext=pdf&name=Keys.PDF"]})";
  // No sender is there yet, so a 401 instead of 503 shows that the gate comes before the sender
  // check.
  EXPECT_EQ(call("POST", "/api/mail/send", "", doc).status, 401);
  EXPECT_EQ(call("GET", "/api/mail/ready", "").status, 401);

  // The same body, now signed in, gets past the gate and stops at the missing sender.
  Answer away = call("POST", "/api/mail/send", ann_, doc);
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(parsed(away.body)["error"].str(),
            "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start "
            "it there.");
  senderHere();
  struct Case {
    // In order: an address of separators only, a route that can't be attached, an attachment that
    // isn't a text, and an invoice asked for by Pat, who lacks the right.
    std::string token, body, error;
  } cases[] = {
      {ann_, R"({"to":",, ;"})", "Type the email address."},
      {ann_, R"({"to":"a@b.com","attach":["/api/history.pdf?id=wo1"]})", "That attachment can't be emailed."},
      {ann_, R"({"to":"a@b.com","attach":[1]})", "Bad request."},
      {testing::deskSignIn(port_, "pat", "5555"), R"({"to":"a@b.com","attach":["/api/invoice.pdf?id=wo1"]})",
       "You aren't allowed to send that."},
  };
  for (const auto& c : cases) {
    Answer a = call("POST", "/api/mail/send", c.token, c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.body;
  }
  // A refused send must leave neither a job nor a copied attachment behind.
  EXPECT_EQ(queued(), std::set<std::string>{});

  Answer sent = call("POST", "/api/mail/send", ann_, doc);
  ASSERT_EQ(sent.status, 200) << sent.body;
  std::string id = parsed(sent.body)["mail"].str();
  // The job and its attachment share the id; attachments are numbered from 1.
  EXPECT_EQ(queued(), (std::set<std::string>{id + ".json", id + "-1.pdf"}));
  std::string text = zt::readFile(box() / (id + ".json"));
  // Encoding the parsed job again must give the very same bytes, which proves both the member
  // order and the indent of 2.
  EXPECT_EQ(text, json::encode(parsed(text), {.indent = 2})) << "members in alphabetical order";
  json::Value j = parsed(text);
  // Ann is signed in, yet the job carries no name.
  EXPECT_EQ(j["by"].str(), "");
  EXPECT_EQ(j["app"].str(), "Tessary Bitwell 3.40");
  // The file name comes from the link's "name" part, with its capitals kept, not from the stored
  // file.
  EXPECT_EQ(j["files"].at(0).memberText("name"), "Keys.PDF");
  EXPECT_EQ(j["subject"].str(), "From Your Company Name");

  EXPECT_EQ(parsed(call("GET", "/api/mail/status?id=" + id, ann_).body)["state"].str(), "queued");
  EXPECT_EQ(call("POST", "/api/mail/cancel", ann_, R"({"id":")" + id + R"("})").status, 200);
  // The first cancel has already taken the job, so a second one is a conflict.
  EXPECT_EQ(call("POST", "/api/mail/cancel", ann_, R"({"id":")" + id + R"("})").status, 409);
  EXPECT_EQ(parsed(call("GET", "/api/mail/status?id=" + id, ann_).body)["error"].str(), "Cancelled.");

  // Locked, the desk refuses the routes again.
  EXPECT_EQ(call("POST", "/api/bw/lock", ann_, "{}").status, 200);
  // Uses the same token as before: the lock refuses it with 401, and the error "locked" tells this
  // from being signed out.
  Answer locked = call("POST", "/api/mail/send", ann_, doc);
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(parsed(locked.body)["error"].str(), "locked");
}

}  // namespace
}  // namespace tessary::masterkey
