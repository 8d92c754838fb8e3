// The frame in-process: the message escaping and form reading, the age texts, the home folder, the
// settings file and its take-over, the log, the wake slot and the outage record of the shop's data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "accountingsync/source/config.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/page.h"
#include "accountingsync/source/shopdata.h"
#include "accountingsync/source/startup.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/exchange/exchange.h"
#include "shared/store/mount.h"
#include "shared/web/recorder.h"
#include "shared/web/request.h"
#include "tests/support/files.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::TempDir;

// The parse result is used unchecked, so pass only valid times.
TimePoint at(std::string_view rfc3339) { return *timefmt::parseRfc3339(rfc3339); }

// Permission bits only. The struct starts zeroed, so a path that can't be read gives 0 and fails
// the comparison with an expected mode.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The program file "lives" in dir: the home folder is chosen again for it.
void exeIn(const fs::path& dir) {
  ::setenv("TESSARY_EXE_PATH", (dir / kName).c_str(), 1);
  // homeDir() keeps its first choice for the whole process, so without this the new path would
  // have no effect.
  resetHomeForTest();
}

// Counts matches by restarting one character after each hit, so overlapping ones count too: "aa"
// occurs twice in "aaa".
size_t count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Gives each test its own temporary tree and points the program's folders into it through
// environment variables. The variables and the remembered home folder belong to the process, so
// SetUp sets them again before each test.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("TESSARY_CONFIG_DIR", (tmp_ / "config").c_str(), 1);
    ::setenv("TESSARY_APPDATA", (tmp_ / "appdata").c_str(), 1);
    ::unsetenv("ProgramFiles");
    // The folder must exist before the choice: the write test fails in a missing folder, and the
    // home would move to the appdata folder.
    fs::create_directories(tmp_ / "home");
    exeIn(tmp_ / "home");
  }
  // Reads the file itself rather than a loaded Config, so tests can compare the exact text on
  // disk.
  std::string settings() const { return readFile(tmp_ / "home" / (std::string(kName) + ".json")); }
  TempDir tmp_;
};

TEST(Urlq, EscapesEveryByteButTheSafeOnesAndReadsBackUnchanged) {
  // A blank becomes "+", so a real plus sign has to become %2B or it would read back as a blank.
  EXPECT_EQ(urlq("a b&c=d%e\nf#g?h+i-._~"), "a+b%26c%3Dd%25e%0Af%23g%3Fh%2Bi-._~");
  for (std::string msg : {"Saved.", "Tom & Jerry = 100% done\r\nnext", "caf\xC3\xA9 <b>x</b>"}) {
    std::string q = urlq(msg);
    // back() puts this text into the Location header, where a raw CR or LF would end the header
    // line.
    EXPECT_EQ(q.find_first_of("\r\n"), std::string::npos) << q;
    // If the text can't be unescaped, "?" stands in and the comparison fails with a readable
    // value.
    EXPECT_EQ(web::unescape(q, true).value_or("?"), msg);
    EXPECT_EQ(parseForm("msg=" + q + "&msg=second")["msg"], msg);
  }
}

TEST(Form, FirstValueCountsAndBrokenEscapesReadEmpty) {
  // One body with each case: a repeated name, escaped backslashes with "+" for a blank, a broken
  // escape, and a name without "=". The broken escape empties just its own field and the others
  // are still read.
  Form f = parseForm("p=qbo&p=xero&dataDir=%5C%5Cserver%5Cshare+data&bad=%zz&flag");
  EXPECT_EQ(f["p"], "qbo");
  EXPECT_EQ(f["dataDir"], "\\\\server\\share data");
  EXPECT_EQ(f["bad"], "");
  EXPECT_TRUE(f.contains("flag"));
}

