// The setup page's API with an office data folder: the status feed, the phone addresses, signing
// devices out, start with Windows and the data folder; every route only for this PC.

#include "field/source/admin.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/appstate.h"
#include "field/source/info.h"
#include "field/source/requestguard.h"
#include "field/source/routes.h"
#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/mail/smtp.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/platform/process.h"
#include "shared/store/pg/managed.h"
#include "shared/web/baseports.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using officeca::IfAddr;
using officeca::IPv4;
using testing::topKeys;

// An interface that passes the first filter of lanAddressesFrom: up, not loopback, with an IPv4
// address.
IfAddr ifv4(std::string name, IPv4 a) { return IfAddr{.name = std::move(name), .up = true, .hasMask = true, .v4 = a}; }

// One member of each entry, in list order, so a single comparison checks order, count and values
// together.
std::vector<std::string> column(const json::Value& list, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& e : list.array()) out.push_back(e[key].str());
  return out;
}

TEST(LanAddresses, TailscaleFirstAndTheSecureListWhileBlocked) {
  const int port = web::baseport::kField;
  const std::string p = std::to_string(port);
  // Six interfaces of which two survive: pub0 is public, v6 has no IPv4 address, lo is loopback,
  // and down0 has a private address but isn't up. tailscale0 stands last on purpose, so that its
  // place in the result proves the sorting.
  LanInput in{.ifs = {ifv4("eth0", {192, 168, 1, 20}), ifv4("pub0", {8, 8, 8, 8}), IfAddr{.name = "v6", .up = true},
                      IfAddr{.name = "lo", .up = true, .loopback = true, .v4 = IPv4{127, 0, 0, 1}},
                      IfAddr{.name = "down0", .v4 = IPv4{10, 0, 0, 9}}, ifv4("tailscale0", {100, 101, 1, 2})},
              .host = "Office-PC",
              .port = port};
  json::Value plain = lanAddressesFrom(in);
  // Tailscale has moved ahead of eth0, and the computer name closes the list in lower case.
  EXPECT_EQ(column(plain, "url"), (std::vector<std::string>{"http://100.101.1.2:" + p + "/", "http://192.168.1.20:" + p + "/",
                                                           "http://office-pc.local:" + p + "/"}));
  EXPECT_EQ(column(plain, "kind"),
            (std::vector<std::string>{"Tailscale - works from job sites (tailscale0)", "Office Wi-Fi only (eth0)",
                                      "Computer name - office Wi-Fi (works even if the number address changes)"}));

  // With the secure address set it leads, and the plain Tailscale address stays as the second
  // entry. The empty host removes the computer-name entry.
  in.tailscaleURL = "https://pc.tail1.ts.net:" + std::to_string(port + 1) + "/";
  in.host = "";
  json::Value withTs = lanAddressesFrom(in);
  EXPECT_EQ(column(withTs, "url"), (std::vector<std::string>{in.tailscaleURL, "http://100.101.1.2:" + p + "/",
                                                            "http://192.168.1.20:" + p + "/"}));
  EXPECT_TRUE(column(withTs, "kind")[0].starts_with("Tailscale secure (https) - USE THIS ONE"));

  // The interfaces are still in the input, so their absence from the next result shows that
  // blocking drops the plain addresses.
  in.blocked = true;
  in.officeURLs = {"https://office-pc.local:" + std::to_string(port + 1) + "/",
                   "https://192.168.1.20:" + std::to_string(port + 1) + "/"};
  json::Value secure = lanAddressesFrom(in);
  EXPECT_EQ(column(secure, "url"),
            (std::vector<std::string>{in.tailscaleURL, in.officeURLs[0], in.officeURLs[1]}));
  EXPECT_EQ(column(secure, "kind")[1],
            "Secure on the office Wi-Fi - phones without Tailscale (install the office certificate once, see above)");

  // Each code reads back as its address.
  tessary::testing::TempDir tmp;
  for (const auto& e : secure.array()) {
    const std::string qr = e["qr"].str();
    ASSERT_TRUE(qr.starts_with("data:image/png;base64,"));
    // 22 is the length of "data:image/png;base64,", checked just above, so what follows is the
    // bare base64 text. This step and the next need the base64 and zbarimg programs on the
    // machine.
    auto png = platform::run({"base64", "-d"}, {.input = qr.substr(22)});
    ASSERT_TRUE(png && png->success());
    tessary::testing::writeFile(tmp / "q.png", png->out);
    auto scan = platform::run({"zbarimg", "--raw", "-q", (tmp / "q.png").string()});
    ASSERT_TRUE(scan);
    // With --raw the scanner prints the content alone and ends it with a newline.
    EXPECT_EQ(scan->out, e["url"].str() + "\n");
  }
}

