// The program as a process on offset ports with a temporary data folder, talked to over HTTP.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/oldercopy.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

// Text that isn't JSON gives a null value instead of an empty optional, so the tests can read
// members straight away and fail on the comparison.
json::Value parsed(const std::string& body) {
  auto v = json::parse(body);
  return v ? *v : json::Value();
}

// Gives each test its own folder tree and port offset. The program isn't started by SetUp: a test
// calls start() itself, so it can first put another copy on the port.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders; the removal below clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("zuriredu-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    prepareRoot(root_);
    // The program takes an offset, not a port, so the base is subtracted from the free port found;
    // adding the two again gives the port listened on.
    offset_ = freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch;
  }
  void TearDown() override {
    // The program is let go before its folder is removed, so it isn't still working in files that
    // are being deleted.
    program_.reset();
    fs::remove_all(root_);
  }
  // The checks are EXPECT because a fatal gtest assertion can't be used in a function that returns
  // a value; a failed start is therefore recorded and the test goes on.
  Program& start(std::vector<std::string> args = {}) {
    program_ = std::make_unique<Program>(root_, offset_, std::move(args));
    EXPECT_TRUE(program_->waitReady());
    EXPECT_TRUE(program_->signIn());
    return *program_;
  }
  fs::path data() const { return root_ / "data"; }

  fs::path root_;
  int offset_ = 0;
  std::unique_ptr<Program> program_;
};

// Both copies get the same root and offset, so the second meets the first on its port. It must
// leave by itself with exit code 0.
TEST_F(ProgramTest, SecondCopyOfTheSameVersionHandsOver) {
  Program& first = start();
  Program second(root_, offset_, {"--background"});
  EXPECT_EQ(second.waitExit(std::chrono::seconds(10)), 0);
  auto info = parsed(first.get("/api/info").body);
  EXPECT_EQ(info["version"].str(), "3.102");
  EXPECT_EQ(info["dataDir"].str(), data().string());
  // A wait of no length only looks: -1 means the process hasn't exited.
  EXPECT_EQ(first.waitExit(std::chrono::milliseconds(0)), -1) << "the running copy must stay";

  Answer quit = first.send("POST", "/api/quit");
  EXPECT_EQ(quit.body, R"({"ok":true})");
  EXPECT_EQ(first.waitExit(std::chrono::seconds(5)), 0);
}

// A stand-in for an older copy: tells its version and leaves the port when asked to quit.
TEST_F(ProgramTest, OlderCopyIsToldToQuitAndThePortTaken) {
  tessary::testing::OlderCopy old({.port = web::baseport::kDispatch + offset_, .version = "3.101"});
  ASSERT_TRUE(old.listening());
  Program fresh(root_, offset_, {"background"});
  // Only after the quit: until then the stand-in answers /api/info itself.
  EXPECT_TRUE(old.waitQuit(std::chrono::seconds(20)));
  ASSERT_TRUE(fresh.waitReady());
  EXPECT_EQ(parsed(fresh.get("/api/info").body)["version"].str(), "3.102");
}

