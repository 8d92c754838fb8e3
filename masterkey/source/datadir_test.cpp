/*
 * Calls the data-folder, whole-data and revision handlers, the legacy split, the settings and the
 * local-folder lookup inside the test process, then checks both the answers and the files left on
 * disk. Each test starts with its own TempFolders, whose data() is the current data folder and
 * whose local() holds settings.json. The handlers take no folder as an argument, so a folder
 * switched by one call is what the next one sees, and steps within a test depend on their order.
 * Many comparisons are on exact bytes, because stored records must pass through unchanged.
 */
#include "masterkey/source/datadir.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstdlib>

#include "masterkey/source/feeds.h"
#include "masterkey/source/folders.h"
#include "masterkey/source/settings.h"
#include "masterkey/source/testsupport.h"
#include "shared/store/disk.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::readFile;
using testing::TempFolders;
using testing::writeFile;

// Joins the text without escaping, so a path given here must hold no quote or backslash:
// post("Keying", "use") gives {"path":"Keying","mode":"use"}.
std::string post(const std::string& path, const std::string& mode) {
  return R"({"path":")" + path + R"(","mode":")" + mode + "\"}";
}

TEST(DataFolderSwitch, UseMoveAndLocalRules) {
  TempFolders dirs;
  writeFile(dirs.data() / "systems/lobby.json", R"({"id":"lobby"})");
  auto full = [&](const char* name) { return (dirs.root() / name).string(); };
  // These three records are the "3 key systems" that the refusal of a move counts.
  writeFile(dirs.root() / "busy/systems/a1x.json", "{}");
  writeFile(dirs.root() / "busy/systems/a2x.json", "{}");
  writeFile(dirs.root() / "busy/systems/a3x.json", "{}");
  struct Case {
    std::string body;
    int status;
    std::string error;    // the answer's error, when refused
    std::string dataDir;  // the data folder afterwards
  };
  const std::string data = dirs.data().string();
  // The order matters, since a case starts from the folder the one before left. The move onto data
  // counts as the folder in use because both requests before it were refused. The switch to busy
  // gives the empty path something to return from, and the last case shows that "local" ignores
  // the path sent with it.
  const Case cases[] = {
      {post("Keying", "use"), 400, "Enter a full folder path, e.g. \\\\SERVER\\Share\\Keying or S:\\Keying",
       data},
      {post(full("busy"), "move"), 409,
       "That folder already holds 3 key systems. Choose \"Use the data already there\" instead, or pick an "
       "empty folder.",
       data},
      {post(data, "move"), 200, "", data},  // the folder in use: nothing to copy
      {post(full("busy"), "use"), 200, "", full("busy")},
      {post("", "use"), 200, "", dirs.local().string()},
      {post(full("elsewhere"), "local"), 200, "", dirs.local().string()},
  };
  for (const auto& c : cases) {
    auto a = call(handleDataDir, "POST", "/api/datadir", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << " " << a.body;
    if (!c.error.empty()) {
      EXPECT_EQ(a.json()["error"].str(), c.error) << c.body;
    }
    // Checked after refusals too: a 400 or 409 must leave the folder in use as it was.
    EXPECT_EQ(dataDir(), c.dataDir) << c.body;
    if (a.status == 200) {
      // Shared means no more than that the folder isn't this computer's local one.
      EXPECT_EQ(a.json()["shared"].asBool(), c.dataDir != dirs.local().string());
      // The local folder is saved as empty, any other as itself.
      EXPECT_EQ(loadSettings().dataDir, c.dataDir == dirs.local().string() ? "" : c.dataDir) << c.body;
    }
  }
  // Valid JSON that isn't an object is refused like a bad path, not taken as an empty request.
  EXPECT_EQ(call(handleDataDir, "POST", "/api/datadir", "[]").status, 400);
  EXPECT_EQ(call(handleDataDir, "PUT", "/api/datadir", "{}").status, 405);
  // Still the local folder that the last case chose, so the two refused requests changed nothing.
  auto got = call(handleDataDir, "GET", "/api/datadir").json();
  EXPECT_EQ(got["localDir"].str(), dirs.local().string());
  EXPECT_FALSE(got["shared"].asBool());
}

// A move copies chosen kinds of data, not the whole tree: the five files in the list go along,
// while company, scanlayouts.json and the quotes stay behind.
TEST(DataFolderSwitch, MoveCopiesThisComputersDataOnly) {
  TempFolders dirs;
  const std::pair<const char*, const char*> copied[] = {{"systems/lobby.json", "L"},
                                                        {"images/lobby-1.jpg", "I"},
                                                        {"documents/d1.pdf", "D"},
                                                        {"zuriredu/orders/o1.json", "O"},
                                                        {"specs.json", "S"}};
  for (const auto& [path, text] : copied) writeFile(dirs.data() / path, text);
  writeFile(dirs.data() / "company/company.json", "C");
  writeFile(dirs.data() / "scanlayouts.json", "X");
  writeFile(dirs.data() / "zuriredu/quotes/q1.json", "Q");
  // The target isn't empty, but it holds no key systems, so the move goes ahead. Its d1.pdf has
  // the name of a file being copied and must win over the incoming "D".
  writeFile(dirs.root() / "target/documents/d1.pdf", "already there");

  auto a = call(handleDataDir, "POST", "/api/datadir", post((dirs.root() / "target").string(), "move"));
  ASSERT_EQ(a.status, 200) << a.body;
  fs::path target = dirs.root() / "target";
  for (const auto& [path, text] : copied) {
    // Left out here because the target had its own copy, which is checked on its own below.
    if (std::string(path) != "documents/d1.pdf") {
      EXPECT_EQ(readFile(target / path), text) << path;
    }
  }
  EXPECT_EQ(readFile(target / "documents/d1.pdf"), "already there");
  EXPECT_FALSE(fs::exists(target / "company"));
  EXPECT_FALSE(fs::exists(target / "scanlayouts.json"));
  EXPECT_FALSE(fs::exists(target / "zuriredu/quotes"));
  EXPECT_FALSE(fs::exists(target / ".write-test"));
}

TEST(LegacyStore, SplitOnceIntoRecords) {
  TempFolders dirs;
  // Built to trip a splitter that merely looks for brackets and commas: one name holds "a, [b]",
  // and one element is a plain string with an escaped quote and a bracket. The ids "x" and "a b c"
  // aren't usable, so five elements give two records. The 1.50 and the uneven spacing show whether
  // bytes are copied or numbers printed anew.
  const std::string legacy =
      R"({"specs": {"kw1": {"d": 7}}, "systems": [ {"name": "a, [b]", "id": "lobby", "n": 1.50}, {"id":"x"},{"id":"a b c"},"te\"xt]",{"id":"wing-2"}]})";
  // A folder that already has records is left alone.
  writeFile(dirs.root() / "old/data.json", legacy);
  // An empty systems folder is enough to count as already having records.
  fs::create_directories(dirs.root() / "old/systems");
  splitLegacy((dirs.root() / "old").string());
  EXPECT_TRUE(fs::exists(dirs.root() / "old/data.json"));
  EXPECT_FALSE(fs::exists(dirs.root() / "old/specs.json"));

  // The first whole-data request splits it and already lists its systems.
  writeFile(dirs.data() / "data.json", legacy);
  auto a = call(handleData, "GET", "/api/data");
  ASSERT_EQ(a.status, 200) << a.body;
  auto systems = a.json()["systems"];
  ASSERT_EQ(systems.array().size(), 2u) << a.body;
  // The same bytes as in the old file, down to 1.50 and the spaces after the colons.
  EXPECT_EQ(readFile(dirs.data() / "systems/lobby.json"), R"({"name": "a, [b]", "id": "lobby", "n": 1.50})");
  EXPECT_EQ(readFile(dirs.data() / "systems/wing-2.json"), R"({"id":"wing-2"})");
  EXPECT_EQ(systems.array()[1]["id"].str(), "wing-2");
  EXPECT_EQ(readFile(dirs.data() / "specs.json"), R"({"kw1": {"d": 7}})");
  EXPECT_FALSE(fs::exists(dirs.data() / "data.json"));
  // The old file is renamed, not deleted, so its full text is still there, with the elements that
  // became no record.
  EXPECT_EQ(readFile(dirs.data() / "data.json.migrated"), legacy);

  // Not JSON: nothing is split, the file stays.
  writeFile(dirs.root() / "bad/data.json", "{\"systems\":[");
  splitLegacy((dirs.root() / "bad").string());
  EXPECT_TRUE(fs::exists(dirs.root() / "bad/data.json"));
  // A systems folder left here would make a later split pass this folder by, as it did for "old"
  // above.
  EXPECT_FALSE(fs::exists(dirs.root() / "bad/systems"));
}