// Sends requests through the same front and routes the program builds, against a data folder of
// the test's own. The routes are built once for the suite; the settings in cfg() are shared by the
// tests in the process, so SetUp clears what these tests count.
class AdminTest : public testing::DataFolderTest {
 protected:
  static void SetUpTestSuite() { routes_ = new std::shared_ptr<web::Router>(buildRoutes()); }
  void SetUp() override {
    DataFolderTest::SetUp();
    // The user's configuration folder and the program's path both lead into the test's temp
    // folder, so switching start with Windows on and off doesn't touch the account that runs the
    // tests.
    env_.set("XDG_CONFIG_HOME", (tmp_ / "xdg").string());
    env_.set("TESSARY_EXE_PATH", (tmp_ / "bin/TessaryRovarin").string());
    // Technicians and sessions left by an earlier test would add rows and devices to the status.
    std::lock_guard held(cfgMu());
    cfg().techs.clear();
    cfg().sessions.clear();
  }
  // A request from this PC (or as shaped) through the whole front.
  web::Recorder admin(const std::string& method, const std::string& target, const std::string& body = "",
                      const std::function<void(web::Request&)>& shape = {}) {
    return tessary::testing::callInProcess(front((*routes_)->handler()), method, target, body, [&](web::Request& r) {
      // What the front must see to take a request as coming from this PC. shape runs after these
      // lines, so a test can overwrite or add to them.
      r.peer = web::IPAddr::parse("127.0.0.1");
      r.host = "127.0.0.1:" + std::to_string(port());
      r.headers.set("X-WDL", "1");
      if (shape) shape(r);
    });
  }
  json::Value status() { return json::parse(admin("GET", "/admin/api/status").body()).value(); }
  // Puts a signed-in device straight into the settings, with one time used for both created and
  // lastSeen. It takes cfgMu() itself, so call it outside a block that already holds the lock.
  static void session(const std::string& key, const std::string& tech, const std::string& name,
                      const std::string& seen) {
    std::lock_guard held(cfgMu());
    cfg().sessions[key] = Device{.tech = tech, .name = name, .created = seen, .lastSeen = seen};
  }

  static std::shared_ptr<web::Router>* routes_;
  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
};
std::shared_ptr<web::Router>* AdminTest::routes_ = nullptr;

