// Moving a shop: packed up on one set-up cluster (the old server), restored on another (the new
// one), each with its own settings folder; the page's services are fakes in the service table.
#include "shared/cmd/tessarysetup/move.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "shared/cmd/tessarysetup/fakesvc_test.h"
#include "shared/cmd/tessarysetup/movefile.h"
#include "shared/cmd/tessarysetup/serverapi.h"
#include "shared/cmd/tessarysetup/services.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/dbserver/server.h"
#include "shared/platform/services.h"
#include "shared/store/mount.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"
#include "tests/support/db.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::setup {
namespace {

namespace fs = std::filesystem;
using tessary::testing::ScopedEnv;
using tessary::testing::TempDir;

std::string firstLine(const char* envName) {
  const char* f = std::getenv(envName);
  if (f == nullptr) return "";
  std::ifstream in(f);
  std::string line;
  std::getline(in, line);
  return line;
}

using tessary::testing::dsnValue;
std::string setting(const std::string& dsn, const char* key) { return dsnValue(dsn, key); }

std::string errorOf(const Result<json::Value>& r) { return r ? "(no error)" : r.error().message(); }

class Move : public ::testing::Test {
 protected:
  void SetUp() override {
    oldAdmin = firstLine("TESSARY_TEST_PG_SERVER_FILE");
    newAdmin = firstLine("TESSARY_TEST_PG_SERVER2_FILE");
    ASSERT_FALSE(oldAdmin.empty() || newAdmin.empty()) << "no set-up clusters: run through ctest";
    env.set("TESSARY_PROGRAMDATA", (tmp / "machine").string());
    env.set("TESSARY_SERVICES", (tmp / "services").string());
    env.set("TESSARY_MOVE_MEDIA", (tmp / "media").string());
    env.set("HOME", (tmp / "home").string());
    for (const char* d : {"old", "new", "media/STICK", "media/FULL", "home/Desktop"}) fs::create_directories(tmp / d);
    prevPause = setRestartPauseForTest([](std::chrono::milliseconds) {});
    prevSettle = setMoveSettleForTest(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    setRestartPauseForTest(prevPause);
    setMoveSettleForTest(prevSettle);
    if (auto scm = platform::ServiceManager::connect()) scm->stop("TessaryRovarin");
  }
  // Which computer the code under test runs on: its settings and its PostgreSQL.
  void on(const std::string& computer) {
    const std::string& admin = computer == "old" ? oldAdmin : newAdmin;
    env.set("TESSARY_CONFIG_DIR", (tmp / computer).string());
    env.set("TESSARY_SETUP_ADMIN_DSN", admin);
    env.set("TESSARY_SETUP_PG_PORT", setting(admin, "port"));
  }
  std::string info(const std::string& key) {
    auto cfg = dbserver::serverConfig();
    EXPECT_TRUE(cfg);
    auto s = dbserver::Session::connect(dbserver::OwnerDSN(*cfg));
    EXPECT_TRUE(s);
    auto r = s->query("SELECT value FROM wdl_info WHERE key = $1", {key});
    return r && !r->empty() ? (*r)[0][0] : "(none)";
  }
  void setInfoValue(const std::string& key, const std::string& value) {
    auto cfg = dbserver::serverConfig();
    ASSERT_TRUE(cfg);
    auto s = dbserver::Session::connect(dbserver::OwnerDSN(*cfg));
    ASSERT_TRUE(s);
    ASSERT_TRUE(dbserver::setInfo(*s, {{key, value}}));
  }
  void fakeService(const std::string& name) { testkit::fakeService(tmp.path(), name); }
  int starts(const std::string& name, int atLeast = 0) { return testkit::starts(tmp.path(), name, atLeast); }

  TempDir tmp;
  ScopedEnv env;
  std::string oldAdmin, newAdmin;
  PauseFn prevPause;
  std::chrono::milliseconds prevSettle{};
};

TEST_F(Move, PackUpUndoAndRestoreOnTheNewServer) {
  // The old server with a known data folder in it.
  fs::path data = tmp / "data";
  fs::create_directories(data / "zuriredu");
  fs::create_directories(data / "empty");
  std::ofstream(data / "zuriredu" / "a.json") << "{\"a\":1}";
  std::ofstream(data / "zuriredu" / "b.json") << "{\"b\":2}";
  on("old");
  auto set = setUpServer(json::parse(R"({"shop": "Acme: Locks", "importFrom": ")" + data.string() +
                                     R"(", "replace": true, "port": )" + setting(oldAdmin, "port") + "}")
                             .value());
  ASSERT_TRUE(set) << errorOf(set);
  setInfoValue("update_url", " https://updates.example/ ");
  setInfoValue("update_channel", "beta");
  fakeService("TessaryRovarin");
  fakeService("TessaryZuriredu");
  ASSERT_TRUE(svcControl("TessaryRovarin", true));
  ASSERT_EQ(starts("TessaryRovarin", 1), 1);  // its program runs before it is restarted

