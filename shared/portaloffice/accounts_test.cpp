// Setting customers up for the app, their accounts' PIN, link and on/off, the threads of the
// overview, sending, and the key shop's smaller set.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "shared/core/clock.h"
#include "shared/portaloffice/office_fixture.h"

namespace tessary::portaloffice {
namespace {

TEST_F(OfficeRoutes, SetUpJoinsEveryRecordOfTheCustomerAndReusesTheAccount) {
  // The first two names differ only in case and outer blanks and must count as one customer. Other
  // Co must stay out of the account, and the blank name must match nobody.
  system("sysB", "ACME Locks");
  system("sysA", " acme locks ");
  system("sysC", "Other Co");
  system("sysE", "  ");
  struct Case {
    std::string body, error;
  };
  // A record with a blank name is refused with the same sentence as an id that has no record,
  // while "x" is turned down earlier with a sentence of its own.
  for (const Case& c : std::vector<Case>{
           {R"({"systemId":"sysE"})", "That customer isn't on file."},
           {R"({"systemId":"nope1"})", "That customer isn't on file."},
           {R"({"systemId":"x"})", "Open the customer first."},
       }) {
    auto a = call("POST", "/api/portal/account", c.body);
    EXPECT_EQ(a.status(), 400) << c.body;
    EXPECT_EQ(parsed(a)["error"].str(), c.error) << c.body;
  }
  EXPECT_EQ(read("accounts.json"), "") << "a refused set-up writes nothing";

  std::string id = setUp("sysB");
  ASSERT_EQ(id.size(), 17u) << id;
  // Switched off here so that the second set-up has something to turn back on.
  ASSERT_EQ(call("POST", "/api/portal/account", R"({"id":")" + id + R"(","off":true})").status(), 200);
  EXPECT_EQ(setUp("sysA"), id) << "the other spelling of the customer finds the same account";
  auto accounts = portalfolder::loadAccounts(dir_);
  ASSERT_EQ(accounts.size(), 1u);
  // sysA comes first although sysB was set up first, and sysC isn't joined.
  EXPECT_EQ(accounts[0].systemIds, (std::vector<std::string>{"sysA", "sysB"}));
  EXPECT_FALSE(accounts[0].off) << "setting up again turns the account on";
  // The account now has sysA's spelling of the name with the outer blanks cut off.
  EXPECT_EQ(accounts[0].name, "acme locks");
  EXPECT_EQ(accounts[0].pin.size(), 6u);
  EXPECT_EQ(accounts[0].key.size(), 32u);
  auto file = json::parse(read("accounts.json")).value();
  // Account has no field for "by", so the raw file is read instead of the loaded list.
  EXPECT_EQ(file["accounts"].at(0).memberText("by"), "Ann Office");
}

TEST_F(OfficeRoutes, AccountChangesApplyInOrderAndKeepWhatTheyDontKnow) {
  system("sys1", "Bell");
  std::string id = setUp("sys1");
  // A member another program added stays through every change.
  auto file = json::parse(read("accounts.json")).value();
  // This is a copy, so the changed list has to be set back into the file below or "later" would
  // never be written.
  auto list = file["accounts"];
  list.array()[0].set("later", "kept");
  file.set("accounts", list);
  // One unknown member sits beside the list and one inside an account, because an update could
  // lose either on its own.
  file.set("extra", 7);
  write("accounts.json", portalfolder::encodeFile(file));
  auto before = portalfolder::loadAccounts(dir_)[0];

  // All four changes go in one request. With both "off" and "on" true the order decides, and the
  // account has to end up on.
  auto a = call("POST", "/api/portal/account", R"({"id":")" + id + R"(","newPin":true,"newLink":true,"off":true,"on":true})");
  ASSERT_EQ(a.status(), 200) << a.body();
  auto after = portalfolder::loadAccounts(dir_)[0];
  EXPECT_NE(after.key, before.key);
  EXPECT_NE(after.pin, before.pin);
  EXPECT_FALSE(after.off) << "on comes after off";
  file = json::parse(read("accounts.json")).value();
  EXPECT_EQ(file["accounts"].at(0).memberText("later"), "kept");
  EXPECT_EQ(file["extra"].numberText(), "7");

  // The id is well formed but no account has it, so the answer is 404 and not 400.
  a = call("POST", "/api/portal/account", R"({"id":"gone1","off":true})");
  EXPECT_EQ(a.status(), 404);
  EXPECT_EQ(parsed(a)["error"].str(), "That account isn't on file any more.");
  EXPECT_EQ(call("GET", "/api/portal/account", "").status(), 400);
}

TEST_F(OfficeRoutes, AnUndecodableAccountsFileIsLeftAsItIs) {
  system("sys1", "Bell");
  const std::string bad = "{\"accounts\": [ {\"id\":";
  write("accounts.json", bad);
  // Setting up and changing both rewrite the file, so both must stop at content that doesn't
  // decode. The second id isn't in any readable list, yet the answer is 500 and not 404, since a
  // broken file can't show that an account is gone.
  for (const std::string body : {R"({"systemId":"sys1"})", R"({"id":"a2612280000aa","off":true})"}) {
    auto a = call("POST", "/api/portal/account", body);
    EXPECT_EQ(a.status(), 500) << body;
    EXPECT_EQ(parsed(a)["error"].str(), "The portal accounts couldn't be read - nothing was changed.");
    EXPECT_EQ(read("accounts.json"), bad) << "byte for byte";
  }
  // Reading is more lenient than writing: the overview still answers, with no accounts.
  auto o = call("GET", "/api/portal");
  ASSERT_EQ(o.status(), 200);
  EXPECT_EQ(parsed(o)["accounts"].size(), 0u) << "lists read as empty";
}

TEST_F(OfficeRoutes, OverviewThreadsCountRepliesButNotAutomaticUpdates) {
  system("sys1", "Bell");
  std::string id = setUp("sys1");
  // Both slashes at the end have to go before "/c/" and the key are added, as the link check below
  // shows.
  write("public.json", R"({"at":"2026-12-28T10:00:00.000Z","url":"https://portal.test//"})");
  // One character over the 120 that the overview shows, so the cut and the ellipsis both appear.
  std::string longText(121, 'x');
  // Pastes the values into the JSON text without escaping, so they must hold no quotes,
  // backslashes or line breaks.
  auto msg = [&](const std::string& mid, const std::string& at, const std::string& from, const std::string& by,
                 const std::string& text) {
    write("msgs/" + id + "/" + mid + ".json", R"({"id":")" + mid + R"(","at":")" + at + R"(","from":")" + from +
                                                  R"(","by":")" + by + R"(","text":")" + text + R"("})");
  };
  msg("c1", "2026-12-28T09:00:00.000Z", "customer", " Cal ", "hello");
  msg("c2", "2026-12-28T09:05:00.000Z", "customer", "", "again");
  msg("mu1", "2026-12-28T09:10:00.000Z", "office", "The office (automatic update)", longText);
  // The marker equals the stamp of c1, which therefore counts as read. c2 is five minutes later
  // and is the one unread message; mu1 is later still but comes from the office.
  write("msgs/" + id + "/office.read", "2026-12-28T09:00:00.000Z\n");