TEST_F(AdminTest, StatusRowsAndCounts) {
  // " Cy " is stored with spaces, while the row checked below reads "Cy".
  put("zuriredu/settings.json", R"({"techs":["Ann"," Cy "]})");
  put("zuriredu/maps.json", R"({"googleKey":"server-key"})");
  // A recognizable key, searched for later in the whole status text.
  put("zuriredu/mapsprov.json", R"({"provider":"google","browserKey":"BROWSER-KEY"})");
  put("systems/s1.json", "{}");
  put("systems/s2.json", "{}");
  // Ann's count comes to 2: o1 matches after trimming and lower-casing and is on hold, and o2
  // counts because "Done" isn't the exact text "done". o3 and o4 are closed, and o5 names her just
  // in moreTechs, which the count doesn't read.
  put("zuriredu/orders/o1.json", R"({"id":"o1","tech":"  ANN ","status":"hold"})");
  put("zuriredu/orders/o2.json", R"({"id":"o2","tech":"Ann","status":"Done"})");
  put("zuriredu/orders/o3.json", R"({"id":"o3","tech":"Ann","status":"done"})");
  put("zuriredu/orders/o4.json", R"({"id":"o4","tech":"Ann","status":"cancel"})");
  put("zuriredu/orders/o5.json", R"({"id":"o5","tech":"","moreTechs":["Ann"],"status":"open"})");
  {
    std::lock_guard held(cfgMu());
    // "ann" must join the office's "Ann" row and bring its PIN along, while "Dee" is known to the
    // settings alone and gets a row of her own.
    cfg().techs["ann"] = TechAuth{.hash = "h", .set = "2026-01-02T00:00:00Z"};
    cfg().techs["Dee"] = TechAuth{.off = true};
  }
  // The two sessions spell the technician differently, yet both belong to the same row and make
  // devices 2.
  session(std::string(64, 'a'), "ann", "iPhone", "2026-01-05T10:00:00-06:00");
  session(std::string(64, 'b'), "Ann", "<b>Pad</b>", "2026-01-06T10:00:00-06:00");

  web::Recorder got = admin("GET", "/admin/api/status");
  ASSERT_EQ(got.status(), 200);
  // A vector comparison, so a member that is added, dropped or moved fails here.
  EXPECT_EQ(topKeys(got.body()),
            (std::vector<std::string>{"maps", "version", "port", "techs", "devices", "dataDir", "dataSource",
                                      "override", "desktopDir", "reachable", "systems", "moved", "addresses",
                                      "autostart", "autostartSupported", "exePath", "fromZip", "options", "techFeat",
                                      "opsErr", "features", "surveys", "mail", "quoteLinks", "https", "secure",
                                      "lockSecs", "noBio"}));
  json::Value s = json::parse(got.body()).value();
  EXPECT_EQ(s["systems"].numberText(), "2");
  EXPECT_TRUE(s["reachable"].asBool());
  // The test's data folder is in force through the override in the settings, which is why the two
  // are equal.
  EXPECT_EQ(s["override"].str(), dir());
  EXPECT_EQ(s["maps"]["picture"].str(), "google");
  EXPECT_EQ(got.body().find("BROWSER-KEY"), std::string::npos) << "the picture key stays off this page";
  const json::Value& techs = s["techs"];
  // Ann and Cy from the office list, then Dee from the settings.
  ASSERT_EQ(techs.size(), 3u) << got.body();
  // Searched as one run of text, which also fixes the JSON types: the counts are bare numbers and
  // the flags aren't quoted.
  EXPECT_NE(got.body().find(R"({"name":"Ann","pinSet":true,"off":false,"set":"2026-01-02T00:00:00Z",)"
                            R"("inZuriredu":true,"devices":2,"open":2})"),
            std::string::npos)
      << "the row's members in order";
  EXPECT_EQ(techs.at(0)["name"].str(), "Ann");
  EXPECT_TRUE(techs.at(0)["inZuriredu"].asBool());
  EXPECT_TRUE(techs.at(0)["pinSet"].asBool());
  EXPECT_EQ(techs.at(0)["set"].str(), "2026-01-02T00:00:00Z");
  EXPECT_EQ(techs.at(0)["devices"].numberText(), "2");
  EXPECT_EQ(techs.at(0)["open"].numberText(), "2") << "hold and Done count; done, cancel and moreTechs don't";
  EXPECT_EQ(techs.at(1)["name"].str(), "Cy");
  EXPECT_EQ(techs.at(2)["name"].str(), "Dee");
  EXPECT_FALSE(techs.at(2)["inZuriredu"].asBool());
  EXPECT_TRUE(techs.at(2)["off"].asBool());
  EXPECT_EQ(column(s["devices"], "name"), (std::vector<std::string>{"<b>Pad</b>", "iPhone"})) << "newest first";
  // 16 of the key's 64 characters.
  EXPECT_EQ(s["devices"].at(0)["id"].str(), std::string(16, 'b'));
  // The number of entries in featList(), so a new feature changes it.
  EXPECT_EQ(s["features"].size(), 10u);
  EXPECT_FALSE(s["mail"]["passSet"].asBool());

  // A folder that can't be reached fails nothing.
  {
    std::lock_guard held(cfgMu());
    // A folder that doesn't exist takes the place of the real one; the technicians and sessions
    // set above stay.
    cfg().dataDir = dir() + "/gone";
  }
  json::Value gone = status();
  EXPECT_FALSE(gone["reachable"].asBool());
  EXPECT_EQ(gone["systems"].numberText(), "0");
  EXPECT_EQ(gone["surveys"].size(), 0u);
  // "ann" and "Dee" come from the settings. Cy was known through the office list alone, so that
  // row is gone.
  EXPECT_EQ(gone["techs"].size(), 2u) << "no office technicians";
  EXPECT_EQ(gone["techs"].at(0)["open"].numberText(), "0");
}

