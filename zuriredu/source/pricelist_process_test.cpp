// The price list, costs and operating cost worksheet through the running dispatch program: empty
// folder, bytes kept or re-written sorted, the revision test, one backup a day, refusals, and a
// file that doesn't decode never saved over.

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

int backupsOf(const fs::path& data, std::string_view name) {
  int n = 0;
  if (!fs::exists(data / "backups")) return 0;
  for (const auto& e : fs::recursive_directory_iterator(data / "backups"))
    n += e.path().filename().string().ends_with(name);
  return n;
}

struct DocCase {
  const char* route;
  const char* file;
  const char* empty;  // data answered when there is no file
  const char* unreadable;
};
const DocCase kDocs[] = {
    {"/api/parts", "zuriredu/parts.json", R"({"parts":[],"hidden":[]})",
     "The price list couldn't be read - nothing was changed."},
    {"/api/costs", "zuriredu/costs.json", "{}", "The costs file couldn't be read - nothing was changed."},
};

class PriceDocs : public SignedInTest {
 protected:
  json::Value get(const std::string& route) const { return parsed(program_->get(route).body); }
};

// Saved as sent, revision tested, one backup a day.
TEST_F(PriceDocs, SavedAsSentWithRevisionTest) {
  for (const auto& d : kDocs) {
    SCOPED_TRACE(d.route);
    auto first = program_->get(d.route);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(trimmed(first.body), std::string(R"({"data":)") + d.empty + R"(,"rev":""})");

    // The costs' `by` names the session whatever the page sent; the price list has none.
    const std::string sent = R"({ "parts": [ {"id":"a1","name":"Strike <b>","price":1250} ],  "n": 2.50 })";
    auto put = program_->send("PUT", d.route, putBody("", sent));
    ASSERT_EQ(put.status, 200) << put.body;
    std::string rev1 = parsed(put.body)["rev"].str();
    EXPECT_EQ(get(d.route)["rev"].str(), rev1);
    std::string stored = readFile(data() / d.file);
    if (std::string_view(d.route) == "/api/parts") {
      EXPECT_EQ(stored, sent);
    } else {
      json::Value v = parsed(stored);
      EXPECT_FALSE(v["by"].str().empty());
      EXPECT_EQ(v["n"].numberText(), "2.50");
      // Sent again with the session's name, the bytes are kept.
      std::string again = R"({"by": ")" + v["by"].str() + R"(",  "part": {"a1": 700}})";
      auto put2 = program_->send("PUT", d.route, putBody(rev1, again));
      ASSERT_EQ(put2.status, 200) << put2.body;
      EXPECT_EQ(readFile(data() / d.file), again);
      rev1 = parsed(put2.body)["rev"].str();
      stored = again;
      // A sent `by` of someone else is replaced.
      auto put3 = program_->send("PUT", d.route, putBody(rev1, R"({"by":"Mallory"})"));
      ASSERT_EQ(put3.status, 200) << put3.body;
      EXPECT_EQ(parsed(readFile(data() / d.file))["by"].str(), v["by"].str());
      rev1 = parsed(put3.body)["rev"].str();
      stored = readFile(data() / d.file);
    }

    // A stale revision gets the current document, and nothing is written.
    auto stale = program_->send("PUT", d.route, putBody("1-1", R"({"parts":[]})"));
    EXPECT_EQ(stale.status, 409);
    json::Value cur = parsed(stale.body);
    EXPECT_EQ(cur["rev"].str(), rev1);
    EXPECT_EQ(json::encode(cur["data"]), json::encode(parsed(stored)));
    EXPECT_EQ(readFile(data() / d.file), stored);

    // The second save of the day keeps no second copy.
    auto put4 = program_->send("PUT", d.route, putBody(rev1, R"({"parts":[],"x":1})"));
    ASSERT_EQ(put4.status, 200) << put4.body;
    EXPECT_EQ(backupsOf(data(), fs::path(d.file).filename().string()), 1);
  }
}