  auto o = parsed(call("GET", "/api/portal?qr=" + id));
  const json::Value& acc = o["accounts"].at(0);
  EXPECT_EQ(acc.memberText("link"), "https://portal.test/c/" + portalfolder::loadAccounts(dir_)[0].key);
  EXPECT_TRUE(acc.memberText("qr").starts_with("data:image/png;base64,"));
  EXPECT_EQ(acc["devices"].size(), 0u);
  const json::Value& t = o["threads"].at(0);
  EXPECT_EQ(t["unread"].numberText(), "1") << "only what came after office.read";
  EXPECT_EQ(t["officeCount"].numberText(), "0") << "an automatic update is no reply";
  EXPECT_EQ(t.memberText("lastOfficeAt"), "");
  EXPECT_EQ(t.memberText("lastCustAt"), "2026-12-28T09:05:00.000Z");
  // The automatic update still supplies the last text, even though it counts neither as a reply
  // nor for lastOfficeAt.
  EXPECT_EQ(t.memberText("lastText"), std::string(120, 'x') + "…");
  // c2 is the customer's latest message but has no name, so the name comes from c1, trimmed. The
  // automatic update's sender isn't used.
  EXPECT_EQ(t.memberText("lastName"), "Cal");
  EXPECT_EQ(o["unread"].numberText(), "1");
  EXPECT_EQ(parsed(call("GET", "/api/portal"))["accounts"].at(0).memberText("qr"), "") << "qr only when asked";

