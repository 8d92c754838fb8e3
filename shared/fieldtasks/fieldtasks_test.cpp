#include "shared/fieldtasks/fieldtasks.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::fieldtasks {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::writeFile;

class FieldTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path().string();
    ASSERT_FALSE(dir.empty());
  }
  std::string file() const { return tasksFile(dir); }
  json::Value stored() const {
    auto v = json::parse(readFile(file()));
    return v ? *v : json::Value{};
  }
  Result<bool> add(std::string_view cat, std::vector<std::string> names, AddRules rules = {}) {
    return changeTasks(dir, [&](Lists& l) { return addNames(l, cat, names, rules) > 0; });
  }

  FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours(15) +
                  std::chrono::milliseconds(7089)};
  ScopedClock scoped{clock};
  tessary::testing::TempDir tmp;
  std::string dir;
};

std::vector<std::string> names(const json::Value& list) {
  std::vector<std::string> out;
  for (const auto& e : list.array()) out.push_back(e.str());
  return out;
}

// The older plain list is the labor list; the first write turns it into the object form beside
// the category that got a name, keeps other members and writes the file form.
TEST_F(FieldTasks, PlainListBecomesLaborAndIsWrittenAsObject) {
  writeFile(file(), R"({"custom":["Rekey","Install"],"extra":{"n":1.50},"updated":"old"})");
  Lists read = readTasks(dir);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read["labor"], (std::vector<std::string>{"Rekey", "Install"}));

  auto wrote = add("part", {"  Deadbolt  "});
  ASSERT_TRUE(wrote) << wrote.error().message();
  EXPECT_TRUE(*wrote);
  json::Value v = stored();
  ASSERT_TRUE(v["custom"].isObject());
  EXPECT_EQ(v["custom"].size(), 2u);
  EXPECT_EQ(names(v["custom"]["labor"]), (std::vector<std::string>{"Rekey", "Install"}));
  EXPECT_EQ(names(v["custom"]["part"]), (std::vector<std::string>{"Deadbolt"}));
  EXPECT_EQ(v["updated"].str(), "2026-03-04T15:00:07.089Z");
  EXPECT_EQ(v["extra"]["n"].numberText(), "1.5");
  std::string text = readFile(file());
  EXPECT_EQ(text.substr(0, 14), "{\n  \"custom\": ");
  EXPECT_LT(text.find("\"custom\""), text.find("\"extra\""));
}

// What counts as present, the cut to 200 code points, the sort and the two forms of the cap.
TEST_F(FieldTasks, AddNamesRules) {
  const std::string longName = std::string(199, 'a') + "\xC3\xA9\xC3\xA9" + "zzz";  // 250-ish
  std::set<std::string, std::less<>> known{"rekey"};
  std::vector<std::string> full;
  for (int i = 0; i < 1000; ++i) full.push_back("n" + std::to_string(1000 + i));
  struct {
    const char* name;
    std::vector<std::string> present, sent;
    AddRules rules;
    std::size_t added;
    std::vector<std::string> want;  // empty: only the count and size are checked
    std::size_t size;
  } cases[] = {
      {"case and blanks", {"Deadbolt"}, {" deadBOLT ", "", "   "}, {}, 0, {"Deadbolt"}, 1},
      {"twice in one send", {}, {"b", "B", "a"}, {}, 2, {"a", "b"}, 2},
      {"sorted by lower case", {"beta"}, {"Alpha", "gamma"}, {}, 2, {"Alpha", "beta", "gamma"}, 3},
      {"known names", {}, {"Rekey", "Other"}, {.known = &known}, 1, {"Other"}, 1},
      {"cut to 200 code points", {}, {longName}, {}, 1, {std::string(199, 'a') + "\xC3\xA9"}, 1},
      {"full list takes no more", full, {"a-new"}, {}, 0, {}, 1000},
      {"field rule: sorted then cut", full, {"a-new"}, {.cutAfterSort = true}, 1, {}, 1000},
  };
  for (auto& c : cases) {
    Lists l;
    l["part"] = c.present;
    EXPECT_EQ(addNames(l, "part", c.sent, c.rules), c.added) << c.name;
    EXPECT_EQ(l["part"].size(), c.size) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(l["part"], c.want) << c.name;
    }
  }
  Lists l;
  l["part"] = full;
  addNames(l, "part", {"a-new"}, {.cutAfterSort = true});
  EXPECT_EQ(l["part"].front(), "a-new");
  EXPECT_EQ(l["part"].back(), "n1998");
  EXPECT_EQ(text::runeCount(cleanName(longName)), kMaxNameRunes);
}