// A full disk part-way through the split: data.json stays, nothing is called migrated, the
// failure is in the data-folder answer, and the next try finishes without writing anything twice.
TEST(LegacyStore, AFailedWriteKeepsDataJsonForTheNextTry) {
  TempFolders dirs;
  const std::string lobby = R"({"id":"lobby","notes":")" + std::string(2000, 'a') + R"("})";
  const std::string wing = R"({"id":"wing-2","notes":")" + std::string(2000, 'b') + R"("})";
  const std::string legacy = R"({"specs":{"kw1":{"d":7}},"systems":[)" + lobby + "," + wing + "]}";
  writeFile(dirs.data() / "data.json", legacy);
  // The lobby record takes 2025 bytes and the wing record 2026, so after the first one fewer than
  // 1000 of the 3000 are left.
  store::setDiskSpaceForTest(3000);  // the marker and the first record fit, the second doesn't
  auto failed = splitLegacy(dirs.data().string());
  // Lifted before the first assertion: a failed ASSERT leaves the test at once, and the limit
  // would then hold for the tests after it.
  store::setDiskSpaceForTest(-1);
  ASSERT_FALSE(failed);
  // The message must name the record that didn't fit, not just say that the split failed.
  EXPECT_NE(failed.error().message().find("key system wing-2"), std::string::npos) << failed.error().message();
  EXPECT_EQ(readFile(dirs.data() / "data.json"), legacy);
  EXPECT_FALSE(fs::exists(dirs.data() / "data.json.migrated"));
  EXPECT_FALSE(fs::exists(dirs.data() / "systems/wing-2.json"));
  // The split was called directly, not through this handler, so its failure has to be remembered
  // between calls to show up here.
  auto folder = call(handleDataDir, "GET", "/api/datadir");
  EXPECT_NE(folder.json()["legacyError"].str().find("couldn't be split into key systems"), std::string::npos)
      << folder.body;

  // The next start: the record written before is kept as it is, the rest is written.
  fs::last_write_time(dirs.data() / "systems/lobby.json", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Read back instead of reusing the value set, since the file system may round it.
  auto before = fs::last_write_time(dirs.data() / "systems/lobby.json");
  // The systems folder exists by now, which alone would make the split leave everything as it is.
  // A split that was begun but not finished must go on all the same.
  ASSERT_TRUE(splitLegacy(dirs.data().string()));
  EXPECT_EQ(fs::last_write_time(dirs.data() / "systems/lobby.json"), before);
  EXPECT_EQ(readFile(dirs.data() / "systems/lobby.json"), lobby);
  EXPECT_EQ(readFile(dirs.data() / "systems/wing-2.json"), wing);
  EXPECT_EQ(readFile(dirs.data() / "specs.json"), R"({"kw1":{"d":7}})");
  EXPECT_EQ(readFile(dirs.data() / "data.json.migrated"), legacy);
  EXPECT_FALSE(fs::exists(dirs.data() / "data.json"));
  EXPECT_FALSE(fs::exists(dirs.data() / "data.json.splitting"));
  // Success clears the remembered failure, and the member is then absent, not an empty text.
  EXPECT_EQ(call(handleDataDir, "GET", "/api/datadir").json().find("legacyError"), nullptr);
}

TEST(Feeds, EmptyFolderShapes) {
  TempFolders dirs;
  auto data = call(handleData, "GET", "/api/data");
  ASSERT_EQ(data.status, 200);
  // With no specs.json the answer has neither "specs" nor "specsRev", whereas /api/revs below
  // reports an empty "specsRev".
  EXPECT_EQ(data.body,
            R"({"dataDir":")" + dirs.data().string() +
                R"(","shared":true,"database":"","systems":[],"revs":{},"orders":[],"orderRevs":{}})" + "\n");
  auto revs = call(handleRevs, "GET", "/api/revs");
  EXPECT_EQ(revs.body,
            R"({"revs":{},"specsRev":"","orderRevs":{},"quotesRev":"","posRev":"0-0-0|0","paidRev":""})"
            "\n");
  // This folder was never created. Both handlers must say it can't be reached, since empty lists
  // would look like lost data.
  setDataDir((dirs.root() / "gone").string());
  EXPECT_EQ(call(handleRevs, "GET", "/api/revs").body, "{\"error\":\"data folder not reachable\"}\n");
  EXPECT_EQ(call(handleData, "GET", "/api/data").status, 503);
}