TEST(AgeText, MinutesUpToNinetyThenTheLocalTime) {
  ::setenv("TZ", "UTC", 1);
  // The ages below are measured from this fixed moment, so the cases can sit exactly on the limits
  // of 1 and 90 minutes.
  FakeClock clock(at("2025-03-04T16:36:07Z"));
  ScopedClock scoped(clock);
  struct Case {
    std::string in, want;
  } cases[] = {
      {"2025-03-04T16:35:08Z", "just now"},     // 59 s
      {"2025-03-04T16:35:07Z", "1 min ago"},    // 60 s
      {"2025-03-04T15:06:08Z", "89 min ago"},   // 89 min 59 s
      {"2025-03-04T15:06:07Z", "Mar 4, 3:06 PM"},  // 90 min
      {"2025-03-04T00:05:00Z", "Mar 4, 12:05 AM"},
      {"2025-03-04T17:00:00Z", "just now"},  // ahead of this computer's clock
      {"", "never"},
      {"yesterday", "never"},
  };
  for (const auto& c : cases) EXPECT_EQ(ageText(c.in), c.want) << c.in;
}

TEST_F(Frame, HomeFolderBesideTheProgramUnlessInProgramFiles) {
  EXPECT_EQ(homeDir(), (tmp_ / "home").string());
  fs::create_directories(tmp_ / "pf" / "Tessary");
  ::setenv("ProgramFiles", (tmp_ / "PF").c_str(), 1);  // compared without regard to case
  EXPECT_TRUE(inProgramFiles((tmp_ / "pf" / "Tessary").string()));
  // "pfx" begins with the letters of "pf" but is another folder; the slash that ends both compared
  // paths tells them apart.
  EXPECT_FALSE(inProgramFiles((tmp_ / "pfx").string()));
  // A settings file beside the program normally keeps the home there. Here it must not, since the
  // Program Files test comes first.
  std::ofstream(tmp_ / "pf" / "Tessary" / (std::string(kName) + ".json")) << "{}";
  exeIn(tmp_ / "pf" / "Tessary");
  fs::path want = tmp_ / "appdata" / "Tessary" / "Accounting Sync";
  EXPECT_EQ(homeDir(), want.string());
  EXPECT_EQ(modeOf(want), 0700u);
  // No trace of the write test is left behind.
  EXPECT_TRUE(writable((tmp_ / "home").string()));
  // Covers two write tests: the one just above and the one homeDir() made in the first line, when
  // no settings file was there yet.
  EXPECT_TRUE(fs::is_empty(tmp_ / "home"));
}

TEST_F(Frame, FirstLoadWritesGuidsOnlyOwnerReadable) {
  Config c = loadConfig();
  // 38 characters are 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(c.ownerID.size(), 38u);
  EXPECT_EQ(c.ownerID.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos) << c.ownerID;
  // The brace is at index 0 and the first eight digits at 1 to 8, so the first hyphen falls on 9.
  EXPECT_EQ(c.ownerID[9], '-');
  EXPECT_NE(c.ownerID, c.fileID);
  // Pins the exact text: two blanks of indent, no newline at the end, and an empty dataDir written
  // out while the other empty settings are left out.
  EXPECT_EQ(settings(), "{\n  \"dataDir\": \"\",\n  \"ownerID\": \"" + c.ownerID + "\",\n  \"fileID\": \"" +
                            c.fileID + "\"\n}");
  EXPECT_EQ(modeOf(cfgFile()), 0600u);
  // A file with one GUID missing gets two new ones; an unknown provider reads as none and stays.
  std::ofstream(cfgFile()) << R"({"dataDir":"/d","ownerID":"{A}","fileID":"","provider":"myob"})";
  c = loadConfig();
  EXPECT_NE(c.ownerID, "{A}");
  EXPECT_EQ(c.provider, "");
  // The input had no blank after the colon, so finding one shows that the file was written anew
  // with the new GUIDs and still kept the provider it doesn't know.
  EXPECT_NE(settings().find("\"provider\": \"myob\""), std::string::npos);
}