TEST_F(AdminTest, SignOutByIdOrAll) {
  // The first two keys share their first 16 characters and differ from the 17th on, so the page
  // shows the same id for both.
  session(std::string(16, 'a') + std::string(48, '1'), "Ann", "iPhone", "t");
  session(std::string(16, 'a') + std::string(48, '2'), "Ann", "iPad", "t");
  session(std::string(64, 'b'), "Bob", "iPhone", "t");
  // Fifteen times "a" and then "1": as long as a real id, but the keys have another "a" in that
  // place, so nothing matches and the answer is still 200.
  EXPECT_EQ(admin("POST", "/admin/api/signout", R"({"id":")" + std::string(15, 'a') + "1\"}").status(), 200);
  EXPECT_EQ(status()["devices"].size(), 3u) << "a 16-character id that no key begins with";
  web::Recorder one = admin("POST", "/admin/api/signout", R"({"id":")" + std::string(16, 'a') + "\"}");
  EXPECT_EQ(one.body(), "{\"ok\":true}\n");
  // The shared id ended both of Ann's sessions and left Bob's.
  EXPECT_EQ(column(status()["devices"], "tech"), std::vector<std::string>{"Bob"});
  // A body that doesn't decode reads as an object without an id, which is the same as an empty id.
  EXPECT_EQ(admin("POST", "/admin/api/signout", "not json").status(), 200);
  EXPECT_EQ(status()["devices"].size(), 0u) << "an empty id signs every device out";
  EXPECT_EQ(admin("GET", "/admin/api/signout").status(), 405);

  // A settings file that can't be written: the devices are out all the same, and the page is told.
  session(std::string(64, 'c'), "Cy", "iPhone", "t");
  fs::remove(configFile());
  // A folder with something in it stands where the settings file belongs, so the save can't put a
  // file there.
  fs::create_directories(fs::path(configFile()) / "in-the-way");
  web::Recorder failed = admin("POST", "/admin/api/signout", R"({"id":""})");
  // Cleared away before the checks, so a failing check doesn't leave the folder behind for the
  // tests that follow.
  fs::remove_all(configFile());
  EXPECT_EQ(failed.status(), 500);
  EXPECT_TRUE(failed.body().starts_with("{\"error\":")) << failed.body();
  // The session was erased from memory before the save was tried, and it doesn't come back when
  // the save fails.
  EXPECT_EQ(status()["devices"].size(), 0u);
}

TEST_F(AdminTest, StartWithWindows) {
  web::Recorder on = admin("POST", "/admin/api/autostart", R"({"on":true})");
  ASSERT_EQ(on.status(), 200) << on.body();
  EXPECT_EQ(on.body(), "{\"on\":true}\n");
  // The status asks the system by itself, so this shows more than the route repeating its input.
  EXPECT_TRUE(status()["autostart"].asBool());
  EXPECT_EQ(admin("POST", "/admin/api/autostart", R"({"on":false})").body(), "{\"on\":false}\n");
  // A path that leads through a .zip is how a program started from inside an archive looks. The
  // path is read anew on each request, so changing it in mid-test is enough.
  env_.set("TESSARY_EXE_PATH", (tmp_ / "Downloads/field.zip/TessaryRovarin").string());
  web::Recorder zip = admin("POST", "/admin/api/autostart", R"({"on":true})");
  // The refusal must mention the zip, so the page can tell the user what stands in the way.
  EXPECT_EQ(zip.status(), 500);
  EXPECT_NE(zip.body().find("zip"), std::string::npos) << zip.body();
  EXPECT_TRUE(status()["fromZip"].asBool());
}