TEST(Feeds, StoredBytesSplicedAndDamagedRecordsOnlyInRevs) {
  TempFolders dirs;
  writeFile(dirs.data() / "systems/b-1.json", R"({"id": "b-1", "n": 2.50})");
  // Cut off after the key, so it can't be parsed, though its name is that of a normal record.
  writeFile(dirs.data() / "systems/bad.json", R"({"id": )");
  writeFile(dirs.data() / "specs.json", R"({ "kw1" : 1.0 })");
  auto data = call(handleData, "GET", "/api/data");
  // The odd spaces and the 1.0 survive only if the stored text is put into the answer as it is.
  EXPECT_NE(data.body.find(R"("specs":{ "kw1" : 1.0 },"specsRev":")"), std::string::npos) << data.body;
  EXPECT_NE(data.body.find(R"("systems":[{"id": "b-1", "n": 2.50}])"), std::string::npos) << data.body;
  auto revs = call(handleRevs, "GET", "/api/revs").json();
  // The damaged record counts among the revisions here, but the whole-data answer leaves it out of
  // its own revs as well as its systems: two against one.
  EXPECT_EQ(revs["revs"].object().size(), 2u);
  EXPECT_EQ(data.json()["revs"].object().size(), 1u);
}

TEST(LocalSettingsFile, UnreadableFileKeptBeforeASave) {
  TempFolders dirs;
  // The closing brace is missing, so the whole file fails to parse and none of its fields is
  // taken, not even the well-formed ones.
  writeFile(dirs.local() / "settings.json", R"({"dataDir": 5, "mobile": "on", "docOperator": "ann")");
  LocalSettings s = loadSettings();
  EXPECT_EQ(s.dataDir, "");
  s.dataDir = "/srv/keys";
  ASSERT_TRUE(saveSettings(s));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dirs.local())) {
    // The rest of the name varies, so the kept file is found by its start.
    if (e.path().filename().string().starts_with("settings.json.bad-")) {
      ++kept;
      EXPECT_EQ(readFile(e.path()), R"({"dataDir": 5, "mobile": "on", "docOperator": "ann")");
    }
  }
  EXPECT_EQ(kept, 1);
  // Fields that are empty aren't written, and nothing from the broken file slips into the new one.
  EXPECT_EQ(readFile(dirs.local() / "settings.json"), "{\n  \"dataDir\": \"/srv/keys\"\n}");

  // A whole file keeps every field it had; only the changed one is replaced.
  writeFile(dirs.local() / "settings.json",
            R"({"dataDir":"","mobileOff":true,"mobile":"off","docOperator":"ann"})");
  s = loadSettings();
  s.dataDir = "/srv/x";
  ASSERT_TRUE(saveSettings(s));
  EXPECT_EQ(readFile(dirs.local() / "settings.json"),
            "{\n  \"dataDir\": \"/srv/x\",\n  \"mobileOff\": true,\n  \"mobile\": \"off\",\n  "
            "\"docOperator\": \"ann\"\n}");
}

