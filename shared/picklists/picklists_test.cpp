#include "shared/picklists/picklists.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::picklists {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::writeFile;

class PickLists : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path().string();
    ASSERT_FALSE(dir.empty());
    // Each test starts after the caches of the one before have gone stale.
    static TimePoint start = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10};
    start += 1h;
    clock.set(start);
  }
  void put(const std::string& path, const std::string& json) { writeFile(fs::path(dir) / path, json); }

  FakeClock clock;
  ScopedClock scoped{clock};
  tessary::testing::TempDir tmp;
  std::string dir;
};

// The sources of the lists and prices: typed-in names, quotes (cancelled ones give prices only),
// surveys, invoices (void ones ignored), the deletion moments and every comparison rule.
TEST_F(PickLists, NamesAndRememberedPrices) {
  put("rovarin/tasks.json", R"({"custom":{"labor":["travel","Rekey"],"key":["SC1"]}})");
  put("zuriredu/fieldremoved.json",
      R"({"labor":{"old labor":"2026-03-01T10:00:00.000Z"},"part":{"deleted part":"2026-01-01T00:00:00.000Z"}})");
  put("zuriredu/quotes/Q-26-1001.json", R"({"id":"Q-26-1001","no":"26-1001","updated":"2026-03-01T10:00:00.000Z",
      "lines":[{"cat":"part","text":" Strike plate ","price":1250},{"text":"Travel","price":12.5},
               {"text":"Old labor","price":100},{"cat":"other","text":"Ignored"}]})");
  put("zuriredu/quotes/Q-26-1002.json", R"({"id":"Q-26-1002","status":"cancel","updated":"2026-03-02T00:00:00.000Z",
      "lines":[{"cat":"key","text":"SC1","price":300},{"cat":"part","text":"Cancelled part","price":100}]})");
  put("zuriredu/quotes/Q-26-1003.json", R"({"id":"Q-26-1003","no":"26-1003","updated":"2026-03-09T00:00:00.000Z",
      "lines":[{"cat":"part","text":"hinge","no":" H-9 "}]})");
  put("zuriredu/orders/o1.json", R"({"id":"o1","invoice":{"no":"1042","date":"2026-03-01",
      "lines":[{"cat":"part","text":"STRIKE PLATE","price":999},{"cat":"key","text":"sc1","price":2000000000,"no":"K-1"}]}})");
  put("zuriredu/orders/o2.json", R"({"id":"o2","invoice":{"no":"1043","date":"2026-12-01","void":true,
      "lines":[{"text":"Travel","price":5000}]}})");
  put("zuriredu/orders/o3.json", R"({"id":"o3","invoice":{"no":"1050","date":"2026-03-03",
      "lines":[{"cat":"part","text":"Hinge","price":800},{"cat":"part","text":"Unpriced"}]}})");
  put("rovarin/surveys/s1.json", R"({"id":"s1","title":"Acme Bank","updated":"2026-03-04T00:00:00.000Z",
      "openings":[{"addParts":[{"text":"Hinge"},{"text":"Closer","no":"C-2"}]}]})");
  put("rovarin/surveys/s2.json", R"({"id":"s2","customer":{"name":"Bob"},
      "openings":[{"addParts":[{"text":"Deleted part","price":5}]}]})");

  Lists l = officeLists(dir);
  EXPECT_EQ(l.labor, (std::vector<std::string>{"Rekey", "travel"}));
  EXPECT_EQ(l.parts, (std::vector<std::string>{"Closer", "hinge", "Strike plate"}));
  EXPECT_EQ(l.key, (std::vector<std::string>{"SC1"}));
  EXPECT_TRUE(l.service.empty());

  auto prices = fieldPrices(dir, l);
  auto price = [&](const char* cat, const char* name) {
    const auto& c = prices->at(cat);
    auto it = c.find(name);
    return it == c.end() ? FieldPrice{.price = -1} : it->second;
  };
  struct {
    const char* cat;
    const char* name;
    FieldPrice want;
  } cases[] = {
      // The invoice's day sorts before the quote's moment of that day: the quote is newer.
      {"part", "Strike plate", {1250, "2026-03-01T10:00:00.000Z", "Quote 26-1001", ""}},
      // 12.5 cents counts as 13; the void invoice's newer line is ignored.
      {"labor", "travel", {13, "2026-03-01T10:00:00.000Z", "Quote 26-1001", ""}},
      // Too high a price with a part number gives 0; the cancelled quote's newer price replaces it.
      {"key", "SC1", {300, "2026-03-02T00:00:00.000Z", "Quote Q-26-1002", ""}},
      // A newer line without a price only fills in the part number.
      {"part", "hinge", {800, "2026-03-03", "Invoice 1050", "H-9"}},
      {"part", "Closer", {0, "2026-03-04T00:00:00.000Z", "Survey Acme Bank", "C-2"}},
  };
  for (const auto& c : cases) {
    FieldPrice got = price(c.cat, c.name);
    EXPECT_EQ(got.price, c.want.price) << c.name;
    EXPECT_EQ(got.at, c.want.at) << c.name;
    EXPECT_EQ(got.from, c.want.from) << c.name;
    EXPECT_EQ(got.no, c.want.no) << c.name;
  }
  EXPECT_EQ(price("labor", "Rekey").price, -1);
  EXPECT_EQ(prices->at("part").size(), 3u);

  std::string answer = listsJSON(l, prices.get());
  EXPECT_NE(answer.find(R"("hinge":{"price":800,"at":"2026-03-03","from":"Invoice 1050","no":"H-9"})"),
            std::string::npos)
      << answer;
  EXPECT_EQ(answer.substr(0, 9), R"({"parts":)");
}

// Quote names and prices are cached 20 seconds; a deletion forgets the quote names at once, and a
// quote updated after the deletion brings the name back.
TEST_F(PickLists, CachesAndDeletions) {
  put("zuriredu/quotes/Q-26-1001.json",
      R"({"id":"Q-26-1001","updated":"2026-03-01T00:00:00.000Z","lines":[{"text":"Rewire","price":100}]})");
  EXPECT_EQ(officeLists(dir).labor, (std::vector<std::string>{"Rewire"}));
  Lists l = officeLists(dir);
  EXPECT_EQ(fieldPrices(dir, l)->at("labor").at("Rewire").price, 100);

  put("zuriredu/quotes/Q-26-1002.json",
      R"({"id":"Q-26-1002","updated":"2026-03-02T00:00:00.000Z","lines":[{"text":"Paint","price":200},{"text":"Rewire","price":150}]})");
  clock.advance(19s);
  EXPECT_EQ(officeLists(dir).labor, (std::vector<std::string>{"Rewire"}));
  EXPECT_EQ(fieldPrices(dir, l)->at("labor").at("Rewire").price, 100);
  clock.advance(2s);
  EXPECT_EQ(officeLists(dir).labor, (std::vector<std::string>{"Paint", "Rewire"}));
  EXPECT_EQ(fieldPrices(dir, l)->at("labor").at("Rewire").price, 150);

  fieldRemoved(dir, "labor", "rewire");
  EXPECT_EQ(officeLists(dir).labor, (std::vector<std::string>{"Paint"}));
  clock.advance(1s);
  put("zuriredu/quotes/Q-26-1003.json",
      R"({"id":"Q-26-1003","updated":"2026-03-11T00:00:00.000Z","lines":[{"text":"REWIRE"}]})");
  clock.advance(21s);
  EXPECT_EQ(officeLists(dir).labor, (std::vector<std::string>{"Paint", "REWIRE"}));
}

}  // namespace
}  // namespace tessary::picklists