TEST_F(PriceDocs, RefusedSaves) {
  const std::string big = R"({"parts":[],"pad":")" + std::string(8 << 20, 'x') + R"("})";
  for (const auto& d : kDocs) {
    const std::pair<const char*, std::string> cases[] = {
        {"a list", putBody("", R"([{"name":"x"}])")},
        {"a text", putBody("", R"("x")")},
        {"no data", R"({"rev":""})"},
        {"not JSON", R"({"rev":"","data":{)"},
        {"over 8 MiB", putBody("", big)},
    };
    for (const auto& [name, body] : cases) {
      auto a = program_->send("PUT", d.route, body);
      EXPECT_EQ(a.status, 400) << d.route << " " << name;
      EXPECT_EQ(trimmed(a.body), "invalid data") << d.route << " " << name;
    }
    EXPECT_FALSE(fs::exists(data() / d.file)) << d.route;
    EXPECT_EQ(program_->send("POST", d.route, putBody("", "{}")).status, 405);
  }
}

// A file that doesn't decode reads as the empty document with its real revision, and is never
// saved over.
TEST_F(PriceDocs, UndecodableFileIsNeverReplaced) {
  for (const auto& d : kDocs) {
    const std::string broken = R"({"parts":[{"name":"Mine")";
    writeFile(data() / d.file, broken);
    json::Value doc = get(d.route);
    EXPECT_EQ(json::encode(doc["data"]), json::encode(parsed(d.empty))) << d.route;
    ASSERT_FALSE(doc["rev"].str().empty());
    auto put = program_->send("PUT", d.route, putBody(doc["rev"].str(), "{}"));
    EXPECT_EQ(put.status, 500) << d.route;
    EXPECT_EQ(parsed(put.body)["error"].str(), d.unreadable);
    EXPECT_EQ(readFile(data() / d.file), broken);
  }
}

// The worksheet: its own revision form, re-written sorted and indented, refusals.
TEST_F(PriceDocs, OperatingCostWorksheet) {
  EXPECT_EQ(trimmed(program_->get("/api/opcost").body), R"({"data":{},"rev":""})");
  auto put = program_->send("PUT", "/api/opcost",
                            putBody("", R"({"targetPct": 12.50, "fuel": {"mpg": 18, "gas": 3.1}, "by": "Mallory", "updated": "1999-01-01T00:00:00Z"})"));
  ASSERT_EQ(put.status, 200) << put.body;
  const fs::path file = data() / "zuriredu/opcost.json";
  // Who saved it comes from the session and when from the program's clock, not from the body.
  const json::Value saved = *json::parse(readFile(file));
  const std::string stamp = saved["updated"].str();
  EXPECT_EQ(readFile(file), "{\n  \"by\": \"" + saved["by"].str() + "\",\n  \"fuel\": {\n    \"gas\": 3.1,\n    \"mpg\": 18\n  },\n"
                            "  \"targetPct\": 12.5,\n  \"updated\": \"" + stamp + "\"\n}");
  EXPECT_NE(saved["by"].str(), "Mallory");
  EXPECT_FALSE(saved["by"].str().empty());
  EXPECT_NE(stamp, "1999-01-01T00:00:00Z");
  EXPECT_EQ(stamp.size(), std::string("2026-01-02T03:04:05.678Z").size());
  std::string rev = parsed(put.body)["rev"].str();
  EXPECT_EQ(rev.substr(0, rev.find('.')), std::to_string(fs::file_size(file)));
  EXPECT_EQ(get("/api/opcost")["rev"].str(), rev);

  auto stale = program_->send("PUT", "/api/opcost", putBody("", "{}"));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(parsed(stale.body)["data"]["targetPct"].numberText(), "12.5");
  EXPECT_EQ(parsed(stale.body)["rev"].str(), rev);
  EXPECT_EQ(program_->send("PUT", "/api/opcost", putBody(rev, "[1]")).status, 400);
  const std::string big = R"({"pad":")" + std::string(4 << 20, 'x') + R"("})";
  EXPECT_EQ(program_->send("PUT", "/api/opcost", putBody(rev, big)).status, 400);
  EXPECT_EQ(program_->send("DELETE", "/api/opcost", "").status, 405);

  writeFile(file, "{\"fuel\":");
  json::Value doc = get("/api/opcost");
  EXPECT_EQ(doc["data"].size(), 0u);
  auto over = program_->send("PUT", "/api/opcost", putBody(doc["rev"].str(), "{}"));
  EXPECT_EQ(over.status, 500);
  EXPECT_EQ(readFile(file), "{\"fuel\":");
}

