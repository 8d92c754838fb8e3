// Tessary_Accounting_Sync as a process on an offset port: its first start, the single instance and
// the restart, the guards, the page over the states it shows, the forms with the files they change,
// and the Web Connector file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shared/json/json.h"
#include "shared/platform/process.h"
#include "shared/web/request.h"
#include "shared/web/server.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::AccountingSync;
using tessary::testing::Answer;
using tessary::testing::eventually;
using tessary::testing::Call;
using tessary::testing::readFile;
using tessary::testing::TempDir;
using tessary::testing::withPort;
using tessary::testing::replaceFile;
using tessary::testing::writeFile;

// Runs the real program against a temporary home folder and judges it from outside: by its HTTP
// answers, exit code, standard output and the files it leaves behind. The fixture supplies the
// folders and a port offset, each test starts one or more AccountingSync processes on them, and
// post and message drive the forms and read back the text of their redirects. Requests go out
// after waitReady, which tells that the program is up. The table-driven tests send their rows to
// one running process and its files, so a row can depend on what the rows before it left.
constexpr const char* kName = "Tessary_Accounting_Sync";

// The port under test is the program's base port plus this offset, so a test that needs the number
// itself, like the one with the taken port, adds the two.
int freeOffset() { return tessary::testing::freeOffset(web::baseport::kAccountingSync); }

// A fake default browser: records each address it is asked to open.
fs::path fakeOpener(const fs::path& root) {
  // The script takes the name xdg-open, the usual Linux command for opening an address in the
  // default browser, so it can answer in that command's place.
  fs::create_directories(root / "bin");
  fs::path script = root / "bin" / "xdg-open";
  // The script appends, one line per call, so two openings of the same page leave two equal lines
  // and a test can tell a second opening from the first.
  writeFile(script, "#!/bin/sh\necho \"$1\" >> \"" + (root / "opened").string() + "\"\n");
  // Without the execute right the script couldn't be started as a command.
  fs::permissions(script, fs::perms::owner_all);
  // The caller gets the path of the record, not of the script. The record doesn't exist until the
  // first opening, so its absence means nothing was opened.
  return root / "opened";
}

// The message a form's redirect carries, read back as the page reads it.
std::string message(const Answer& a) {
  std::string loc = a.header("location");
  // Any other answer comes back as a descriptive text instead of stopping the test, so the
  // caller's comparison fails and prints the status and location it got.
  if (!loc.starts_with("/?msg=")) return "<no message: " + std::to_string(a.status) + " " + loc + ">";
  // The first six characters are the prefix just checked: "/?msg=Saved." gives "Saved.".
  return web::unescape(loc.substr(6), true).value_or("<bad escape>");
}

// GoogleTest builds a new fixture object for each test, so no settings, log or port offset carries
// over from one test to the next. The processes are locals of the test bodies and are destroyed
// before the fixture, so the temporary folder object outlives them.
class SyncProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    offset_ = freeOffset();
    // The zuriredu folder is enough for /setup to accept this as the data folder. The quickbooks
    // folder below it isn't made here, because the forms test checks that it is there once the
    // data folder has been accepted.
    fs::create_directories(tmp_ / "data" / "zuriredu");
  }
  fs::path home() const { return tmp_ / "home"; }
  fs::path settingsFile() const { return home() / (std::string(kName) + ".json"); }
  // Reads the file anew on each call, so a check sees what the program has written by then. Text
  // that doesn't parse becomes a default Value instead of ending the test.
  json::Value settings() const { return json::parse(readFile(settingsFile())).value_or(json::Value()); }
  fs::path exchange() const { return tmp_ / "data" / "zuriredu" / "quickbooks"; }
  std::string origin(const AccountingSync& p) const { return "http://127.0.0.1:" + std::to_string(p.port()); }
  // Sends a form the way the program's own page would, with its own address as Origin; the guard
  // table shows a POST with a foreign Origin refused with 403. The body must already be
  // form-encoded, and may be empty for forms without fields, such as /quit.
  Answer post(const AccountingSync& p, const std::string& path, const std::string& body) const {
    return p.call({.method = "POST",
                   .target = path,
                   .headers = {{"Origin", origin(p)}, {"Content-Type", "application/x-www-form-urlencoded"}},
                   .body = body});
  }
  // Replaces the whole file, so keys not in the given text are gone afterwards. The home folder is
  // made first because some tests call this before the program has ever started.
  void writeSettings(const std::string& json) const {
    fs::create_directories(home());
    writeFile(settingsFile(), json);
  }
  TempDir tmp_;
  int offset_ = 0;
};