// The host must match exactly, in lower case and with the port really in use, and a POST must
// carry X-WDL with the value 1 and nothing like it. GET and HEAD need no such header.
TEST_F(ProgramTest, GuardRefusesForeignHostsAndUnmarkedChanges) {
  Program& p = start();
  std::string own = std::to_string(p.port());
  struct Case {
    const char* name;
    Call call;
    int status;
  };
  const Case cases[] = {
      {"localhost", {.target = "/api/info", .host = "localhost:" + own}, 200},
      {"foreign host",
       {.target = "/api/info", .host = "evil:" + std::to_string(web::baseport::kDispatch)},
       403},
      {"host in capitals", {.target = "/api/info", .host = "LOCALHOST:" + own}, 403},
      {"host without port", {.target = "/api/info", .host = "127.0.0.1"}, 403},
      {"unshifted port",
       {.target = "/api/info", .host = "127.0.0.1:" + std::to_string(web::baseport::kDispatch)},
       403},
      {"head without X-WDL", {.method = "HEAD", .target = "/api/info"}, 200},
      {"post without X-WDL", {.method = "POST", .target = "/api/nextno?kind=wo"}, 403},
      {"X-WDL true",
       {.method = "POST", .target = "/api/nextno?kind=wo", .headers = {{"X-WDL", "true"}}},
       403},
      {"X-WDL 01", {.method = "POST", .target = "/api/nextno?kind=wo", .headers = {{"X-WDL", "01"}}}, 403},
      {"X-WDL 1", {.method = "POST", .target = "/api/nextno?kind=wo", .headers = {{"X-WDL", "1"}}}, 200},
      {"static page", {.target = "/"}, 200},
      {"unknown api path", {.target = "/api/nothing-here"}, 404},
  };
  for (const auto& c : cases) {
    // The session goes with every call in the table, so a missing sign-in can't be the cause of a
    // 403.
    Answer a = http(p.port(), p.withSession(c.call));
    EXPECT_EQ(a.status, c.status) << c.name;
    // Refusals have one fixed plain text body. The other answers, the 404 and the static page
    // among them, must forbid caching.
    if (c.status == 403) {
      EXPECT_EQ(a.body, "forbidden\n") << c.name;
      EXPECT_EQ(a.header("content-type"), "text/plain; charset=utf-8") << c.name;
    } else {
      EXPECT_EQ(a.header("cache-control"), "no-store") << c.name;
    }
    // The web guard's headers are on every answer, refusals included.
    EXPECT_EQ(a.header("x-frame-options"), "SAMEORIGIN") << c.name;
    EXPECT_EQ(a.header("x-content-type-options"), "nosniff") << c.name;
    EXPECT_EQ(a.header("referrer-policy"), "same-origin") << c.name;
    EXPECT_EQ(a.header("content-security-policy"), "frame-ancestors 'self'") << c.name;
  }
  // These calls go out without the session. A GET of the quit route is turned down with 405, so
  // merely opening that address doesn't stop the program.
  EXPECT_EQ(http(p.port(), {.target = "/"}).header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(http(p.port(), {.target = "/api/heartbeat"}).body, R"({"ok":true})");
  EXPECT_EQ(http(p.port(), {.target = "/api/quit"}).status, 405);
}

// Follows one order through its life: created, refused a stale save, cancelled, deleted and then
// barred from coming back. Each step uses the revision or state left by the one before, so the
// order of the calls matters.
TEST_F(ProgramTest, OrderSaveConflictAndDeletion) {
  Program& p = start();
  // The uneven spacing and the 1.50 would be lost if the document were parsed and encoded again,
  // which is what makes the byte comparison tell.
  const std::string doc = R"({"id":"o25-1000", "status":"open",  "total":1.50})";
  Answer created = p.send("PUT", "/api/order?id=o25-1000", R"({"rev":"","data":)" + doc + "}");
  ASSERT_EQ(created.status, 200) << created.body;
  std::string rev = parsed(created.body)["rev"].str();
  EXPECT_EQ(readFile(data() / "zuriredu/orders/o25-1000.json"), doc) << "stored byte for byte";

  // A save from a stale copy gets the stored document back.
  Answer stale = p.send("PUT", "/api/order?id=o25-1000", R"({"rev":"","data":{"id":"o25-1000"}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body, R"({"data":)" + doc + R"(,"rev":")" + rev + "\"}\n");

  struct Case {
    const char* name;
    std::string method, target, body;
    int status;
    std::string answer;
  };
  // None of these may change the order: the cancelling save further down still uses the revision
  // from the creation.
  const Case refusals[] = {
      {"no data", "PUT", "/api/order?id=o25-1000", R"({"rev":""})", 400, "invalid data\n"},
      {"bad id", "GET", "/api/order?id=a/b", "", 400, "bad id\n"},
      {"delete method", "DELETE", "/api/order?id=o25-1000", "", 403,
       "not allowed - cancel the order instead\n"},
      {"not cancelled", "POST", "/api/order/delete", R"({"id":"o25-1000","rev":""})", 409,
       R"({"error":"Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first."})"
       "\n"},
  };
  for (const auto& c : refusals) {
    Answer a = c.method == "GET" ? p.get(c.target) : p.send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body, c.answer) << c.name;
  }

  // The blanks around the status don't stop it from counting as cancelled, and they are stored as
  // sent, as the deleted copy shows.
  Answer cancelled = p.send("PUT", "/api/order?id=o25-1000",
                            R"({"rev":")" + rev + R"(","data":{"id":"o25-1000","status":" cancel "}})");
  ASSERT_EQ(cancelled.status, 200);
  std::string rev2 = parsed(cancelled.body)["rev"].str();
  // The order is cancelled by now, so this 409 comes from the outdated revision alone; the same
  // request with rev2 goes through.
  EXPECT_EQ(p.send("POST", "/api/order/delete", R"({"id":"o25-1000","rev":")" + rev + "\"}").status, 409);
  Answer gone = p.send("POST", "/api/order/delete",
                       R"({"id":"o25-1000","rev":")" + rev2 + R"(","by":"Somebody Else"})");
  ASSERT_EQ(gone.status, 200) << gone.body;
  // Deleting moves the order into the deleted folder with a note of who did it. The name sent in
  // the request body is ignored.
  auto copy = parsed(readFile(data() / "zuriredu/deleted/orders/o25-1000.json"));
  EXPECT_EQ(copy["status"].str(), " cancel ");
  EXPECT_EQ(copy["deleted"]["by"].str(), "Admin") << "who acts is the signed-in operator";
  EXPECT_FALSE(fs::exists(data() / "zuriredu/orders/o25-1000.json"));

  // The id stays taken after the deletion: saving it as new gives 410, not a fresh order. Deleting
  // again finds nothing, and a read answers with null data and an empty revision.
  Answer revived = p.send("PUT", "/api/order?id=o25-1000", R"({"rev":"","data":{"id":"o25-1000"}})");
  EXPECT_EQ(revived.status, 410);
  EXPECT_EQ(revived.body, "{\"error\":\"This work order was deleted.\"}\n");
  EXPECT_EQ(p.send("POST", "/api/order/delete", R"({"id":"o25-1000"})").status, 404);
  Answer missing = p.get("/api/order?id=o25-1000");
  EXPECT_EQ(missing.body, "{\"data\":null,\"rev\":\"\"}\n");
}

// Records and settings that are there but can't be read are reported as such and never saved
// over; an order is saved only under its own id.
TEST_F(ProgramTest, WhatCantBeReadIsKeptAndNeverSavedOver) {
  Program& p = start();
  fs::create_directories(data() / "zuriredu/orders");
  const std::string damaged = R"({"id":"oBad","notes":"cut of)";
  std::ofstream(data() / "zuriredu/orders/oBad.json") << damaged;
  const std::string settings = R"({"techs":["Ann","Bo"],"sales":[)";
  std::ofstream(data() / "zuriredu/settings.json") << settings;

  // The read itself succeeds with 200. The damage shows in the unreadable flag and the null data,
  // while the revision is still given, so an empty revision keeps its meaning of no file.
  Answer got = p.get("/api/order?id=oBad");
  ASSERT_EQ(got.status, 200);
  auto bad = parsed(got.body);
  EXPECT_TRUE(bad["unreadable"].asBool()) << got.body;
  EXPECT_TRUE(bad["data"].isNull());
  std::string rev = bad["rev"].str();
  EXPECT_FALSE(rev.empty());
  EXPECT_EQ(
      bad["error"].str(),
      "Work order oBad can't be read (zuriredu/orders/oBad.json in the data folder). Its file is kept as it "
      "is and nothing is saved over it.");
  // The settings' revision is taken from the revision feed, which gives one for the damaged file
  // too.
  std::string dsRev = parsed(p.get("/api/revs").body)["dsettingsRev"].str();
  ASSERT_FALSE(dsRev.empty());

  struct Case {
    const char* name;
    std::string target, body;
    int status;
    bool unreadable;
  };
  // The damaged files are tried both with their true revision and as new, since neither may open
  // the way to overwriting. The other rows are refused for what was sent: an order without the id
  // it is saved under, and a body whose 1,048,576 filler bytes plus the wrapping exceed 1 MiB.
  const Case cases[] = {
      {"order with the revision it read", "/api/order?id=oBad",
       R"({"rev":")" + rev + R"(","data":{"id":"oBad"}})", 409, true},
      {"order as new", "/api/order?id=oBad", R"({"rev":"","data":{"id":"oBad"}})", 409, true},
      {"settings with their revision", "/api/dsettings", R"({"rev":")" + dsRev + R"(","data":{"techs":[]}})",
       409, true},
      {"settings as new", "/api/dsettings", R"({"rev":"","data":{"techs":["Cy"]}})", 409, true},
      {"an order without its id", "/api/order?id=undefined", R"({"rev":"","data":{"notes":"x"}})", 400,
       false},
      {"another order's content", "/api/order?id=o25-2", R"({"rev":"","data":{"id":"o25-1"}})", 400, false},
      {"settings over 1 MiB", "/api/dsettings", R"({"rev":"","data":")" + std::string(1 << 20, 'x') + "\"}",
       413, false},
  };
  for (const auto& c : cases) {
    Answer a = p.send("PUT", c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    // Refusals with another cause must not carry the flag; a plain text answer parses to null and
    // so reads as false.
    EXPECT_EQ(parsed(a.body)["unreadable"].asBool(), c.unreadable) << c.name;
  }
  EXPECT_EQ(readFile(data() / "zuriredu/orders/oBad.json"), damaged);
  EXPECT_EQ(readFile(data() / "zuriredu/settings.json"), settings);
  // A refused save must leave no file behind under the id in the address either.
  EXPECT_FALSE(fs::exists(data() / "zuriredu/orders/undefined.json"));
  EXPECT_FALSE(fs::exists(data() / "zuriredu/orders/o25-2.json"));
}

