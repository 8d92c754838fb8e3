// Deleted key systems as the program lists them from the daily backups, run as a process on
// offset ports with a fixture data folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

constexpr int kBase = web::baseport::kKeyShop;

// Runs the real program on its own port over a temporary folder. Tests reach it by HTTP and put
// files straight into its data folder, so what they check is what the program reads from disk on
// each request.
class KeyShop {
 public:
  KeyShop() {
    // The environment and settings.json must be in place before the program starts below, as it
    // takes its data folder from them.
    env_.set("WDL_NO_MOBILE", "1");
    fs::create_directories(root() / "config");
    fs::create_directories(data());
    zt::writeFile(root() / "appdata/TessaryBitwell/settings.json",
                  R"({"dataDir": ")" + data().string() + "\"}");
    port_ = zt::freePortAbove(kBase);
    program_ = std::make_unique<zt::Program>(root(), port_ - kBase, std::vector<std::string>{},
                                             TESSARY_TEST_PROGRAM, kBase);
  }
  fs::path root() const { return tmp_.path(); }
  fs::path data() const { return tmp_.path() / "data"; }
  // Waits until the program answers, up to 300 tries 50 ms apart, so about 15 seconds plus the
  // requests. A program that has already exited ends the wait at once.
  bool ready() {
    for (int i = 0; i < 300; ++i) {
      if (program_->waitExit(0ms) >= 0) return false;
      if (get("/api/info").status == 200) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  zt::Answer get(const std::string& target) const { return zt::http(port_, {.target = target}); }
  // Adds the X-WDL header, which get() leaves out.
  zt::Answer send(const std::string& method, const std::string& target, const std::string& body = "") const {
    return zt::http(port_, {.method = method, .target = target, .headers = {{"X-WDL", "1"}}, .body = body});
  }
  void backup(const std::string& day, const std::string& file, const std::string& content) const {
    zt::writeFile(data() / "backups" / day / file, content);
  }

 private:
  zt::TempDir tmp_;
  zt::ScopedEnv env_;
  int port_ = 0;
  // Declared last and so destroyed first, while the temporary folder and the environment still
  // exist.
  std::unique_ptr<zt::Program> program_;
};

// A body that isn't JSON becomes a null value, so the test fails on a comparison and not on an
// empty result.
json::Value parsed(const zt::Answer& a) {
  auto v = json::parse(a.body);
  return v ? *v : json::Value();
}

// Joins id and day, as in "gen1@2025-03-03", so one comparison covers which systems are listed,
// from which day and in what order.
std::vector<std::string> ids(const json::Value& list) {
  std::vector<std::string> out;
  for (const auto& s : list.array()) out.push_back(s["id"].str() + "@" + s["day"].str());
  return out;
}

// A system deleted today through the program, yesterday's copies of it, a system on file, and
// copies that must be skipped.
TEST(DeletedSystems, ListedOnceFromTheNewestDayAndOnlyWhenNotOnFile) {
  KeyShop shop;
  ASSERT_TRUE(shop.ready());
  shop.backup("2025-03-02", "systems-acme1.json", R"({"id":"acme1","customer":"Acme early"})");
  shop.backup("2025-03-03", "systems-acme1.json", R"({"id":"acme1","customer":"Acme yesterday"})");
  shop.backup("2025-03-03", "systems-here1.json", R"({"id":"here1","customer":"Still here"})");
  shop.backup(
      "2025-03-03", "systems-gen1.json",
      R"({"id":"gen1","customer":"Gen","site":"Lobby","regNo":"R-7","billTo":{"name":"Parent Co"},)"
      R"("updated":"2025-03-03T10:00:00Z","mode":"","cfg":{"tmk":[1,2,3]},"doors":[{},{}],"issues":[{}]})");
  // The tmk is filled here as well, but manual mode takes precedence, so the keys are counted.
  shop.backup("2025-03-03", "systems-man1.json",
              R"({"id":"man1","mode":"manual","manualKeys":[{},{}],"cfg":{"tmk":[4,5]}})");
  // Skipped: a two-character id, bad JSON, wrong types, an id inside that isn't one, and files
  // that aren't key system copies or live outside a day folder.
  shop.backup("2025-03-03", "systems-ab.json", R"({"id":"ab"})");
  shop.backup("2025-03-03", "systems-broken1.json", R"({"id":"broken1",)");
  shop.backup("2025-03-03", "systems-typ1.json", R"({"id":"typ1","customer":5})");
  shop.backup("2025-03-03", "systems-frac1.json", R"({"id":"frac1","cfg":{"tmk":[1.5]}})");
  shop.backup("2025-03-03", "systems-bill1.json", R"({"id":"bill1","billTo":"Parent"})");
  // The file name gives a usable id, but the one inside is too short, and the copy is judged by
  // both.
  shop.backup("2025-03-03", "systems-inner1.json", R"({"id":"x"})");
  shop.backup("2025-03-03", "orders-o1.json", R"({"id":"o1"})");
  // Day folders are recognised by a name starting with "20", so this one isn't looked into.
  shop.backup("old-copies", "systems-old1.json", R"({"id":"old1"})");
  zt::writeFile(shop.data() / "systems/here1.json", R"({"id":"here1"})");

  // Today: made, changed (today's copy is made then) and deleted.
  auto made =
      shop.send("PUT", "/api/system?id=acme1", R"({"rev":"","data":{"id":"acme1","customer":"Acme today"}})");
  ASSERT_EQ(made.status, 200) << made.body;
  // A change must carry the revision from the answer before it; the empty one above stands for a
  // new record.
  auto changed = shop.send(
      "PUT", "/api/system?id=acme1",
      R"({"rev":")" + parsed(made)["rev"].str() + R"(","data":{"id":"acme1","customer":"Acme gone"}})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  ASSERT_EQ(shop.send("DELETE", "/api/system?id=acme1&rev=" + parsed(changed)["rev"].str()).status, 200);
  // Read from the folder names instead of the clock, so a run around midnight can't disagree with
  // the program. Comparing as text works because the names run year, month, day.
  std::string today;
  for (const auto& e : fs::directory_iterator(shop.data() / "backups")) {
    std::string name = e.path().filename().string();
    if (name.starts_with("20") && name > today) today = name;
  }
  // Without a backup made by the program itself, the newest day would be one of the fixture's.
  ASSERT_GT(today, "2025-03-03");

  auto answer = shop.get("/api/deleted");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto list = parsed(answer)["list"];
  // listDeleted sorts the days but not the files in one, so gen1 before man1 is the order in which
  // ReadDir gives them.
  EXPECT_EQ(ids(list), (std::vector<std::string>{"acme1@" + today, "gen1@2025-03-03", "man1@2025-03-03"}));
  // Today's copy was made before the change to "Acme gone", and the deletion didn't replace it.
  EXPECT_EQ(list.at(0)["customer"].str(), "Acme today");
  EXPECT_EQ(list.at(0).find("data"), nullptr);
  // The -1 stands in for a count because the mode isn't manual and tmk has entries. Two doors and
  // one issue give the other numbers.
  EXPECT_NE(
      answer.body.find(
          R"({"id":"gen1","day":"2025-03-03","customer":"Gen","site":"Lobby","regNo":"R-7","billTo":"Parent Co",)"
          R"("updated":"2025-03-03T10:00:00Z","keys":-1,"doors":2,"records":1})"),
      std::string::npos)
      << answer.body;
  EXPECT_EQ(list.at(2)["keys"].asInt().value_or(0), 2);

  // Every copy of one id, newest first, with the copy itself.
  auto copies = parsed(shop.get("/api/deleted?id=acme1"));
  EXPECT_FALSE(copies["onFile"].asBool());
  EXPECT_EQ(ids(copies["copies"]),
            (std::vector<std::string>{"acme1@" + today, "acme1@2025-03-03", "acme1@2025-03-02"}));
  // Index 1 is the second newest day, 2025-03-03.
  EXPECT_EQ(copies["copies"].at(1)["data"]["customer"].str(), "Acme yesterday");
  EXPECT_EQ(parsed(shop.get("/api/deleted?id=here1"))["onFile"].asBool(), true);

  // Brought back: saved as a new record, it is on file again and leaves the list.
  ASSERT_EQ(
      shop.send("PUT", "/api/system?id=acme1", R"({"rev":"","data":{"id":"acme1","customer":"Acme today"}})")
          .status,
      200);
  // The older copies of acme1 don't take its place: an id on file is left out whatever day it is
  // found in.
  EXPECT_EQ(ids(parsed(shop.get("/api/deleted"))["list"]),
            (std::vector<std::string>{"gen1@2025-03-03", "man1@2025-03-03"}));
  EXPECT_TRUE(parsed(shop.get("/api/deleted?id=acme1"))["onFile"].asBool());
}

TEST(DeletedSystems, RefusalsAndEmptyBackups) {
  KeyShop shop;
  ASSERT_TRUE(shop.ready());
  // No backups folder exists yet, which gives an empty list and not an error.
  EXPECT_EQ(shop.get("/api/deleted").body, "{\"list\":[]}\n");
  // A real copy, so the path in the third case below leads to something that must not be reached
  // through an id.
  shop.backup("2025-03-03", "systems-abc.json", R"({"id":"abc"})");
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  // An id that is given but empty is refused, not read as a request for the whole list. A
  // well-formed id without copies is no error and gets an empty list.
  const Case cases[] = {
      {"GET", "/api/deleted?id=ab", 400, "bad id\n"},
      {"GET", "/api/deleted?id=", 400, "bad id\n"},
      {"GET", "/api/deleted?id=..%2Fbackups%2F2025-03-03%2Fsystems-abc", 400, "bad id\n"},
      {"GET", "/api/deleted?id=abc%2F..", 400, "bad id\n"},
      {"POST", "/api/deleted", 405, "method not allowed\n"},
      {"GET", "/api/deleted?id=nothere", 200, "{\"copies\":[],\"onFile\":false}\n"},
  };
  for (const auto& c : cases) {
    auto a = c.method == "GET" ? shop.get(c.target) : shop.send(c.method, c.target, "{}");
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(a.body, c.body) << c.method << " " << c.target;
  }
  // Taken away while the program runs: the folder is checked on each request, so this gives a 503,
  // not an empty list.
  fs::remove_all(shop.data());
  auto gone = shop.get("/api/deleted");
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(parsed(gone)["error"].str(), "data folder not reachable");
}

}  // namespace
}  // namespace tessary::masterkey