TEST_F(AdminTest, DataFolderChoice) {
  // "shop" has the systems folder a data folder needs; "empty" can be opened but lacks it, which
  // sets the second and third refusals apart.
  fs::create_directories(tmp_ / "shop/systems");
  fs::create_directories(tmp_ / "empty");
  const std::string shop = (tmp_ / "shop").string();
  struct Case {
    std::string path;
    int status;
    std::string body;
    std::string stored;
  };
  // Run in order against the same settings. The refused paths must leave the first folder in
  // force, then the good one replaces it, and the empty path at the end clears it. The good path
  // is given with spaces, "/./" and "sub/.."; sub doesn't exist and needn't, since the path is
  // tidied as text before the disk is asked.
  const Case cases[] = {
      {"Keying", 400, R"({"error":"Enter a full folder path, e.g. \\\\BITWELL\\Tessary or S:\\Keying"})", dir()},
      {(tmp_ / "nowhere").string(), 400,
       R"({"error":"This PC can't open that folder. Check the path and that the shared folder is available."})", dir()},
      {(tmp_ / "empty").string(), 400,
       R"({"error":"That folder doesn't hold Tessary Bitwell data (no systems folder in it)."})", dir()},
      {" " + shop + "/./sub/../ ", 200, R"({"ok":true})", shop},
      {"", 200, R"({"ok":true})", ""},
  };
  for (const auto& c : cases) {
    json::Value body = json::Value::newObject();
    body.set("path", c.path);
    web::Recorder got = admin("POST", "/admin/api/datadir", json::encode(body));
    EXPECT_EQ(got.status(), c.status) << c.path;
    EXPECT_EQ(got.body(), c.body + "\n") << c.path;
    // Let go at the end of each pass, before the next request takes the same lock in the handler.
    std::lock_guard held(cfgMu());
    EXPECT_EQ(cfg().dataDir, c.stored) << c.path;
  }
  // While the shop's database holds the data there is no folder to change, not even back.
  const fs::path settings = fs::path(std::getenv("TESSARY_CONFIG_DIR")) / "database.json";
  // The settings file that moves the data into a database. The reset after it makes the process
  // look at the file again, as does the one after its removal.
  tessary::testing::writeFile(settings, R"({"server": "db"})");
  store::pg::resetManagedForTest();
  // A folder that was accepted a moment ago and the empty path are both refused now, because the
  // database is checked before the path.
  for (const std::string& path : {shop, std::string()}) {
    web::Recorder got = admin("POST", "/admin/api/datadir", R"({"path":")" + path + "\"}");
    EXPECT_EQ(got.status(), 400) << path;
    EXPECT_NE(got.body().find(" There's no data folder to change."), std::string::npos) << got.body();
  }
  // Put back to files, or the tests that follow would run as if a database held the data.
  fs::remove(settings);
  store::pg::resetManagedForTest();
}

TEST_F(AdminTest, OnlyThisPC) {
  for (const char* path : {"/admin/api/status", "/admin/api/signout", "/admin/api/autostart", "/admin/api/datadir"}) {
    web::Recorder relayed = admin("POST", path, "{}", [](web::Request& r) { r.headers.set("X-Forwarded-For", "1.2.3.4"); });
    EXPECT_EQ(relayed.status(), 403) << path;
    EXPECT_EQ(relayed.body(), std::string(kLocalOnlyRefusal) + "\n");
    // The peer is this PC again, but the Host names another site. The status route is asked with
    // POST too and still answers 403, so the refusal comes before the route looks at the method.
    web::Recorder foreign = admin("POST", path, "{}", [](web::Request& r) { r.host = "evil.example"; });
    EXPECT_EQ(foreign.status(), 403) << path;
  }
}

}  // namespace
}  // namespace tessary::field