// A port held by something that isn't the other copy (a program that answers with its own page,
// one that never answers) is said so, in the log and on standard output, and the start fails; no
// page is opened.
TEST_F(SyncProcess, APortTakenByAnotherProgramIsSaidAndFails) {
  fs::path opened = fakeOpener(tmp_.path());
  const int port = web::baseport::kAccountingSync + offset_;
  std::string sentence = "Port " + std::to_string(port) + " is in use by another program, so " + kName +
                         " can't start - close that program, then start " + kName + " again.";
  // The two kinds of occupant need separate runs: one can be recognised as foreign by its answer,
  // the other gives the program nothing to go by but the lack of one.
  for (bool answers : {true, false}) {
    // The server lives inside the loop body, so it is destroyed, after the process declared below
    // it, before the next pass listens on the same port.
    web::Server other([](web::ResponseWriter& w, web::Request&) {
      (void)w.write("<!doctype html><html><head><title>Print server</title></head></html>");
    });
    // The port has to be held before the program starts, or the program would take it itself.
    auto id = other.listen("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(id) << id.error().message();
    // Listening without serving holds the port and answers nothing.
    if (answers) {
      ASSERT_TRUE(other.serve(*id));
    }
    // The window is on, as in the tests that do expect an opening, so that the missing record
    // below means something.
    AccountingSync p(tmp_.path(), offset_, {}, /*window=*/true);
    // Exit code 1 sets this apart from a second copy that finds its own kind running, which leaves
    // with 0. The 15 seconds leave room for the program to stop waiting for the silent occupant.
    EXPECT_EQ(p.waitExit(std::chrono::seconds(15)), 1) << (answers ? "answers" : "silent");
    // On standard output the sentence must end its line; in the log only the sentence is looked
    // for, since log lines end in a carriage return and a line feed.
    EXPECT_NE(p.output().find(sentence + "\n"), std::string::npos) << p.output();
    EXPECT_NE(readFile(home() / (std::string(kName) + ".log")).find(sentence), std::string::npos);
    EXPECT_FALSE(fs::exists(opened)) << readFile(opened);
  }
}

// The first process runs through the whole test, with the second copy and the guard table in
// between, and ends with the POST to /quit. The record of openings grows along the way, so the
// later check expects both lines.
TEST_F(SyncProcess, FirstStartSecondStartGuardsAndQuit) {
  fs::path opened = fakeOpener(tmp_.path());
  AccountingSync first(tmp_.path(), offset_, {}, /*window=*/true);
  ASSERT_TRUE(first.waitReady()) << first.why();
  std::string page = "http://localhost:" + std::to_string(first.port()) + "/";
  // Not set up yet: the page opens by itself.
  EXPECT_TRUE(eventually([&] { return readFile(opened) == page + "\n"; })) << readFile(opened);

  json::Value s = settings();
  ASSERT_TRUE(s.isObject()) << readFile(settingsFile());
  // A first start writes just the three keys checked below. No provider is among them, which is
  // the state the "new install" page row starts from.
  EXPECT_EQ(s.size(), 3u) << readFile(settingsFile());
  EXPECT_EQ(s["dataDir"].str(), "");
  // 38 characters is the length of an id in braces: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(s["ownerID"].str().size(), 38u);
  EXPECT_EQ(s["fileID"].str().size(), 38u);
  struct stat st {};
  ASSERT_EQ(::stat(settingsFile().c_str(), &st), 0);
  // The mask drops the file type bits from the mode. What remains must be read and write for the
  // owner and nothing for others, as this file later holds the password's hash and salt.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(readFile(home() / (std::string(kName) + ".log")).find("Tessary_Accounting_Sync 3.1.3 started\r\n"),
            std::string::npos);

  // A second copy shows the running one's page and leaves.
  AccountingSync second(tmp_.path(), offset_, {}, /*window=*/true);
  EXPECT_EQ(second.waitExit(std::chrono::seconds(10)), 0);
  // The opener runs as a process of its own and may write its line after the second copy has left,
  // hence the polling.
  EXPECT_TRUE(eventually([&] { return readFile(opened) == page + "\n" + page + "\n"; })) << readFile(opened);

  std::string host = "127.0.0.1:" + std::to_string(first.port());
  struct Case {
    Call call;
    int status;
    std::string body;  // "" : not compared
  } cases[] = {
      {{.target = "/", .host = "evil.example:" + std::to_string(first.port())},
       403,
       "forbidden - open this page at http://127.0.0.1:" + std::to_string(first.port()) + "/\n"},
      {{.target = "/", .host = "127.0.0.1:1"}, 403, ""},
      {{.method = "POST", .target = "/provider", .headers = {{"Origin", "http://evil.example"}}, .body = "p=qbo"},
       403,
       ""},
      {{.target = "/", .headers = {{"X-Forwarded-For", "203.0.113.9"}}}, 403, ""},
      {{.target = "/favicon.ico", .headers = {{"Via", "1.1 relay"}}}, 403, ""},
      {{.target = "/quit"}, 405, "method not allowed\n"},
      {{.target = "/provider"}, 405, "method not allowed\n"},
      {{.target = "/x"}, 404, "404 page not found\n"},
      // Without app keys the sign-in goes back to the page with the keys text.
      {{.target = "/oauth/start?p=qbo"}, 303, ""},
      {{.target = "/LOCALHOST-check", .host = "LocalHost.:" + std::to_string(first.port())}, 404, ""},
  };
  for (const auto& c : cases) {
    Answer a = first.call(c.call);
    EXPECT_EQ(a.status, c.status) << c.call.method << " " << c.call.target << " " << c.call.host;
    // Refusals too: no answer of this listener may be shown in another site's frame.
    EXPECT_EQ(a.header("x-frame-options"), "DENY") << c.call.target;
    // Browsers that know frame-ancestors follow it rather than X-Frame-Options, so both headers
    // must be there and agree.
    EXPECT_EQ(a.header("content-security-policy"), "frame-ancestors 'none'") << c.call.target;
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.call.target;
    }
  }
  for (const char* method : {"GET", "HEAD", "POST"}) {
    Answer a = first.call({.method = method, .target = "/favicon.ico", .headers = {{"Origin", origin(first)}}});
    EXPECT_EQ(a.status, 200) << method;
    EXPECT_EQ(a.header("content-type"), "image/x-icon");
    EXPECT_EQ(a.header("cache-control"), "max-age=86400");
    // An answer to HEAD carries no body, so there are no bytes to compare. The expected string is
    // built with an explicit length because it holds zero bytes; without it the text would end at
    // the first one.
    if (std::string(method) != "HEAD") {
      // An icon file of seven images.
      EXPECT_EQ(a.body.substr(0, 6), std::string("\0\0\1\0\7\0", 6)) << method;
    }
  }
  // A wait of zero only asks for the state, and -1 means still running. The table above has sent
  // GET /quit, so this shows that the 405 really left the process alone.
  EXPECT_EQ(first.waitExit(std::chrono::milliseconds(0)), -1) << "GET /quit left it running";
  // Unlike the settings forms, /quit answers with a plain text and 200 instead of a redirect, as
  // there will be no page left to go back to.
  Answer quit = post(first, "/quit", "");
  EXPECT_EQ(quit.status, 200);
  EXPECT_EQ(quit.body, "Tessary_Accounting_Sync stopped.");
  EXPECT_EQ(first.waitExit(std::chrono::seconds(5)), 0);
}