// An order this program has just saved, then damaged by another program (to the same size): the
// next save looks at it afresh, refuses with the unreadable sentence and keeps the file.
TEST_F(ProgramTest, OrderDamagedAfterItsSaveIsNotSavedOver) {
  Program& p = start();
  Answer first = p.send("PUT", "/api/order?id=o25-7", R"({"rev":"","data":{"id":"o25-7","n":0}})");
  ASSERT_EQ(first.status, 200) << first.body;
  // The second save replaces a file the program wrote itself, so whatever it remembers of the
  // order comes from its own write and not from a read.
  Answer second = p.send("PUT", "/api/order?id=o25-7",
                         R"({"rev":")" + parsed(first.body)["rev"].str() + R"(","data":{"id":"o25-7","n":1}})");
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string savedRev = parsed(second.body)["rev"].str();
  const fs::path file = data() / "zuriredu/orders/o25-7.json";
  std::string damaged = readFile(file);
  // The closing brace has to be the last byte: swapping it for a comma breaks the JSON and leaves
  // the size as it was.
  ASSERT_EQ(damaged.back(), '}');
  damaged.back() = ',';
  std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
  // Its mtime surely moved on from the saved one.
  const int64_t ns = std::stoll(savedRev.substr(0, savedRev.find('-'))) + 1'000'000;
  struct timespec t[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), t, 0), 0);

  // The save is sent with the damaged file's current revision, so it can't be refused as stale;
  // only the unreadable content is left as the reason.
  const std::string rev = parsed(p.get("/api/order?id=o25-7").body)["rev"].str();
  ASSERT_NE(rev, savedRev);
  Answer again = p.send("PUT", "/api/order?id=o25-7", R"({"rev":")" + rev + R"(","data":{"id":"o25-7","n":2}})");
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_TRUE(parsed(again.body)["unreadable"].asBool()) << again.body;
  EXPECT_EQ(readFile(file), damaged);
}