TEST_F(Frame, SettingsInTheirOrderAndDepositChoices) {
  ASSERT_TRUE(updateConfig([](Config& c) {
    c.qbFile = "D:\\Q\\Co.QBW";
    c.provider = "qbo";
    c.tokens["qbo"] = "sealed";
    c.passHash = "h";
    c.salt = "s";
    c.passKdf = "pbkdf2";
    // The second part, the name, is empty; the last check of this test expects it to be left out
    // of the file.
    c.deposit["qbo"] = {"7", ""};
  }));
  std::vector<json::Value> accounts;
  // Only the first and last accounts may be kept: the second has an empty listID and the third has
  // a number where a text is needed. The last lacks a fullName, which is allowed.
  for (auto text : {R"({"listID":"1","fullName":"Checking"})", R"({"listID":"","fullName":"x"})",
                    R"({"listID":2,"fullName":"y"})", R"({"listID":"3"})"}) {
    accounts.push_back(*json::parse(text));
  }
  // Must follow the update above, because the choices are filed under the current provider, here
  // "qbo".
  saveDepositChoices(accounts);
  std::string s = settings();
  size_t last = 0;
  // Each key must stand further on than the one before it. The quote inside "deposit\"" closes the
  // name, so the search can't stop at "depositChoices" instead.
  for (auto key : {"dataDir", "passHash", "salt", "passKdf", "ownerID", "fileID", "provider", "tokens", "deposit\"",
                   "depositChoices", "qbFile"}) {
    size_t p = s.find("\"" + std::string(key));
    ASSERT_NE(p, std::string::npos) << key;
    EXPECT_GT(p, last) << key;
    last = p;
  }
  // Shows the filtered list: "1" with its name, then "3" without a fullName key rather than with
  // an empty one.
  EXPECT_NE(s.find("\"depositChoices\": {\n    \"qbo\": [\n      {\n        \"listID\": \"1\",\n        "
                   "\"fullName\": \"Checking\"\n      },\n      {\n        \"listID\": \"3\"\n      }\n    ]"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\"deposit\": {\n    \"qbo\": {\n      \"listID\": \"7\"\n    }"), std::string::npos) << s;
}

TEST_F(Frame, TakeOverOnceAndABadFileKeptAside) {
  // The earlier program's file names no provider, and the load below must read that as "qbd". Both
  // GUIDs are present, so they are carried over instead of being made anew.
  std::ofstream(tmp_ / "home" / "WendlesBookLink.json")
      << R"({"dataDir":"/shop","passHash":"abc","salt":"def","ownerID":"{O}","fileID":"{F}","qbFile":"C:\\a.QBW"})";
  Config c = loadConfig();
  EXPECT_EQ(c.dataDir, "/shop");
  EXPECT_EQ(c.provider, "qbd");
  EXPECT_EQ(c.ownerID, "{O}");
  EXPECT_EQ(c.qbFile, "C:\\a.QBW");
  (void)loadConfig();
  // Still one line after two loads: the second load finds the program's own file and doesn't take
  // over again.
  EXPECT_EQ(count(readFile(logPath()), "settings taken over from WendlesBookLink.json"), 1u);

  // Damages only the program's own file. The earlier program's file is still in the folder, which
  // is what makes a second take-over possible.
  std::ofstream(cfgFile(), std::ios::trunc) << "{bad";
  c = loadConfig();
  EXPECT_EQ(c.dataDir, "/shop") << "taken over again, since the program's own file was damaged";
  bool kept = false;
  for (const auto& e : fs::directory_iterator(tmp_ / "home")) {
    // Matched by its beginning, since the rest of the name isn't fixed here.
    if (e.path().filename().string().starts_with(std::string(kName) + ".json.bad-")) {
      kept = true;
      // The damaged text must be kept unchanged, so its settings can still be looked up by hand.
      EXPECT_EQ(readFile(e.path()), "{bad");
    }
  }
  EXPECT_TRUE(kept);
  EXPECT_NE(readFile(logPath()).find("the settings file couldn't be read; kept as "), std::string::npos);
}

TEST_F(Frame, LogLinesEndInCrLfAndAFullLogMovesAside) {
  logf("one");
  std::string text = readFile(logPath());
  EXPECT_TRUE(text.ends_with("  one\r\n")) << text;
  EXPECT_EQ(modeOf(logPath()), 0600u);
  // One byte over the limit, because logf moves the log only when it is larger than 2 MiB, not at
  // exactly that size.
  std::ofstream(logPath(), std::ios::trunc) << std::string(2 * 1024 * 1024 + 1, 'x');
  logf("two");
  // The old file has the full size without the new line, so the move came before the append.
  EXPECT_EQ(fs::file_size(logPath() + ".old"), 2u * 1024 * 1024 + 1);
  EXPECT_TRUE(readFile(logPath()).ends_with("  two\r\n"));
  // The new log holds little more than the line "two"; a log that had only been appended to would
  // be over 2 MiB.
  EXPECT_LT(fs::file_size(logPath()), 100u);
}