namespace tessary::field {
namespace {

// The e-mail card's route against a real SMTP server on loopback (TLS from a test CA).
class AdminMailTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    ca_ = mail::testing::makeTestCA(tmp_.path());
    // Whatever mail server the settings name, the connection goes to the test's own server on
    // loopback. The port is read when the connection is made, so a test can start its server after
    // SetUp and then set peerPort_. The CA file lets the server's test certificate pass the TLS
    // check.
    mail::setTransport(mail::Transport{.dial =
                                           [this](const std::string&, std::chrono::milliseconds limit) {
                                             return mail::dialTcp("127.0.0.1:" + std::to_string(peerPort_), limit);
                                           },
                                       .caFile = ca_.caFile.string()});
    std::lock_guard held(cfgMu());
    // Mail settings saved by an earlier test would otherwise count as already stored here.
    cfg().mail.reset();
  }
  void TearDown() override {
    // The dial function holds a pointer to this fixture, so it is taken out before the fixture
    // ends.
    mail::setTransport(std::nullopt);
    AdminTest::TearDown();
  }
  json::Value mailStatusNow() { return json::parse(admin("GET", "/admin/api/mail").body()).value(); }

  mail::testing::TestCA ca_;
  // Stays 0 until a test has a server running.
  int peerPort_ = 0;
};

TEST_F(AdminMailTest, SaveRulesAndNoSecretInAnyStatus) {
  {
    std::lock_guard held(cfgMu());
    // What is stored before the first save, so the checks can tell kept values from posted ones.
    cfg().mail = mail::Settings{.host = "old", .pass = "stored-pass", .msClient = "client-1",
                                .msRefresh = "REFRESH-secret", .msAccount = "ms@shop.test"};
  }
  // Covers several rules at once: host, user and fromName are trimmed, "password" is stored as an
  // empty auth, an empty pass or msClient keeps the stored value, and the posted msRefresh and
  // msAccount are ignored.
  web::Recorder saved = admin("POST", "/admin/api/mail",
                              R"({"host":" smtp.mail.me.com ","port":587,"user":" office@shop.test ","pass":"",)"
                              R"("auth":"password","msRefresh":"taken?","msAccount":"evil","msClient":"",)"
                              R"("fromName":" Lock & Key "})");
  ASSERT_EQ(saved.status(), 200) << saved.body();
  {
    std::lock_guard held(cfgMu());
    const mail::Settings& m = *cfg().mail;
    EXPECT_EQ(m.host, "smtp.mail.me.com");
    EXPECT_EQ(m.user, "office@shop.test");
    EXPECT_EQ(m.pass, "stored-pass") << "an empty password keeps the stored one";
    EXPECT_EQ(m.auth, "");
    EXPECT_EQ(m.msRefresh, "REFRESH-secret");
    EXPECT_EQ(m.msAccount, "ms@shop.test");
    EXPECT_EQ(m.msClient, "client-1");
    EXPECT_EQ(m.fromName, "Lock & Key");
  }
  // Whitespace goes from the whole password, not just its ends: " ab cd\tef " with its spaces and
  // tab is stored as "abcdef". The msClient isn't empty this time, so it replaces the stored one.
  ASSERT_EQ(admin("POST", "/admin/api/mail", R"({"host":"h","user":"u","pass":" ab cd\tef ","auth":"ms","msClient":" c2 "})")
                .status(),
            200);
  {
    std::lock_guard held(cfgMu());
    EXPECT_EQ(cfg().mail->pass, "abcdef");
    EXPECT_EQ(cfg().mail->auth, "ms");
    EXPECT_EQ(cfg().mail->msClient, "c2");
  }
  // A line break in a header field is refused and nothing changes.
  web::Recorder crlf = admin("POST", "/admin/api/mail", R"({"host":"h","user":"u","bcc":"a@b.c\r\nX: y"})");
  EXPECT_EQ(crlf.status(), 400);
  {
    std::lock_guard held(cfgMu());
    // The refused save stored no part of the bcc line.
    EXPECT_EQ(cfg().mail->bcc, "");
  }
  // Both answers that carry the mail status are searched for the two secrets stored at this point.
  for (const std::string& body : {admin("GET", "/admin/api/mail").body(), admin("GET", "/admin/api/status").body()}) {
    EXPECT_EQ(body.find("abcdef"), std::string::npos);
    EXPECT_EQ(body.find("REFRESH-secret"), std::string::npos);
  }
  json::Value st = mailStatusNow();
  // Counts the members, so a newly added one has to be looked at here.
  EXPECT_EQ(st.size(), 15u);
  // Whether the secrets exist is told by flags in place of their values.
  EXPECT_TRUE(st["passSet"].asBool());
  EXPECT_TRUE(st["msSignedIn"].asBool());
  // Turned off: the empty status, and a test then can't go.
  EXPECT_EQ(admin("POST", "/admin/api/mail", R"({"clear":true})").status(), 200);
  EXPECT_FALSE(mailStatusNow()["passSet"].asBool());
  EXPECT_EQ(mailStatusNow()["host"].str(), "");
  web::Recorder clearTest = admin("POST", "/admin/api/mail", R"({"clear":true,"test":"a@shop.test"})");
  // Clearing comes first, so the test mail that was asked for in the same request has no account
  // left to go out from.
  EXPECT_EQ(clearTest.status(), 502);
  EXPECT_EQ(admin("PUT", "/admin/api/mail").status(), 405);
}