// The other records the office reads and writes, there but damaged: the read says so (naming the
// file), a change over it is refused with 409, and the bytes stay.
TEST_F(ProgramTest, EveryRecordThatCantBeReadIsSaidAndKept) {
  Program& p = start();
  struct Case {
    const char* file;
    const char* read;
    const char* method;
    const char* save;
    const char* body;  // {rev} stands for the revision read
  };
  // The key test and quote rows send no file revision, so their refusal must come from the file's
  // state alone. The key test is also saved through a different route from the one that reads the
  // system.
  const Case cases[] = {
      {"systems/sBad.json", "/api/system?id=sBad", "PUT", "/api/system?id=sBad",
       R"({"rev":"{rev}","data":{"id":"sBad","customer":"New"}})"},
      {"systems/sKeys.json", "/api/system?id=sKeys", "POST", "/api/testkeys",
       R"({"id":"sKeys","act":"set","tech":"","order":"","desc":"","has":true})"},
      {"company/company.json", "/api/company", "PUT", "/api/company", R"({"rev":"{rev}","data":{"name":"New"}})"},
      {"zuriredu/quotes/Q-25-7.json", "/api/quote?id=Q-25-7", "POST", "/api/quote", R"({"id":"Q-25-7","base":""})"},
      {"zuriredu/employees.json", "/api/staff", "PUT", "/api/staff", R"({"rev":"{rev}","data":{"employees":[]}})"},
  };
  const std::string damaged = R"({"id":"x","customer":"Acme Lock","notes":"cut o)";
  // All the files are damaged before the first request, so each route meets its record in that
  // state from the start.
  for (const auto& c : cases) {
    fs::create_directories((data() / c.file).parent_path());
    std::ofstream(data() / c.file) << damaged;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Answer read = p.get(c.read);
    auto got = parsed(read.body);
    EXPECT_TRUE(got["unreadable"].asBool()) << read.status << " " << read.body;
    EXPECT_NE(got["error"].str().find(std::string("(") + c.file + " in the data folder)"), std::string::npos)
        << read.body;
    std::string body = c.body;
    // The 5 is the length of the {rev} mark. Only the first one in a body is filled in, and a body
    // without it is sent as it stands.
    if (auto at = body.find("{rev}"); at != std::string::npos) body.replace(at, 5, got["rev"].str());
    Answer save = p.send(c.method, c.save, body);
    EXPECT_EQ(save.status, 409) << save.body;
    EXPECT_TRUE(parsed(save.body)["unreadable"].asBool()) << save.body;
    EXPECT_EQ(readFile(data() / c.file), damaged);
  }
}

