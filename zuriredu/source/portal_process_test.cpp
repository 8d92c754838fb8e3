// The office side of the customers' app with the dispatch and portal programs running over one
// data folder: a customer's message with a picture reaches the office thread, the office's reply
// raises the app's unread count and reads as seen once the customer opened it, and the setting up
// of a customer through the running program.

#include <filesystem>
#include <fstream>

#include "shared/web/baseports.h"
#include "tests/support/program.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

// SetUp writes this key into the account file and then registers with it; the two must agree or
// registration fails.
const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
// The length 11 is passed because the literal holds NUL bytes, the first of which would otherwise
// end it after four. With the 40 filler bytes it makes 51: the beginning of a JPEG with no picture
// behind it, so no thumbnail can come of it.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(40, 'j');

class PortalOffice : public RecordsTest {
 protected:
  // The account file is written before the dispatch program starts, and the portal's settings
  // point at the same data folder, so both programs work on one set of files. The fatal checks
  // between the steps stop SetUp before later lines use something that wasn't made.
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_FALSE(HasFailure());
    fs::create_directories(data() / "zuriredu/portal");
    std::ofstream(data() / "zuriredu/portal/accounts.json")
        << R"({"accounts":[{"id":"acc1","name":"Ann's Deli","systemIds":["sys1"],"key":")" << kKey
        << R"(","pin":"123456","created":"2026-12-01T10:00:00.000Z","by":"Pat"}]})";
    start();
    ASSERT_FALSE(HasFailure()) << "the dispatch program did not start or sign in";
    const fs::path proot = root_ / "portal";
    for (const char* d : {"appdata/TessaryCustomerPortal", "config", "bin"}) fs::create_directories(proot / d);
    std::ofstream(proot / "appdata/TessaryCustomerPortal/settings.json") << R"({"dataDir": ")" << data().string() << R"("})";
    int offset = tessary::testing::freeOffset(web::baseport::kPortalPublic, 2);
    portal_ = std::make_unique<tessary::testing::ProgramUnderTest>(
        proot, offset,
        tessary::testing::ProgramSpec{
            .binary = PORTAL_BINARY,
            .basePort = web::baseport::kPortalPublic,
            .extraPorts = {web::baseport::kPortalSetup},
            .ready = {{web::baseport::kPortalPublic, "/healthz", ""}, {web::baseport::kPortalSetup, "/setup/status", ""}},
            .args = {"-quiet"},
            .set = {"TESSARY_EXE_PATH=" + std::string(PORTAL_BINARY), "PATH=" + (proot / "bin").string() + ":/usr/bin:/bin"},
        });
    ASSERT_TRUE(portal_->waitReady()) << portal_->why();
    // The phone's name is markup so that the message test can tell whether the office feed lets it
    // through as a tag.
    auto reg = app("POST", "/api/register", R"({"key":")" + kKey + R"(","pin":"123456","name":"<img src=x onerror=alert(1)>"})");
    ASSERT_EQ(reg.status, 200) << reg.body;
    std::string sc = reg.header("set-cookie");
    // Only the name=value part before the first semicolon goes back in later requests; the
    // attributes after it are for the client.
    cookie_ = sc.substr(0, sc.find(';'));
  }
  void TearDown() override {
    portal_.reset();
    RecordsTest::TearDown();
  }
  // Calls the portal as a customer's phone would. The cookie is left out while cookie_ is empty,
  // which is how a registration goes out as a new device.
  Answer app(const std::string& method, const std::string& target, const std::string& body = "") const {
    std::map<std::string, std::string> headers{{"X-WCP", "1"}};
    if (!cookie_.empty()) headers["Cookie"] = cookie_;
    return tessary::testing::http(portal_->port(), {.method = method, .target = target, .headers = headers, .body = body});
  }
  // For calls that must succeed: a status other than 200 fails the test, and a body that isn't
  // JSON comes back as a null value. Refusals go through program_->send instead.
  json::Value office(const std::string& method, const std::string& target, const std::string& body = "") const {
    Answer a = program_->send(method, target, body);
    EXPECT_EQ(a.status, 200) << target << " " << a.body;
    return json::parse(a.body).value_or(json::Value());
  }
  // A missing or non-numeric count gives -1, which can't pass for a real 0.
  int appUnread() const {
    return static_cast<int>((*json::parse(app("GET", "/api/me").body))["unread"].asInt().value_or(-1));
  }

  std::unique_ptr<tessary::testing::ProgramUnderTest> portal_;
  std::string cookie_;
};