TEST_F(AdminMailTest, TestMailReachesTheServerAndPhonesLearnMailIsReady) {
  // The server offers STARTTLS with a certificate from the test CA and knows one account, the one
  // the settings below use.
  mail::testing::Peer peer(PEERS_SCRIPT, tmp_ / "peer",
                           {"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(), "--tls",
                            "starttls", "--mechs", "PLAIN,LOGIN", "--user", "office@shop.test", "--password",
                            "app-pass-1"});
  ASSERT_GT(peer.port(), 0);
  // From here on the fixture's dial function reaches this server.
  peerPort_ = peer.port();
  // Asks the handler phones use, so it shows that a save on the setup page reaches them without a
  // restart.
  auto info = [&] { return json::parse(serve(handleInfo, "GET", "/api/info").body()).value(); };
  EXPECT_FALSE(info()["mail"].asBool());
  // Left without its closing brace; the two requests below add their own test member and close it.
  const std::string settings =
      R"({"host":"localhost","port":587,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test")";
  // "x" fails as an address after the settings are stored, so the answer is a 400 that begins with
  // "Saved."
  web::Recorder bad = admin("POST", "/admin/api/mail", settings + R"(,"test":"x"})");
  EXPECT_EQ(bad.status(), 400);
  EXPECT_EQ(bad.body(), "{\"error\":\"Saved. The test address isn't an email address.\"}\n");
  EXPECT_TRUE(info()["mail"].asBool()) << "saved all the same";

  web::Recorder sent = admin("POST", "/admin/api/mail", settings + R"(,"test":" ann@shop.test "})");
  ASSERT_EQ(sent.status(), 200) << sent.body();
  // The address comes back without the spaces it was posted with.
  EXPECT_EQ(sent.body(), "{\"ok\":true,\"tested\":\"ann@shop.test\"}\n");
  // What the server really received, not what the route reports.
  json::Value msg = peer.message(1);
  EXPECT_EQ(msg["rcpt_tos"].at(0).str(), "ann@shop.test") << json::encode(msg);
  std::string subject;
  for (const auto& h : msg["headers"].array())
    if (h.at(0).str() == "Subject") subject = h.at(1).str();
  EXPECT_EQ(subject, "Test email from Tessary Rovarin");
  // The text part arrives base64-encoded and is compared decoded, with its CRLF line ends.
  auto text = codec::base64DecodeAny(msg["tree"]["parts"].at(0)["data"].str());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "This is a test. Invoices emailed from technicians' phones will come from this account.\r\n\r\n"
            "Your Company Name\r\n");
}

}  // namespace
}  // namespace tessary::field