// A data folder that went away is reported; nothing makes it again, empty, under the same name.
TEST_F(ProgramTest, RemovedDataFolderIsNotMadeAgain) {
  Program& p = start();
  // Renaming takes the folder away under its known path while the program runs, much as a lost
  // network share would.
  fs::rename(data(), root_ / "away");
  for (const char* target : {"/api/dsettings", "/api/order?id=o25-3"}) {
    // One body serves both routes: the order needs the id to match its address, and the settings
    // take the techs.
    Answer a = p.send("PUT", target, R"({"rev":"","data":{"id":"o25-3","techs":["A"]}})");
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_EQ(a.body, "{\"error\":\"data folder not reachable\"}\n") << target;
  }
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(ProgramTest, FeedsSpliceStoredBytesAndMoveOnlyWhatChanged) {
  Program& p = start();  // a fresh folder gets its first operator before records arrive
  // The spacing, the line break inside and the one at the end must all turn up in the feed, since
  // the search below is for the exact stored text.
  const std::string sys1 = "{ \"id\" : \"s1\",\n  \"price\": 1.50, \"note\": \"<b>\" }\n";
  std::ofstream(data() / "systems/s1.json") << sys1;
  std::ofstream(data() / "systems/s2.json") << "not json";
  fs::create_directories(data() / "zuriredu/orders");
  const std::string ord = R"({"id":"o25-1001", "n":1e2})";
  std::ofstream(data() / "zuriredu/orders/o25-1001.json") << ord;

  Answer all = p.get("/api/data");
  ASSERT_EQ(all.status, 200);
  EXPECT_NE(all.body.find("\"systems\":[" + sys1 + "]"), std::string::npos) << all.body;
  EXPECT_NE(all.body.find("\"orders\":[" + ord + "]"), std::string::npos) << all.body;
  auto feed = parsed(all.body);
  EXPECT_EQ(feed["revs"].size(), 1u) << "a record that isn't JSON is left out";
  // With no settings file the feed leaves these members out altogether, whereas the revision feed
  // below gives an empty dsettingsRev.
  EXPECT_FALSE(feed.find("specs") || feed.find("dsettings") || feed.find("dsettingsRev"));
  EXPECT_EQ(feed["custom"], json::Value(true));

  auto before = parsed(p.get("/api/revs").body);
  // The fixed count makes a member added to the feed fail here, so that the loops below are looked
  // at again.
  ASSERT_EQ(before.size(), 12u);
  // The file that isn't JSON is counted here, though /api/data left it out: 2 revisions against 1.
  EXPECT_EQ(before["revs"].size(), 2u) << "the revision feed lists every record file";
  EXPECT_EQ(before["dsettingsRev"].str(), "");

  std::string orderRev = before["orderRevs"]["o25-1001"].str();
  Answer saved =
      p.send("PUT", "/api/order?id=o25-1001", R"({"rev":")" + orderRev + R"(","data":{"id":"o25-1001"}})");
  ASSERT_EQ(saved.status, 200);
  auto after = parsed(p.get("/api/revs").body);
  // Saving one order may move orderRevs and nothing else; a member that changed without cause
  // would make clients fetch again for nothing.
  for (const auto& [member, value] : before.object()) {
    if (member == "orderRevs") {
      EXPECT_NE(after[member], value);
    } else {
      EXPECT_EQ(after[member], value) << member;
    }
  }

  saved = p.send("PUT", "/api/dsettings", R"({"rev":"","data":{"techs":["A"]}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The settings now exist, so a second save as new is a conflict. Its empty data is dropped and
  // the answer gives what the first save stored.
  EXPECT_EQ(p.send("PUT", "/api/dsettings", R"({"rev":"","data":{}})").body,
            R"({"data":{"techs":["A"]},"rev":")" + parsed(saved.body)["rev"].str() + "\"}\n");
  auto last = parsed(p.get("/api/revs").body);
  // The comparison starts from the feed taken after the order was saved, so only the settings'
  // save lies between the two.
  for (const auto& [member, value] : after.object()) {
    if (member != "dsettingsRev") {
      EXPECT_EQ(last[member], value) << member;
    }
  }
  EXPECT_EQ(last["dsettingsRev"], parsed(saved.body)["rev"]);
}

TEST_F(ProgramTest, DataFolderChoice) {
  Program& p = start();
  fs::create_directories(root_ / "empty");
  fs::create_directories(root_ / "other/systems");
  // The systems folder with a record in it is what sets this folder apart from the empty one,
  // which is refused.
  std::ofstream(root_ / "other/systems/k1.json") << "{}";
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  };
  // The accepted choice comes last because it changes the folder in use. Its path is tidied first:
  // the blanks go, "./" falls away and "x/.." cancels out although no x exists, which leaves the
  // other folder.
  const Case cases[] = {
      {"relative", R"({"path":"data","mode":"use"})", 400,
       "Enter a full folder path, e.g. \\\\SERVER\\Share\\Keying or S:\\Keying"},
      {"missing", R"({"path":")" + (root_ / "nope").string() + R"(","mode":"use"})", 400,
       "This computer cannot open that folder. Check the path and the network connection."},
      {"no key systems", R"({"path":")" + (root_ / "empty").string() + R"(","mode":"use"})", 400,
       "That folder has no key systems in it. Use the same folder the key shop set in Tessary Bitwell "
       "(Settings tab > Data folder)."},
      {"good", R"({"path":" )" + (root_ / "other/./x/..").string() + R"( ","mode":"use"})", 200, ""},
  };
  for (const auto& c : cases) {
    Answer a = p.send("POST", "/api/datadir", c.body);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    if (!c.error.empty()) {
      EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.name;
    }
  }
  EXPECT_EQ(parsed(p.get("/api/info").body)["dataDir"].str(), (root_ / "other").string());
  // The choice is also written to the program's own settings, in its tidied form and outside the
  // data folder.
  auto saved = parsed(readFile(root_ / "appdata/TessaryZuriredu/settings.json"));
  EXPECT_EQ(saved["dataDir"].str(), (root_ / "other").string());
  EXPECT_EQ(p.send("PUT", "/api/datadir", "{}").status, 405);

  // Following the key shop program, whose folder holds no data here: the feeds answer 503.
  Answer shop = p.send("POST", "/api/datadir", R"({"mode":"shop"})");
  ASSERT_EQ(shop.status, 200);
  EXPECT_EQ(parsed(shop.body)["dataDir"].str(), (root_ / "appdata/TessaryBitwell").string());
  EXPECT_EQ(p.get("/api/revs").status, 503);
  Answer all = p.get("/api/data");
  EXPECT_EQ(all.status, 503);
  EXPECT_EQ(parsed(all.body)["dataDir"].str(), (root_ / "appdata/TessaryBitwell").string());
  EXPECT_EQ(p.send("POST", "/api/nextno?kind=wo").body, "data folder not reachable\n");
}