  // The listing offers the stick first, then the desktop.
  json::Value listed = apiMove();
  EXPECT_EQ(listed.memberText("role"), "server");
  const auto& places = listed["places"].array();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].memberText("label"), (tmp / "media" / "FULL").string() + " - USB stick / removable drive");
  EXPECT_TRUE(places[0]["removable"].asBool());
  EXPECT_EQ(places[2].memberText("label"), "This computer's Desktop (copy it to the new computer yourself)");

  EXPECT_EQ(errorOf(moveExport("  ")), "choose where to save the move file");
  EXPECT_EQ(errorOf(moveExport((tmp / "nostick").string())),
            (tmp / "nostick").string() + " can't be opened - is the USB stick plugged in?");

  // A stick that can't take the file: the mark goes again, no ".partial" left, services untouched.
  for (int m = 0; m < 2; ++m) {
    auto c = timefmt::civil(now() + std::chrono::minutes(m), timefmt::Zone::local());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d", c.year, c.month, c.day, c.hour, c.minute);
    fs::create_directories(tmp / "media" / "FULL" / (std::string("Tessary move - Acme  Locks - ") + stamp + ".tessarymove.partial"));
  }
  auto full = moveExport((tmp / "media" / "FULL").string());
  EXPECT_TRUE(errorOf(full).starts_with("the move file couldn't be made (nothing was changed - this server carries on as before): "))
      << errorOf(full);
  EXPECT_EQ(info("moved"), "(none)");
  EXPECT_EQ(svcState("TessaryRovarin").state, "running");
  for (const auto& e : fs::directory_iterator(tmp / "media" / "FULL"))
    EXPECT_FALSE(fs::is_regular_file(e.path())) << e.path();
  // ... and one that fills up while the archive is written (a file size limit on this process):
  // the same, and nothing of the half-written archive left on it.
  {
    fs::create_directories(tmp / "small");
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    auto prevSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 300;  // the staged files fit, the archive doesn't
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto filled = moveExport((tmp / "small").string());
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, prevSignal);
    EXPECT_TRUE(errorOf(filled).starts_with(
        "the move file couldn't be made (nothing was changed - this server carries on as before): "))
        << errorOf(filled);
    EXPECT_EQ(info("moved"), "(none)");
    EXPECT_EQ(svcState("TessaryRovarin").state, "running");
    EXPECT_TRUE(fs::is_empty(tmp / "small"));
    EXPECT_FALSE(fs::exists(moveTmpDir()));
  }

  // Packing up: the mark is set before the data is read, and from then on the store refuses to save.
  setMoveSettleForTest(std::chrono::milliseconds(1500));
  std::string seenDuringWait;
  std::thread watcher([&] {
    auto cfg = dbserver::serverConfig();
    auto db = cfg ? store::pg::Open(cfg->DSN(), cfg->office) : Result<std::shared_ptr<store::pg::DB>>(fail(cfg.error()));
    if (!db) return;
    store::pg::MovedGate gate((*db)->pool(), std::chrono::nanoseconds(0));
    for (int i = 0; i < 200 && seenDuringWait.empty(); ++i) {
      if (auto st = gate.check(); !st) {
        bool packedYet = false;
        for (const auto& e : fs::directory_iterator(tmp / "media" / "STICK")) packedYet = true, (void)e;
        seenDuringWait = packedYet ? "packed before the mark" : st.error().message();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto packed = moveExport((tmp / "media" / "STICK").string());
  watcher.join();
  setMoveSettleForTest(std::chrono::milliseconds(0));
  EXPECT_TRUE(seenDuringWait.starts_with("Tessary is read-only: the shop's server moved to a new computer")) << seenDuringWait;
  // The file on the stick, the running service stopped and named in the mark.
  ASSERT_TRUE(packed) << errorOf(packed);
  std::string file = (*packed).memberText("file");
  EXPECT_EQ(fs::path(file).parent_path(), tmp / "media" / "STICK");
  EXPECT_TRUE(fs::path(file).filename().string().starts_with("Tessary move - Acme  Locks - ")) << file;
  EXPECT_EQ((*packed).memberNumber("files"), "2");
  EXPECT_EQ((*packed).memberNumber("stopped"), "1");
  EXPECT_EQ(svcState("TessaryRovarin").state, "stopped");
  EXPECT_NE(info("moved").find(file), std::string::npos) << info("moved");
  EXPECT_NE(info("moved").find("TessaryRovarin"), std::string::npos) << info("moved");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(moveTmpDir()));
  {
    // A program still pointed at the old server reads on, but its save is refused.
    auto cfg = dbserver::serverConfig();
    ASSERT_TRUE(cfg);
    auto db = store::pg::Open(cfg->DSN(), cfg->office);
    ASSERT_TRUE(db) << db.error().message();
    auto gate = std::make_shared<store::pg::MovedGate>((*db)->pool());
    auto fsys = store::Guard(*db, [gate] { return gate->check(); });
    EXPECT_EQ(fsys->ReadFile("zuriredu/a.json").value_or("(unreadable)"), "{\"a\":1}");
    auto saved = fsys->WriteFile("zuriredu/c.json", "{}", false);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message().find("Tessary is read-only: the shop's server moved to a new computer"),
              std::string::npos)
        << saved.error().message();
  }

  // The file reads back: manifest first, then folders and files in walk order, with their times.
  auto m = readMoveManifest(file);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->shop, "Acme: Locks");
  EXPECT_EQ(m->files, 2);
  EXPECT_EQ(m->bytes, 14);
  EXPECT_EQ(m->info.at("update_url"), "https://updates.example/");
  EXPECT_EQ(m->setup, kVersion);
  {
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"tessary-move.json", "data/empty/", "data/zuriredu/",
                                               "data/zuriredu/a.json", "data/zuriredu/b.json"}));
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "data/zuriredu/a.json", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    struct stat orig {};
    ASSERT_EQ(::stat((data / "zuriredu" / "a.json").c_str(), &orig), 0);
    // Zip times go in two-second steps.
    EXPECT_NEAR(static_cast<double>(st.mtime), static_cast<double>(orig.st_mtime), 1.0) << "the row's time travels";
    // Folders stored as they are, files and the manifest deflated; each entry says what it is.
    ASSERT_EQ(zip_stat(z, "data/empty/", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    EXPECT_EQ(st.size, 0u);
    ASSERT_EQ(zip_stat(z, "tessary-move.json", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    for (const char* name : {"data/empty/", "data/zuriredu/a.json"}) {
      zip_uint8_t opsys = 0;
      zip_uint32_t attr = 0;
      ASSERT_EQ(zip_file_get_external_attributes(z, static_cast<zip_uint64_t>(zip_name_locate(z, name, 0)), 0,
                                                 &opsys, &attr),
                0);
      EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
      mode_t mode = attr >> 16;
      EXPECT_TRUE(std::string(name).ends_with("/") ? S_ISDIR(mode) : S_ISREG(mode)) << name;
    }
    // The manifest: its keys in their order, indented by two blanks.
    zip_file_t* mf = zip_fopen(z, "tessary-move.json", 0);
    ASSERT_NE(mf, nullptr);
    std::string text(4096, '\0');
    text.resize(static_cast<size_t>(zip_fread(mf, text.data(), text.size())));
    zip_fclose(mf);
    EXPECT_TRUE(text.starts_with("{\n  \"kind\": \"tessary-move\",\n  \"version\": 1,\n")) << text;
    size_t at = 0;
    for (const char* key : {"\"kind\"", "\"version\"", "\"shop\"", "\"from\"", "\"at\"", "\"files\"",
                            "\"bytes\"", "\"info\"", "\"setup\""}) {
      size_t next = text.find(key, at);
      EXPECT_NE(next, std::string::npos) << key << " in order in " << text;
      if (next != std::string::npos) at = next;
    }
    zip_discard(z);
  }
  auto found = apiMove()["files"].array();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].memberText("path"), file);
  EXPECT_EQ(apiMove()["moved"].memberText("file"), file);

  auto again = moveExport((tmp / "media" / "STICK").string());
  EXPECT_EQ(errorOf(again), "this server was already packed up for a move (" + file + ") - use that file, or Undo first");

  // The new computer was set up once before and carries a moved mark of its own (it was an old
  // server once): the restore leaves no mark behind.
  on("new");
  auto before = setUpServer(
      json::parse(R"({"shop": "Trial", "alone": true, "port": )" + setting(newAdmin, "port") + "}").value());
  ASSERT_TRUE(before) << errorOf(before);
  setInfoValue("moved", R"({"at":"2026-01-02T03:04:05Z","from":"older-pc"})");

  // Restored on the new server: the move file's shop fills the empty name, the settings arrive.
  auto restored = setUpServer(json::parse(R"({"restore": " )" + file + R"( ", "port": )" +
                                          setting(newAdmin, "port") + "}")
                                  .value());
  ASSERT_TRUE(restored) << errorOf(restored);
  EXPECT_EQ((*restored).memberText("imported"), "2 files in 2 folders (0.0 MB) from " + m->from + "'s move file");
  EXPECT_EQ(store::pg::LoadConfig()->shop, "Acme: Locks");
  EXPECT_EQ(info("update_url"), "https://updates.example/");
  EXPECT_EQ(info("update_channel"), "beta");
  EXPECT_EQ(info("moved"), "(none)");
  EXPECT_FALSE(fs::exists(restoreTmpDir()));
  {
    auto cfg = dbserver::serverConfig();
    ASSERT_TRUE(cfg);
    auto db = store::pg::Open(dbserver::OwnerDSN(*cfg), cfg->office);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ((*db)->ReadFile("zuriredu/b.json").value_or("(missing)"), "{\"b\":2}");
    auto empty = (*db)->Stat("empty");
    EXPECT_TRUE(empty && empty->isDir) << "the empty folder arrives too";
  }

  // Undo on the old server: the mark goes, exactly the stopped service starts again.
  on("old");
  auto undone = moveUndo();
  ASSERT_TRUE(undone) << errorOf(undone);
  EXPECT_EQ(info("moved"), "(none)");
  EXPECT_EQ(svcState("TessaryRovarin").state, "running");
  EXPECT_EQ(starts("TessaryRovarin", 2), 2);
  EXPECT_EQ(starts("TessaryZuriredu"), 0);
  EXPECT_EQ(info("update_channel"), "beta");
  EXPECT_EQ(errorOf(moveUndo()), "this server isn't moving");

  // The final mark can't be written (the database refuses it): the file is still reported, and the
  // log names the stopped services, so the undo can be finished by hand.
  auto cfg = dbserver::serverConfig();
  ASSERT_TRUE(cfg);
  const std::string shopDb = oldAdmin + " dbname=" + cfg->database;
  tessary::testing::query(
      shopDb,
      "CREATE FUNCTION refuse_final_mark() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.key = 'moved' AND NEW.value LIKE '%\"file\"%' THEN RAISE EXCEPTION 'disk full'; "
      "END IF; RETURN NEW; END $$");
  tessary::testing::query(shopDb,
                          "CREATE TRIGGER refuse_final_mark BEFORE INSERT OR UPDATE ON wdl_info FOR EACH ROW "
                          "EXECUTE FUNCTION refuse_final_mark()");
  // Enough data that the archive takes a while to write: nothing in the folder is open to others
  // meanwhile (the move file holds the shop's data).
  {
    auto db = store::pg::Open(dbserver::OwnerDSN(*cfg), cfg->office);
    ASSERT_TRUE(db) << db.error().message();
    std::mt19937 rng(7);
    std::string noise(8 << 20, '\0');
    for (auto& ch : noise) ch = static_cast<char>(rng());
    ASSERT_TRUE((*db)->WriteFile("zuriredu/big.bin", noise, false));
  }
  std::atomic<bool> exported{false};
  std::set<std::string> seen, open;
  std::thread looker([&] {
    while (!exported) {
      std::error_code ec;
      for (auto it = fs::directory_iterator(tmp / "home" / "Desktop", ec);
           !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        seen.insert(it->path().filename().string());
        if ((st.st_mode & 077) != 0) open.insert(it->path().filename().string());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto unmarked = moveExport((tmp / "home" / "Desktop").string());
  exported = true;
  looker.join();
  EXPECT_TRUE(open.empty()) << *open.begin();
  EXPECT_GE(seen.size(), 2u) << "the file was seen while it was written";
  tessary::testing::query(shopDb, "DROP FUNCTION refuse_final_mark() CASCADE");
  ASSERT_TRUE(unmarked) << errorOf(unmarked);
  EXPECT_TRUE(fs::exists((*unmarked).memberText("file")));
  EXPECT_EQ(svcState("TessaryRovarin").state, "stopped");
  std::string log = tessary::testing::readFile(logPath());
  EXPECT_NE(log.find("move: the final mark couldn't be written ("), std::string::npos) << log;
  EXPECT_NE(log.find("; services stopped: TessaryRovarin"), std::string::npos) << log;
  EXPECT_EQ(info("moved").find("\"file\""), std::string::npos) << info("moved");
  ASSERT_TRUE(moveUndo());
}

}  // namespace
}  // namespace tessary::setup