// The typed-in names through the office routes: the older plain list written back as an object,
// nothing written for a name already there, refusals, and a deletion recorded.
TEST_F(PriceDocs, TypedNamesRoutes) {
  const fs::path tasks = data() / "rovarin/tasks.json";
  writeFile(tasks, R"({"custom":["Rekey"],"keep":true})");
  auto add = post("/api/customtasks", R"({"part":["Strike"],"labor":[" rekey "],"other":["x"]})");
  ASSERT_EQ(add.status, 200) << add.body;
  json::Value a = parsed(add.body);
  EXPECT_EQ(json::encode(a["parts"]), R"(["Strike"])");
  EXPECT_EQ(json::encode(a["labor"]), R"(["Rekey"])");
  EXPECT_TRUE(a["prices"]["part"].isObject());
  json::Value f = parsed(readFile(tasks));
  EXPECT_EQ(json::encode(f["custom"]), R"({"labor":["Rekey"],"part":["Strike"]})");
  EXPECT_TRUE(f["keep"].asBool());

  const std::string before = readFile(tasks);
  EXPECT_EQ(post("/api/customtasks", R"({"labor":["REKEY"]})").status, 200);
  EXPECT_EQ(readFile(tasks), before);
  EXPECT_EQ(json::encode(parsed(program_->get("/api/fieldparts").body)["parts"]), R"(["Strike"])");

  const std::pair<const char*, std::pair<int, const char*>> refused[] = {
      {R"({"labor":"Rekey"})", {400, "invalid data"}},
      {R"({"labor":[1]})", {400, "invalid data"}},
  };
  for (const auto& [body, want] : refused) {
    auto r = post("/api/customtasks", body);
    EXPECT_EQ(r.status, want.first) << body;
    EXPECT_EQ(trimmed(r.body), want.second) << body;
  }
  EXPECT_EQ(program_->get("/api/customtasks").status, 405);
  const std::pair<const char*, const char*> badDeletes[] = {
      {R"({"cat":"Parts","name":"Strike"})", "invalid section"},
      {R"({"cat":"part","name":"  "})", "invalid data"},
      {R"({"cat":"part"})", "invalid data"},
  };
  for (const auto& [body, want] : badDeletes) {
    auto r = post("/api/customtasks/delete", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(trimmed(r.body), want) << body;
  }
  EXPECT_EQ(readFile(tasks), before);

  auto del = post("/api/customtasks/delete", R"({"cat":"parts","name":" STRIKE "})");
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(json::encode(parsed(del.body)["parts"]), "[]");
  EXPECT_EQ(backupsOf(data(), "tasks.json"), 1);
  json::Value removed = parsed(readFile(data() / "zuriredu/fieldremoved.json"));
  EXPECT_EQ(removed["part"]["strike"].str().size(), 24u);

  // A names file that doesn't decode is never saved over.
  writeFile(tasks, R"({"custom":{"labor":[1]}})");
  auto over = post("/api/customtasks", R"({"labor":["New"]})");
  EXPECT_EQ(over.status, 500);
  EXPECT_EQ(trimmed(over.body), "The typed-in names list couldn't be read - nothing was changed.");
  EXPECT_EQ(readFile(tasks), R"({"custom":{"labor":[1]}})");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