TEST(PassWake, OneSlotAndSendersNeverWait) {
  // The slot is shared by the whole process, so a wake left by an earlier test is taken out first.
  while (takeWake(std::chrono::milliseconds(0))) {
  }
  EXPECT_TRUE(passWake(false));
  EXPECT_FALSE(passWake(true));  // dropped: the slot is full
  // The first wake is the one that stays: the dropped true neither replaces nor upgrades the
  // waiting false.
  EXPECT_EQ(takeWake(std::chrono::milliseconds(0)), std::optional<bool>(false));
  EXPECT_EQ(takeWake(std::chrono::milliseconds(0)), std::nullopt);
}

TEST(LastSession, CountersNothingWaitingAndTheError) {
  ::setenv("TZ", "UTC", 1);
  // From 16:30:00 to 16:36:07 is 6 min 7 s, which the cases show as "6 min ago".
  FakeClock clock(at("2025-03-04T16:36:07Z"));
  ScopedClock scoped(clock);
  struct Case {
    std::string session, want;
  } cases[] = {
      {R"({"start":"2025-03-04T16:30:00Z","invoicesPosted":3,"paymentsPosted":1,"billsFailed":0})",
       "6 min ago - invoices posted 3, payments posted 1"},
      {R"({"start":"2025-03-04T16:30:00Z","invoicesPosted":0})", "6 min ago - nothing waiting"},
      {R"({"start":"x","error":"QuickBooks <closed>","hint":"Open it & retry"})",
       "never <b class=\"red\">QuickBooks &lt;closed&gt;</b> Open it &amp; retry"},
      {R"({"start":"2025-03-04T16:30:00Z","customersAdded":2,"error":"e"})",
       "6 min ago - customers added 2 <b class=\"red\">e</b> "},
  };
  // Counters at zero are left out, and "nothing waiting" appears only when no counter is left and
  // there is no error. Error and hint are escaped for the page. An empty hint still leaves the
  // blank before it, hence the blank at the end of the last case.
  for (const auto& c : cases) EXPECT_EQ(lastSessionText(*json::parse(c.session)), c.want) << c.session;
}

TEST_F(Frame, OneLostAndOneBackLineForALongOutage) {
  fs::path data = tmp_ / "data";
  fs::create_directories(data / "zuriredu" / "quickbooks");
  std::string ex = exchange::folderOf(data.string());
  FakeClock clock(at("2025-03-04T15:00:00Z"));
  ScopedClock scoped(clock);
  // The outage state outlives a single test, so it is cleared before the first check.
  resetFolderStateForTest();
  // Moving only the inner folder away makes the data unreachable while data itself still exists.
  fs::rename(data / "zuriredu", tmp_ / "away");
  // Five failing checks, at 15:00, 15:02, 15:04, 15:06 and 15:08; the clock then stands at 15:10.
  for (int i = 0; i < 5; ++i) {
    auto st = folderCheck(ex);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "the data folder can't be reached (" + data.string() + ")");
    clock.advance(std::chrono::minutes(2));
  }
  FolderDown down = folderDown();
  EXPECT_EQ(down.folder, data.string());
  // The start stays at the first failure while last moves on with each further one, so last is
  // 15:08 and not the clock's 15:10.
  EXPECT_EQ(down.since, at("2025-03-04T15:00:00Z"));
  EXPECT_EQ(down.last, at("2025-03-04T15:08:00Z"));
  EXPECT_TRUE(folderMsg(down.folder, down.since)
                  .starts_with("Tessary_Accounting_Sync can't open the data folder " + data.string() +
                               " (since Mar 4 3:00 PM), so nothing can be posted to QuickBooks."));
  fs::rename(tmp_ / "away", data / "zuriredu");
  ASSERT_TRUE(folderCheck(ex));
  // A second good check must not write another "back" line, which the counts below confirm.
  ASSERT_TRUE(folderCheck(ex));
  std::string log = readFile(logPath());
  EXPECT_EQ(count(log, "data folder lost: " + data.string()), 1u) << log;
  EXPECT_EQ(count(log, "data folder back: " + data.string() + " (couldn't be reached from Mar 4 3:00 PM)"), 1u)
      << log;
  EXPECT_TRUE(folderDown().folder.empty());
  json::Value status;
  ASSERT_TRUE(exchange::store{ex}.read("status.json", status));
  // The recorded end is 15:10, the moment of the first good check, not 15:08, the last failure.
  EXPECT_EQ(json::encode(status["lastFolderOutage"]),
            R"({"folder":")" + data.string() + R"(","from":"2025-03-04T15:00:00Z","to":"2025-03-04T15:10:00Z"})");
}