// Nothing added: the file isn't touched.
TEST_F(FieldTasks, NothingAddedWritesNothing) {
  const std::string before = R"({"custom":{"labor":["Rekey"]}})";
  writeFile(file(), before);
  auto wrote = add("labor", {" REKEY"});
  ASSERT_TRUE(wrote);
  EXPECT_FALSE(*wrote);
  EXPECT_EQ(readFile(file()), before);
}

// A file that is there but doesn't decode is never replaced, and readers see no lists.
TEST_F(FieldTasks, UndecodableFileIsNeverReplaced) {
  for (const char* bad : {"{\"custom\": [\"a\"", "[\"a\"]", R"({"custom": 5})", R"({"custom": {"labor": [1]}})",
                          R"({"custom": ["a", null]})"}) {
    writeFile(file(), bad);
    bool ran = false;
    auto r = changeTasks(dir, [&](Lists& l) {
      ran = true;
      return addNames(l, "labor", {"x"}) > 0;
    });
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().is(ErrUnreadable)) << bad;
    EXPECT_EQ(r.error().message(), "The typed-in names list couldn't be read - nothing was changed.");
    EXPECT_FALSE(ran) << bad;
    EXPECT_EQ(readFile(file()), bad);
    EXPECT_TRUE(readTasks(dir).empty()) << bad;
  }
}

// A removal drops every spelling of the name and keeps the day's backup of the file as it was.
TEST_F(FieldTasks, RemoveWithBackup) {
  const std::string before = R"({"custom":{"part":["Strike","strike ","Hinge"],"service":null}})";
  writeFile(file(), before);
  auto r = changeTasks(dir, [](Lists& l) { return removeName(l, "part", "strike") > 0; }, {.backup = true});
  ASSERT_TRUE(r && *r);
  json::Value v = stored();
  EXPECT_EQ(names(v["custom"]["part"]), (std::vector<std::string>{"Hinge"}));
  EXPECT_EQ(v["custom"].find("service"), nullptr);
  EXPECT_EQ(readFile(fs::path(dir) / "backups" / store::localDay() / "rovarin-tasks.json"), before);
}

// No data folder: nothing is made, the change fails.
TEST_F(FieldTasks, MissingDataFolderIsNotMade) {
  const std::string gone = dir + "/gone";
  auto r = changeTasks(gone, [](Lists& l) { return addNames(l, "labor", {"x"}) > 0; });
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(gone));
}

// Several processes add names at once: the store's lock keeps every name.
TEST_F(FieldTasks, ConcurrentAdditionsFromSeveralProcessesAreAllKept) {
  constexpr int kProcs = 4, kEach = 12;
  EXPECT_TRUE(testing::inProcesses(kProcs, [&](int i) {
    int bad = 0;
    for (int j = 0; j < kEach; ++j)
      if (auto r = add("labor", {"p" + std::to_string(i) + "-" + std::to_string(j)}); !r || !*r) ++bad;
    return bad == 0;
  }));
  EXPECT_EQ(readTasks(dir)["labor"].size(), static_cast<std::size_t>(kProcs * kEach));
}

}  // namespace
}  // namespace tessary::fieldtasks