// The top bar's logo: the shop's own picture once it has one, else the app's built-in one.
TEST_F(ProgramTest, CompanyLogoFallsBackToTheBuiltInPicture) {
  Program& p = start();
  Answer builtIn = p.get("/company/logo.png");
  EXPECT_EQ(builtIn.status, 200);
  EXPECT_EQ(builtIn.header("content-type"), "image/png");
  EXPECT_EQ(builtIn.body, p.get("/logo.png").body);
  EXPECT_FALSE(builtIn.body.empty());
  Answer print = p.get("/company/logo_print.jpg");
  EXPECT_EQ(print.header("content-type"), "image/jpeg");
  EXPECT_EQ(print.body, p.get("/logo_print.jpg").body);

  fs::create_directories(data() / "company");
  // The content isn't an image, so the match shows that the shop's file is sent as it is. It is
  // picked up without a restart.
  std::ofstream(data() / "company/logo.png") << "shop's own picture";
  Answer own = p.get("/company/logo.png");
  EXPECT_EQ(own.body, "shop's own picture");
  EXPECT_EQ(own.header("cache-control"), "no-cache");
}

TEST_F(ProgramTest, NextNumberRoute) {
  Program& p = start();
  Answer wo = p.send("POST", "/api/nextno?kind=wo");
  ASSERT_EQ(wo.status, 200);
  std::string no = parsed(wo.body)["no"].str();
  // The order is named both by its number and by its id, which is the number with an o in front.
  // It was never saved, so the number comes from the request.
  Answer inv = p.send("POST", "/api/nextno?kind=inv&order=" + no + "&id=o" + no);
  EXPECT_EQ(parsed(inv.body)["no"].str(), no) << "the invoice takes its work order's number";
  EXPECT_EQ(p.send("POST", "/api/nextno?kind=po").body, "bad kind\n");
  // The kind is a valid one here, so the refusal is for the method: a number is given out only on
  // a POST.
  EXPECT_EQ(p.get("/api/nextno?kind=wo").status, 405);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