TEST_F(SyncProcess, ASetUpCopyOpensItsPageOnlyWhenAsked) {
  fs::path opened = fakeOpener(tmp_.path());
  // The settings must be on disk before the start, since the program then finds itself set up and
  // has no reason to open the page by itself.
  writeSettings(R"({"dataDir":")" + (tmp_ / "data").string() +
                R"(","passHash":"h","salt":"s","ownerID":"{A}","fileID":"{B}","provider":"qbd"})");
  {
    AccountingSync p(tmp_.path(), offset_, {}, /*window=*/true);
    ASSERT_TRUE(p.waitReady()) << p.why();
    // The page opener waits half a second; a second later nothing has been opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_EQ(post(p, "/quit", "").status, 200);
    // The exit is awaited so that the port is free for the next copy, which would otherwise meet a
    // running one and leave as a second copy does.
    EXPECT_EQ(p.waitExit(std::chrono::seconds(5)), 0);
  }
  // The settings are unchanged, so the opening seen below comes from the -setup argument alone.
  AccountingSync p(tmp_.path(), offset_, {"-setup"}, /*window=*/true);
  ASSERT_TRUE(p.waitReady()) << p.why();
  EXPECT_TRUE(eventually([&] { return fs::exists(opened); }));
  EXPECT_EQ(post(p, "/quit", "").status, 200);
  EXPECT_EQ(p.waitExit(std::chrono::seconds(5)), 0);
}