TEST_F(PortalOffice, AMessageGoesBothWaysAndReadsAsSeen) {
  ASSERT_EQ(app("POST", "/api/photo?p=pic001", kJpeg).status, 200);
  ASSERT_EQ(app("POST", "/api/msgs", R"({"id":"m00001","text":"<img src=x onerror=alert(1)> door","photos":["pic001"]})").status,
            200);

  json::Value o = office("GET", "/api/portal");
  ASSERT_EQ(o["threads"].size(), 1u) << json::encode(o);
  EXPECT_EQ(o["threads"].at(0)["unread"].numberText(), "1");
  EXPECT_EQ(o["unread"].numberText(), "1");
  EXPECT_EQ(o["accounts"].at(0)["devices"].size(), 1u);
  json::Value t = office("GET", "/api/portal/msgs?a=acc1");
  ASSERT_EQ(t["msgs"].size(), 1u);
  EXPECT_EQ(t["msgs"].at(0)["photos"].at(0).str(), "pic001");
  Answer pic = program_->send("GET", "/api/portal/photo?a=acc1&p=pic001&t=1");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(pic.body, kJpeg) << "no thumbnail: the full picture";
  // The search is in the raw body, since parsing would turn an escaped < back into the character.
  Answer raw = program_->send("GET", "/api/portal");
  EXPECT_EQ(raw.body.find("<img"), std::string::npos) << "a phone's name and a message go out as text";

  office("POST", "/api/portal/read", R"({"a":"acc1"})");
  EXPECT_EQ(office("GET", "/api/portal")["unread"].numberText(), "0");

  EXPECT_EQ(appUnread(), 0);
  json::Value sent = office("POST", "/api/portal/msg", R"({"a":"acc1","text":"We'll come Tuesday","by":"Mallory"})");
  EXPECT_EQ(sent["msg"].memberText("by"), "Admin") << "the signed-in operator's name, not the body's";
  EXPECT_EQ(appUnread(), 1) << "the reply raises the app's count";
  // The stamps compare as text: the customer's last reading must sort before the reply's own time,
  // and opening the messages with read=1 then moves it to exactly that time.
  EXPECT_LT(office("GET", "/api/portal/msgs?a=acc1").memberText("customerRead"), sent["msg"].memberText("at"));
  ASSERT_EQ(app("GET", "/api/msgs?read=1").status, 200);
  EXPECT_EQ(appUnread(), 0);
  EXPECT_EQ(office("GET", "/api/portal/msgs?a=acc1").memberText("customerRead"), sent["msg"].memberText("at"))
      << "the reply reads as seen";
}

TEST_F(PortalOffice, SettingUpThroughTheProgramGivesALinkThePortalTakes) {
  // With the fixture's account gone, the one made below is the first in the list, which
  // accounts.at(0) relies on.
  fs::remove(data() / "zuriredu/portal/accounts.json");
  fs::create_directories(data() / "systems");
  // The first two names differ only in case, so asking for sysB gives one account holding both
  // systems; the blank name of sysC counts as no customer.
  std::ofstream(data() / "systems/sysA.json") << R"({"id":"sysA","customer":"ACME"})";
  std::ofstream(data() / "systems/sysB.json") << R"({"id":"sysB","customer":"acme"})";
  std::ofstream(data() / "systems/sysC.json") << R"({"id":"sysC","customer":""})";
  Answer blank = program_->send("POST", "/api/portal/account", R"({"systemId":"sysC"})");
  EXPECT_EQ(blank.status, 400);
  EXPECT_NE(blank.body.find("That customer isn't on file."), std::string::npos);
  json::Value made = office("POST", "/api/portal/account", R"({"systemId":"sysB"})");
  std::string id = made.memberText("id");
  std::string url = "http://127.0.0.1:" + std::to_string(portal_->port()) + "/";
  // The portal's port is known only at run time, so its address is written here. The link is then
  // this url, "c/" and the invite key.
  std::ofstream(data() / "zuriredu/portal/public.json") << R"({"at":"2026-12-28T10:00:00.000Z","url":")" << url << R"("})";
  json::Value o = office("GET", "/api/portal?qr=" + id);
  const json::Value& acc = o["accounts"].at(0);
  EXPECT_EQ(acc["systemIds"].size(), 2u);
  EXPECT_EQ(acc.memberText("by"), "Admin");
  std::string link = acc.memberText("link");
  ASSERT_EQ(link.substr(0, url.size() + 2), url + "c/");
  EXPECT_TRUE(acc.memberText("qr").starts_with("data:image/png;base64,"));
  // The portal takes the invite key and PIN the office made.
  std::string key = link.substr(link.rfind('/') + 1);
  // Without the old cookie the registration stands on the new key and PIN alone.
  cookie_.clear();
  Answer reg = app("POST", "/api/register", R"({"key":")" + key + R"(","pin":")" + acc.memberText("pin") + R"(","name":"Bo"})");
  EXPECT_EQ(reg.status, 200) << reg.body;
}

}  // namespace
}  // namespace tessary::zuriredu::testing