// Two changes of different settings at the same moment (the companion's choice written while the
// documents' sender is picked) both stay.
TEST(LocalSettingsFile, ChangesAtOnceKeepEachOther) {
  TempFolders dirs;
  // A lost change depends on how the two threads happen to meet, so one round would prove little.
  for (int round = 0; round < 50; ++round) {
    // Emptied for each round; otherwise an "on" from an earlier round would hide a lost change.
    writeFile(dirs.local() / "settings.json", "{}");
    std::string who = "Ann " + std::to_string(round);
    std::thread mobile([] { ASSERT_TRUE(updateSettings([](LocalSettings& s) { s.mobile = "on"; })); });
    std::thread pick([&] { ASSERT_TRUE(updateSettings([&](LocalSettings& s) { s.docOperator = who; })); });
    // Both threads must end before the round does, because the second one refers to who.
    mobile.join();
    pick.join();
    LocalSettings s = loadSettings();
    ASSERT_EQ(s.mobile, "on") << round;
    ASSERT_EQ(s.docOperator, who) << round;
  }
}

// Finding the folder also does the moving: appDataDir() merges or renames the older folders before
// it returns a path.
TEST(LocalFolder, OlderNamesAndTheOneTimeMove) {
  TempFolders dirs;
  fs::path base = dirs.root() / "appdata";
  setenv("TESSARY_APPDATA", base.c_str(), 1);
  // keep.txt is in both folders with different text, so the merge has to choose, and the newer
  // folder's copy must stay.
  writeFile(base / "WendlesMasterkeying/keep.txt", "newer");
  writeFile(base / "BitwellMasterkeying/data.json", "{}");
  writeFile(base / "BitwellMasterkeying/keep.txt", "older");
  writeFile(base / "BitwellMasterkeying/sub/more.txt", "m");
  EXPECT_EQ(appDataDir(), (base / "WendlesMasterkeying").string());
  EXPECT_EQ(readFile(base / "WendlesMasterkeying/keep.txt"), "newer");
  EXPECT_EQ(readFile(base / "WendlesMasterkeying/data.json"), "{}");
  EXPECT_EQ(readFile(base / "WendlesMasterkeying/sub/more.txt"), "m");
  // After a merge the older folder stays under a name that tells where its files went.
  EXPECT_TRUE(fs::exists(base / "BitwellMasterkeying (moved to WendlesMasterkeying)"));
  EXPECT_FALSE(fs::exists(base / "BitwellMasterkeying"));
  EXPECT_TRUE(fs::is_directory(base / "WendlesMasterkeying/backups"));

  // With no folder of its own yet, the oldest one is simply renamed.
  fs::path base2 = dirs.root() / "appdata2";
  setenv("TESSARY_APPDATA", base2.c_str(), 1);
  writeFile(base2 / "BitwellMasterkeying/data.json", "{}");
  EXPECT_EQ(appDataDir(), (base2 / "TessaryBitwell").string());
  EXPECT_EQ(readFile(base2 / "TessaryBitwell/data.json"), "{}");
  EXPECT_FALSE(fs::exists(base2 / "BitwellMasterkeying"));
  // The variable belongs to the whole process and would point later tests at a folder that is
  // gone.
  unsetenv("TESSARY_APPDATA");
}

}  // namespace
}  // namespace tessary::masterkey