TEST_F(SyncProcess, RestartedWaitsForThePort) {
  AccountingSync old(tmp_.path(), offset_);
  ASSERT_TRUE(old.waitReady()) << old.why();
  // The new copy is started while the old one still holds the port. Without -restarted it would be
  // an ordinary second copy, which shows the running one's page and exits with 0.
  AccountingSync next(tmp_.path(), offset_, {"-restarted"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(next.waitExit(std::chrono::milliseconds(0)), -1) << "the new copy gave up while the port was held";
  EXPECT_EQ(post(old, "/quit", "").status, 200);
  EXPECT_EQ(old.waitExit(std::chrono::seconds(5)), 0);
  // The old copy's exit above is what frees the port; the new one then has ten seconds to take it
  // and answer.
  ASSERT_TRUE(next.waitReady(std::chrono::seconds(10))) << next.why();
  EXPECT_EQ(post(next, "/quit", "").status, 200);
  EXPECT_EQ(next.waitExit(std::chrono::seconds(5)), 0);
}

TEST_F(SyncProcess, WebConnectorFileMatchesItsGoldenCopy) {
  // Both ids are fixed before the start, because a first start makes up its own and the file would
  // then never equal the golden copy.
  writeSettings(R"({"dataDir":"","ownerID":"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",)"
                R"("fileID":"{11111111-2222-3333-4444-555555555555}","provider":"qbd"})");
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  Answer a = p.get("/Tessary_Accounting_Sync.qwc");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.header("content-type"), "application/xml");
  EXPECT_EQ(a.header("content-disposition"), "attachment; filename=\"Tessary_Accounting_Sync.qwc\"");
  // The offset is chosen at run time, so the golden copy is given this run's port before the
  // comparison.
  EXPECT_EQ(a.body, withPort(readFile(fs::path(ACCTSYNC_TESTDATA) / "Tessary_Accounting_Sync.qwc"), p.port()));
}

// The rows change the files under a running program and then fetch the page, so they also show
// that it takes up new settings, status and keys without a restart. "New install" has to stay
// first: its empty settings text means the file just as the program wrote it.
TEST_F(SyncProcess, PageShowsEachState) {
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  std::string data = (tmp_ / "data").string();
  const std::string ids = R"("ownerID":"{A}","fileID":"{B}")";
  // The expected pieces are looked for in the raw HTML, so they are written escaped: the company
  // "Zeta <&> Co" must appear as "Zeta &lt;&amp;&gt; Co", and its unescaped form must not appear
  // at all. The keys come last with a default so that most rows can leave them out. The row with
  // blanks around its redirectUri expects the address without them.
  struct Case {
    std::string name;
    std::string settings;  // "" : as the program left it
    std::string status;    // "" : no status.json
    std::string target;
    std::vector<std::string> has, hasNot;
    std::string keys = "";  // the app keys file beside the program, "" for none
  } cases[] = {
      {"new install",
       "",
       "",
       "/",
       {"<b class=\"red\">not picked yet</b>", "<td>Shop's data</td><td><b class=\"red\">not set</b>",
        "<td>Connection</td><td>\u2014</td>", "<td>Last check-in</td><td>never</td>", "<td>Last sync</td><td></td>",
        "<td>Company</td><td></td>", "action=\"/joindb\"", "Start with Windows</button>"},
       {"3. Connect", "Sync now", "class=\"down\"", "class=\"msg\""}},
      {"counters",
       R"({"dataDir":")" + data + R"(","provider":"qbd",)" + ids + "}",
       R"({"lastSession":{"start":"2000-01-01T00:00:00Z","invoicesPosted":3,"paymentsPosted":1},)"
       R"("product":"QuickBooks Pro"})",
       "/",
       {" - invoices posted 3, payments posted 1</td>", "<td>Company</td><td>QuickBooks Pro</td>",
        "3. Connect QuickBooks Desktop", "\u21bb Sync now", "No company file set",
        "<td>Shop's data</td><td>" + data + "</td>", "through the QuickBooks Web Connector"},
       {"\u00b7"}},
      {"nothing waiting",
       R"({"dataDir":")" + data + R"(","provider":"qbd",)" + ids + "}",
       R"({"lastSession":{"start":"2000-01-01T00:00:00Z","invoicesPosted":0},"company":"Acme"})",
       "/",
       {" - nothing waiting</td>", "<td>Company</td><td>Acme</td>"},
       {}},
      {"Sage 50 company first",
       R"({"dataDir":")" + data + R"(","provider":"sage50","sage50Company":"Zeta <&> Co",)" + ids + "}",
       "",
       "/",
       {"<option value=\"Zeta &lt;&amp;&gt; Co\" selected>Zeta &lt;&amp;&gt; Co</option>",
        "company: Zeta &lt;&amp;&gt; Co", "no Sage 50 application id"},
       {"Zeta <&> Co"}},
      {"deposit default",
       R"({"dataDir":")" + data + R"(","provider":"qbo",)" + ids +
           R"(,"depositChoices":{"qbo":[{"listID":"A1","fullName":"Checking"}]}})",
       "",
       "/",
       {"<option value=\"\">Undeposited Funds (QuickBooks' usual)</option><option value=\"A1\">Checking</option>",
        "3. Connect QuickBooks Online", "<b class=\"red\">not connected</b>", "Sync now",
        "<a class=\"btn\" href=\"/oauth/start?p=qbo\">Connect to QuickBooks Online</a>"},
       {" selected"}},
      {"message as text", "", "", "/?msg=%3Cb%3Ehi+%26+bye", {"<div class=\"msg\">&lt;b&gt;hi &amp; bye</div>"}, {"<b>hi"}},
      // The redirect address the provider's app must have, and where another one is set.
      {"QuickBooks Online's own redirect address",
       R"({"dataDir":")" + data + R"(","provider":"qbo",)" + ids + "}",
       "",
       "/",
       {"must have this redirect address: <b>http://localhost:" + std::to_string(p.port()) + "/oauth/callback</b>",
        "set <code>\"redirectUri\"</code> in the <code>\"qbo\"</code> block of Tessary_Accounting_Sync.keys.json",
        "with production keys the redirect address has to begin with https://."},
       {}},
      {"a redirect address from the keys file",
       R"({"dataDir":")" + data + R"(","provider":"qbo",)" + ids + "}",
       "",
       "/",
       {"must have this redirect address: <b>https://sync.shop.example/oauth/callback</b>"},
       {"http://localhost:" + std::to_string(p.port()) + "/oauth/callback"},
       R"({"qbo":{"clientId":"q-1","clientSecret":"q-secret","redirectUri":" https://sync.shop.example/oauth/callback "}})"},
      {"Xero needs no https note",
       R"({"dataDir":")" + data + R"(","provider":"xero",)" + ids + "}",
       "",
       "/",
       {"must have this redirect address: <b>http://localhost:" + std::to_string(p.port()) + "/oauth/callback</b>",
        "<code>\"xero\"</code> block"},
       {"production keys"}},
  };
  for (const auto& c : cases) {
    // An empty text keeps the settings of the row before: "message as text" runs on those of
    // "deposit default".
    if (!c.settings.empty()) writeSettings(c.settings);
    // Status and keys, unlike the settings, are cleared for each row so that nothing leaks from an
    // earlier one. Removing a file that isn't there is no error.
    fs::remove(exchange() / "status.json");
    if (!c.status.empty()) writeFile(exchange() / "status.json", c.status);
    fs::remove(home() / (std::string(kName) + ".keys.json"));
    if (!c.keys.empty()) writeFile(home() / (std::string(kName) + ".keys.json"), c.keys);
    Answer a = p.get(c.target);
    EXPECT_EQ(a.status, 200) << c.name;
    EXPECT_EQ(a.header("content-type"), "text/html; charset=utf-8") << c.name;
    for (const auto& h : c.has) EXPECT_NE(a.body.find(h), std::string::npos) << c.name << ": " << h;
    for (const auto& h : c.hasNot) EXPECT_EQ(a.body.find(h), std::string::npos) << c.name << ": " << h;
  }
}

TEST_F(SyncProcess, FormsChangeSettingsRequestsAndStatus) {
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  std::string data = (tmp_ / "data").string();
  // This folder has the right ending but isn't a file, while co.txt is a file with the wrong
  // ending, so each meets a different refusal. Co.QBW is the one that passes, with its ending in
  // capitals.
  fs::create_directories(tmp_ / "dir.qbw");
  writeFile(tmp_ / "Co.QBW", "qb");
  writeFile(tmp_ / "co.txt", "qb");
  auto requests = [&] { return exchange() / "requests"; };
  auto status = [&] { return json::parse(readFile(exchange() / "status.json")).value_or(json::Value()); };
  // Encoded for use in a form body. The row that saves it adds quotes and blanks around it, as a
  // pasted path may have, and expects the bare path in the settings.
  const std::string pdEnc = web::escapePath((tmp_ / "Co.QBW").string());

  // Each row runs before, then the post, then check, and the order of the rows matters. The
  // company file saved early must still be there after the data folder is saved, the /syncnow text
  // depends on QuickBooks Desktop having been picked, and the deposit rows need QuickBooks Online
  // picked before them.
  struct Case {
    std::string path, body, msg;
    std::function<void()> before;  // sets up files first (may be empty)
    std::function<void()> check;   // looks at the files after (may be empty)
  } cases[] = {
      {"/setup", "qbFile=%22" + web::escapePath((tmp_ / "co.txt").string()) + "%22",
       "The company file is the one ending in .QBW - in QuickBooks press F2: the Location line under File "
       "Information is the whole path.",
       {}, [&] { EXPECT_FALSE(settings().find("qbFile")); }},
      {"/setup", "qbFile=" + web::escapePath((tmp_ / "dir.qbw").string()),
       "That company file couldn't be found from this computer: " + (tmp_ / "dir.qbw").string() +
           " - check the path (in QuickBooks press F2 and copy the Location line).",
       {}, {}},
      {"/setup", "qbFile=+%22" + pdEnc + "%22+", "Saved.", {},
       [&] { EXPECT_EQ(settings()["qbFile"].str(), (tmp_ / "Co.QBW").string()); }},
      {"/setup", "password=1234567", "Use a password of 8 characters or more.", {},
       [&] { EXPECT_FALSE(settings().find("passHash")); }},
      {"/setup", "password=secret-8", "Saved.", {},
       [&] {
         json::Value s = settings();
         EXPECT_EQ(s["passHash"].str().size(), 64u);
         EXPECT_EQ(s["salt"].str().size(), 24u);
         EXPECT_EQ(s["passKdf"].str(), "pbkdf2");
         // The password itself must not end up as plain text in the settings, nor in the log
         // checked next.
         EXPECT_EQ(readFile(settingsFile()).find("secret-8"), std::string::npos);
         EXPECT_EQ(readFile(home() / (std::string(kName) + ".log")).find("secret-8"), std::string::npos);
       }},
      {"/setup", "dataDir=" + web::escapePath((tmp_ / "empty").string()),
       "That folder doesn't have Tessary Zuriredu's data in it (no dispatch folder). Use the same data folder "
       "Zuriredu uses - Zuriredu shows it under Settings > Accounting.",
       [&] { fs::create_directories(tmp_ / "empty"); }, [&] { EXPECT_EQ(settings()["dataDir"].str(), ""); }},
      {"/setup", "dataDir=" + web::escapePath(data), "Saved.", {},
       [&] {
         EXPECT_EQ(settings()["dataDir"].str(), data);
         // The exchange folder appears with the accepted data folder; the later rows find their
         // request and status files in it.
         EXPECT_TRUE(fs::is_directory(exchange()));
         EXPECT_EQ(settings()["qbFile"].str(), (tmp_ / "Co.QBW").string()) << "a field not sent is left alone";
       }},
      {"/provider", "p=myob", "Pick one of the accounting programs.", {},
       [&] { EXPECT_FALSE(settings().find("provider")); }},
      {"/provider", "p=qbd", "QuickBooks Desktop picked.", {},
       [&] {
         // A newly picked program has lists of its own, so the change must leave a request to read
         // them. The next row deletes this file and picks the same program again, which must not
         // ask a second time.
         EXPECT_TRUE(fs::exists(requests() / "refresh-lists"));
         EXPECT_EQ(status()["providerName"].str(), "QuickBooks Desktop");
       }},
      {"/provider", "p=qbd", "QuickBooks Desktop picked.",
       [&] { fs::remove(requests() / "refresh-lists"); },
       [&] { EXPECT_FALSE(fs::exists(requests() / "refresh-lists")) << "the same program picked again"; }},
      {"/syncnow", "", "It syncs at the Web Connector's next check-in (within 2 minutes).", {},
       [&] { EXPECT_TRUE(fs::exists(requests() / "sync-now")); }},
      {"/provider", "p=qbo",
       "QuickBooks Online picked. Invoices already posted to QuickBooks Desktop stay there; in Zuriredu, check "
       "Settings > Accounting (items, sales tax, payment methods, bill accounts) once the new lists are read.",
       [&] {
         // Plants known old values so that the switch has something to clear: the three company
         // keys must go, the old check-in time must not survive, and the unrelated "keep" must
         // stay.
         writeFile(exchange() / "status.json",
                   R"({"lastCheckIn":"2025-01-01T00:00:00Z","company":"C","product":"P","companyFile":"F","keep":1})");
       },
       [&] {
         // Read once, so that all checks below look at the same state even if a pass rewrites the
         // file meanwhile.
         json::Value s = status();
         EXPECT_EQ(s["provider"].str(), "qbo");
         for (const char* k : {"company", "product", "companyFile"}) EXPECT_FALSE(s.find(k)) << k;
         // The new program's first pass, woken by the change, may have checked in already.
         EXPECT_NE(s["lastCheckIn"].str(), "2025-01-01T00:00:00Z");
         EXPECT_TRUE(s.find("keep"));
       }},
      {"/deposit", "id=A1", "Saved - field payments go to that account from now on.",
       [&] {
         // Adds to the current settings instead of writing new ones, so what earlier rows saved is
         // kept. The form sends only the id A1; the name "Checking" that must be stored with it
         // can come from these choices. The next row sends an empty id, which must take the entry
         // out again.
         json::Value s = settings();
         auto choices = *json::parse(R"({"qbo":[{"listID":"A1","fullName":"Checking"}]})");
         s.set("depositChoices", choices);
         replaceFile(settingsFile(), json::encode(s));  // the pass woken by the provider change may be reading it
       },
       [&] { EXPECT_EQ(json::encode(settings()["deposit"]), R"({"qbo":{"fullName":"Checking","listID":"A1"}})"); }},
      {"/deposit", "id=", "Saved - field payments go to that account from now on.", {},
       [&] { EXPECT_FALSE(settings()["deposit"].find("qbo")); }},
      {"/sage50", "load=1",
       "Couldn't read the Sage 50 companies: Tessary_Sage50_Helper is missing from the Tessary_Accounting_Sync "
       "folder - copy the whole folder again",
       {}, {}},
      {"/sage50", "company=++Acme+%26+Sons++",
       "Saved. The first time, Sage 50 asks to allow Tessary_Accounting_Sync when the company is next opened in "
       "Sage 50 - allow it.",
       {}, [&] { EXPECT_EQ(settings()["sage50Company"].str(), "Acme & Sons"); }},
      {"/disconnect", "p=zzz",
       "Disconnected from QuickBooks Desktop on this computer. (To remove the app on QuickBooks Desktop's side "
       "too, do it in its connected apps settings.)",
       {},
       [&] {
         // The id "zzz" is no known program, and both the answer and the log name QuickBooks
         // Desktop for it, although QuickBooks Online is the one picked at this point.
         EXPECT_NE(readFile(home() / (std::string(kName) + ".log")).find("disconnected from QuickBooks Desktop"),
                   std::string::npos);
       }},
      {"/autostart", "on=1", "Starts with Windows.", {},
       [&] { EXPECT_NE(p.get("/").body.find("Don't start with Windows"), std::string::npos); }},
      {"/autostart", "on=0", "Won't start with Windows any more.", {},
       [&] { EXPECT_NE(p.get("/").body.find(">Start with Windows</button>"), std::string::npos); }},
  };
  for (const auto& c : cases) {
    if (c.before) c.before();
    Answer a = post(p, c.path, c.body);
    // Refusals redirect with 303 just as successes do, so the message is what tells them apart.
    EXPECT_EQ(a.status, 303) << c.path << " " << c.body;
    EXPECT_EQ(message(a), c.msg) << c.path << " " << c.body;
    if (c.check) c.check();
  }
  // A message the page reads back exactly, whatever it holds.
  std::string odd = "50% off & a=b\nline two";
  std::string loc = "/?msg=";
  // Every byte is escaped, even plain letters, so no character of the text can be taken for query
  // syntax: a space becomes %20, the line break %0A. The buffer holds the percent sign, two digits
  // and the closing zero.
  for (unsigned char ch : odd) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", ch);
    loc += buf;
  }
  // The ampersand comes back as &amp; because the page escapes the message, while the line break
  // stays as it is.
  EXPECT_NE(p.get(loc).body.find("<div class=\"msg\">50% off &amp; a=b\nline two</div>"), std::string::npos);
}

TEST_F(SyncProcess, AReadOnlySettingsFileIsNeverReportedAsSaved) {
  AccountingSync p(tmp_.path(), offset_);
  ASSERT_TRUE(p.waitReady()) << p.why();
  fs::path file = settingsFile();
  // Taken after the program is ready, when its first start has written the file, and before the
  // lock, so it is the state that both refused saves must leave.
  std::string before = readFile(file);
  // Read-only even for the administrator: immutable (root), or a folder without write rights.
  bool root = ::geteuid() == 0;
  // Root isn't held back by permission bits, so it needs the immutable attribute, which stops its
  // writes too.
  if (root) {
    auto r = platform::run({"chattr", "+i", file.string()});
    ASSERT_TRUE(r && r->success()) << "chattr +i failed";
  } else {
    // Without the write right no file can be created in the folder or renamed into it. Read and
    // execute stay, so the program can still reach and read what is there.
    fs::permissions(home(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  // Two different forms are tried under the same lock, since each saves the settings for its own
  // reason. Their answers are kept and judged after the lock is undone, because the temporary
  // folder can't be cleared while it lasts.
  Answer a = post(p, "/setup", "password=long-enough");
  Answer b = post(p, "/provider", "p=xero");
  if (root) {
    (void)platform::run({"chattr", "-i", file.string()});
  } else {
    fs::permissions(home(), fs::perms::owner_all);
  }
  // Only the start of the message is fixed; the reason after it may differ between the two kinds
  // of lock.
  EXPECT_TRUE(message(a).starts_with("Not saved: ")) << message(a);
  EXPECT_TRUE(message(b).starts_with("Not saved: ")) << message(b);
  // The text must be the same to the last byte, so a save that fails may not leave a shortened or
  // half-written file either.
  EXPECT_EQ(readFile(file), before);
}

}  // namespace
}  // namespace tessary::acctsync