TEST_F(Frame, AMovedFolderFailsWithItsNote) {
  fs::path data = tmp_ / "moved";
  fs::create_directories(data / "zuriredu");
  std::ofstream(data / "tessary-moved.json") << R"({"server":"SRV","at":"2025-02-01T10:00:00Z"})";
  resetFolderStateForTest();
  // The zuriredu folder is there, so it is the note file alone that makes this check fail.
  auto st = folderCheck(exchange::folderOf(data.string()));
  ASSERT_FALSE(st);
  std::string note = store::MovedNote(data.string());
  // Checked first, since the comparisons below would prove little with an empty note.
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(st.error().message(), note);
  EXPECT_EQ(folderMsg(data.string(), tessary::now()),
            note + " Open Tessary_Accounting_Sync's page (" + pageURL() +
                ") on this computer and set it up with the shop's database.");
}

TEST_F(Frame, AFailingRequestAnswers500WithOneLogLine) {
  // caught() wraps the handler and must turn the exception into an answer and a log line instead
  // of letting it out.
  auto h = caught([](web::ResponseWriter&, web::Request&) { throw std::runtime_error("boom"); });
  web::Recorder rec = tessary::testing::callInProcess(h, "POST", "/setup", {});
  EXPECT_EQ(rec.status(), 500);
  EXPECT_EQ(count(readFile(logPath()), "request POST /setup failed: boom\r\n"), 1u);
}

TEST(HashPass, Pbkdf2Sha256Over210000Rounds) {
  // A fixed answer for a fixed password and salt. Another round count, digest or reading of the
  // salt would give another hash, and password hashes already stored in settings would stop
  // matching.
  EXPECT_EQ(hashPass("long-enough", "0123456789abcdef01234567"),
            "8e5b7aab96ca2d0b6e43948de1ff93ff53d4dd63ca7a6e2c3d2257d8970481db");
}

TEST_F(Frame, OutageBannersOnThePage) {
  fs::path data = tmp_ / "data";
  fs::create_directories(data);  // no zuriredu folder: the data can't be reached
  ASSERT_TRUE(updateConfig([&](Config& c) { c.dataDir = data.string(); }));
  auto page = [] {
    return tessary::testing::callInProcess(handlePage, "GET", "/", {}).body();
  };
  resetFolderStateForTest();
  // The folder is already unreachable, yet no banner shows: the page reports what the last
  // folderCheck() found and doesn't check by itself.
  EXPECT_EQ(page().find("class=\"down\""), std::string::npos);
  ASSERT_FALSE(folderCheck(exchange::folderOf(data.string())));
  std::string body = page();
  EXPECT_NE(body.find("<div class=\"down\"><b>The data folder can't be reached</b> - " + data.string() + ", since "),
            std::string::npos)
      << body;
  std::ofstream(data / "tessary-moved.json") << R"({"server":"SRV <1>"})";
  // The check has to run again for the page to learn of the note; its banner then replaces the
  // plain outage one.
  ASSERT_FALSE(folderCheck(exchange::folderOf(data.string())));
  body = page();
  // The server name holds "<1>", so the banner matches only if the page escapes the note.
  std::string note = text::escapeHtml(store::MovedNote(data.string()));
  EXPECT_NE(body.find("<div class=\"down\"><b>" + note +
                      "</b> Nothing can be posted until this computer uses the shop's database - set it up in 1. "
                      "below.</div>"),
            std::string::npos)
      << body;
  // Clears the outage for the tests that run later in the same process.
  resetFolderStateForTest();
}

}  // namespace
}  // namespace tessary::acctsync