  // A reply: the session's name, never the body's; the thread is read up to it.
  auto s = call("POST", "/api/portal/msg", R"({"a":")" + id + R"(","text":"  Hi Cal  ","by":"Mallory"})");
  ASSERT_EQ(s.status(), 200) << s.body();
  EXPECT_EQ(parsed(s)["msg"].memberText("by"), "Ann Office");
  EXPECT_EQ(parsed(s)["msg"].memberText("text"), "Hi Cal");
  o = parsed(call("GET", "/api/portal"));
  // Only the new reply counts; mu1 is still in the thread and stays out of the number.
  EXPECT_EQ(o["threads"].at(0)["officeCount"].numberText(), "1");
  EXPECT_EQ(o["unread"].numberText(), "0");

  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // Blank text is refused even for a good account, an unknown account gives 404, and an id shaped
  // like a path gives 400. An empty error here means the sentence isn't checked.
  for (const Case& c : std::vector<Case>{{R"({"a":")" + id + R"(","text":"   "})", 400, "Type a message."},
                                         {R"({"a":"nobody1","text":"x"})", 404, "That customer's account isn't on file any more."},
                                         {R"({"a":"../x","text":"x"})", 400, ""}}) {
    auto a = call("POST", "/api/portal/msg", c.body);
    EXPECT_EQ(a.status(), c.status) << c.body;
    if (!c.error.empty()) {
      EXPECT_EQ(parsed(a)["error"].str(), c.error);
    }
  }
  EXPECT_EQ(call("GET", "/api/portal", "", false).status(), 400) << "the page's header is needed";
}

TEST_F(OfficeRoutes, PhonesTurnOffAndBackOn) {
  write("devices/dev01.json", R"({"id":"dev01","account":"acct1","hash":"secret","name":"<img src=x onerror=alert(1)>"})");
  write("accounts.json", R"({"accounts":[{"id":"acct1","name":"Bell","systemIds":["s1"],"key":"k","pin":"1"}]})");
  ASSERT_EQ(call("POST", "/api/portal/device", R"({"id":"dev01","off":true,"by":"Mallory"})").status(), 200);
  // The marker names the session's user, not the "by" sent in the body.
  EXPECT_NE(read("devices/dev01.off").find("turned off by Ann Office"), std::string::npos);
  auto o = call("GET", "/api/portal");
  json::Value dev = parsed(o)["accounts"].at(0)["devices"].at(0);
  EXPECT_TRUE(dev.memberBool("off"));
  EXPECT_EQ(dev.find("hash"), nullptr);
  // Looks at the raw body because parsing would turn any escaped form back into the markup.
  EXPECT_EQ(o.body().find("<img"), std::string::npos) << "a device name goes out as text";
  // A request without "off" turns the phone back on.
  ASSERT_EQ(call("POST", "/api/portal/device", R"({"id":"dev01"})").status(), 200);
  EXPECT_FALSE(portalfolder::deviceOff(dir_, "dev01"));
  EXPECT_EQ(call("POST", "/api/portal/device", R"({"id":"dev01"})").status(), 200) << "a marker already gone is no error";
  EXPECT_EQ(call("POST", "/api/portal/device", R"({"id":"../x","off":true})").status(), 400);
}

// A marker that can't be written or set aside is an error, never a phone left as it was behind a
// 200.
TEST_F(OfficeRoutes, APhoneMarkerThatCantBeChangedIsAnError) {
  // The clock stands in for the real one so that the twelve digits the test puts in the ".was"
  // name match those the route makes. With real time the second could change in between and the
  // blocking folder would miss its target.
  FakeClock clock;
  ScopedClock useClock(clock);
  write("accounts.json", R"({"accounts":[{"id":"acct1","name":"Bell","systemIds":["s1"],"key":"k","pin":"1"}]})");
  write("devices/dev01.json", R"({"id":"dev01","account":"acct1","name":"Ann"})");
  write("devices/dev02.json", R"({"id":"dev02","account":"acct1","name":"Bo"})");
  // dev01: a folder where the marker goes; dev02: off, and a folder with something in it where the
  // marker would be set aside.
  std::string off1 = portalfolder::offPath(dir_, "dev01"), off2 = portalfolder::offPath(dir_, "dev02");
  // A folder at the marker's own path can't be opened as a file, so writing the marker fails.
  std::filesystem::create_directories(off1 + "/x");
  write("devices/dev02.off", "turned off");
  // Renaming a file onto a folder fails, so the marker of dev02 can't be set aside and has to stay
  // where it is.
  std::filesystem::create_directories(off2 + "." + portalfolder::localID12(now()) + ".was/x");
  for (const auto& [body, what] : std::vector<std::pair<std::string, std::string>>{
           {R"({"id":"dev01","off":true})", "off"}, {R"({"id":"dev02"})", "on"}}) {
    auto a = call("POST", "/api/portal/device", body);
    EXPECT_EQ(a.status(), 500) << what;
    EXPECT_FALSE(parsed(a)["error"].str().empty()) << what;
  }
  EXPECT_TRUE(portalfolder::deviceOff(dir_, "dev02")) << "still off";
}

TEST_F(OfficeRoutes, TheKeyShopSetsNobodyUpAndNeverSeesKeyOrPin) {
  write("accounts.json", R"({"accounts":[{"id":"acct1","name":"Bell","systemIds":["s1"],"key":"KEYKEYKEY","pin":"424242"}]})");
  // With an address on file and the qr asked for by id, a link and a picture could be made, so
  // their absence below isn't for want of data.
  write("public.json", R"({"url":"https://portal.test"})");
  mount(web::Program::KeyShop);
  auto o = call("GET", "/api/portal?qr=acct1");
  ASSERT_EQ(o.status(), 200);
  const json::Value& acc = parsed(o)["accounts"].at(0);
  // The members must be missing altogether, not just blank.
  for (const char* k : {"pin", "link", "qr", "key"}) EXPECT_EQ(acc.find(k), nullptr) << k;
  // The whole body is searched as well, in case either value goes out under another name or
  // elsewhere in the answer.
  EXPECT_EQ(o.body().find("424242"), std::string::npos);
  EXPECT_EQ(o.body().find("KEYKEYKEY"), std::string::npos);
  // These answer 404 although the accounts and files exist, so for this program the paths
  // themselves aren't there. Sending a message, below, still works.
  for (const char* path : {"/api/portal/account", "/api/portal/device", "/api/portal/agreement", "/api/portal/keylog?a=acct1",
                           "/api/portal/inbox/replies", "/api/portal/inbox/settings"})
    EXPECT_EQ(call("POST", path, "{}").status(), 404) << path;
  auto s = call("POST", "/api/portal/msg", R"({"a":"acct1","text":"From the desk"})");
  ASSERT_EQ(s.status(), 200) << s.body();
  EXPECT_EQ(parsed(s)["msg"].memberText("by"), "Ann Office");
}

TEST_F(OfficeRoutes, AgreementAndKeyLog) {
  auto a = parsed(call("GET", "/api/portal/agreement"));
  std::string standard = a.memberText("standard");
  // No agreement file exists yet, so the text in use is the standard one and isn't marked as
  // custom.
  EXPECT_EQ(a.memberText("text"), standard);
  EXPECT_FALSE(a.memberBool("custom"));
  a = parsed(call("POST", "/api/portal/agreement", R"({"text":"  Our own words  "})"));
  EXPECT_EQ(a.memberText("text"), "Our own words");
  EXPECT_TRUE(a.memberBool("custom"));
  auto big = call("POST", "/api/portal/agreement", R"({"text":")" + std::string(8001, 'a') + R"("})");
  EXPECT_EQ(big.status(), 400);
  EXPECT_EQ(parsed(big)["error"].str(), "Keep it under 8,000 characters.");
  a = parsed(call("POST", "/api/portal/agreement", R"({"text":""})"));
  EXPECT_FALSE(a.memberBool("custom")) << "an empty text goes back to the standard";

  // The later event is written first, so the order checked below can't come from the order of
  // writing.
  write("keys/acct1/e2.json", R"({"at":"2026-02-01","kind":"return","terms":"long"})");
  write("keys/acct1/e1.json", R"({"at":"2026-01-01","kind":"issue"})");
  write("keys/acct1/bad.json", "{");
  auto ev = parsed(call("GET", "/api/portal/keylog?a=acct1"))["events"];
  // The file that doesn't decode is passed over without spoiling the other two.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev.at(0).memberText("kind"), "issue");
  // The file of this event does hold "terms"; the listing leaves it out.
  EXPECT_EQ(ev.at(1).find("terms"), nullptr);
}

}  // namespace
}  // namespace tessary::portaloffice
