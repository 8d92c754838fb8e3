// The two feeds of a running program against the store's own view of the same folder.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "tests/support/http.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// File-name order and id order differ ("a-b.json" sorts before "a.json", "a" before "a-b"):
// both feeds give revisions by id, exactly as the store reports them.
// The program signed in on a data folder of its own, removed after the test.
class Feeds : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zuriredu-feeds-" + std::to_string(::getpid()));
    fs::remove_all(root);
    prepareRoot(root);
    program = std::make_unique<Program>(root, freePortAbove(web::baseport::kDispatch) - web::baseport::kDispatch);
    ASSERT_TRUE(program->waitReady());
    ASSERT_TRUE(program->signIn());
  }
  void TearDown() override {
    program.reset();
    fs::remove_all(root);
  }
  fs::path root;
  std::unique_ptr<Program> program;
};

// Every folder the revision feed's members look at, so that none is watched only through the
// folder above.
void makeMemberFolders(const fs::path& data) {
  for (const char* f : {"zuriredu/orders", "zuriredu/quotes", "zuriredu/paid", "zuriredu/timeclock", "zuriredu/pos",
                        "zuriredu/quickbooks/outbox", "zuriredu/quickbooks/results", "zuriredu/quickbooks/requests",
                        "rovarin/routes", "systems"})
    fs::create_directories(data / f);
}

TEST_F(Feeds, RevisionsAreTheStoresByID) {
  const Program& p = *program;
  const fs::path orders = root / "data/zuriredu/orders";
  fs::create_directories(orders);
  // Long ids alike in their first 16 bytes, one a prefix of another, are in byte order too.
  for (const char* id : {"a-b", "a", "b_1", "a0", "o25-100000000000-2", "o25-100000000000-10",
                         "o25-100000000000", "o25-100000000000\xc3\xa9"})
    std::ofstream(orders / (std::string(id) + ".json")) << "{}";
  fs::create_directories(root / "data/systems");
  std::ofstream(root / "data/systems/s-1.json") << "[1]";
  std::ofstream(root / "data/specs.json") << R"({"k":[1,2]})";

  json::Writer want;
  want.beginObject();
  for (const auto& [id, rev] : store::Revs((root / "data").string(), store::Orders)) want.member(id, rev);
  want.endObject();
  const std::string expected = "\"orderRevs\":" + want.str();

  Answer all = p.get("/api/data");
  ASSERT_EQ(all.status, 200);
  EXPECT_NE(all.body.find(expected), std::string::npos) << all.body;
  EXPECT_NE(all.body.find("\"orders\":[{},{},{},{},{},{},{},{}]"), std::string::npos) << all.body;
  EXPECT_EQ(all.body.back(), '\n');
  auto whole = json::parse(all.body);
  ASSERT_TRUE(whole) << all.body;
  EXPECT_EQ(json::encode(whole->get("specs")), R"({"k":[1,2]})");
  EXPECT_EQ(whole->get("systems").size(), 1u);
  Answer revs = p.get("/api/revs");
  ASSERT_EQ(revs.status, 200);
  EXPECT_NE(revs.body.find(expected), std::string::npos) << revs.body;
  auto sys = store::Revs((root / "data").string(), store::Systems);
  EXPECT_NE(revs.body.find("\"revs\":{\"s-1\":\"" + sys["s-1"] + "\"}"), std::string::npos) << revs.body;
}

// The revision feed's members beside the two maps are kept apart from them, by their own folders:
// a file of theirs written behind the program's back shows in the next poll, also after polls
// that only saw orders change.
TEST_F(Feeds, RevisionMembersFollowTheirFilesBesideOrderChanges) {
  const Program& p = *program;
  const fs::path data = root / "data";
  makeMemberFolders(data);
  auto member = [&](const char* name) {
    Answer rv = p.get("/api/revs");
    EXPECT_EQ(rv.status, 200);
    auto v = json::parse(rv.body);
    return v ? v->get(name).str() : std::string("(no JSON)");
  };
  struct Case {
    const char* file;
    const char* member;
  };
  int n = 0;
  for (const Case& c : {Case{"specs.json", "specsRev"}, Case{"zuriredu/settings.json", "dsettingsRev"},
                        Case{"zuriredu/routes.json", "droutesRev"}}) {
    SCOPED_TRACE(c.file);
    for (int round = 0; round < 2; ++round) {
      std::ofstream(data / "zuriredu/orders" / ("o" + std::to_string(++n) + ".json")) << "{}";
      EXPECT_EQ(member(c.member), store::Rev((data / c.file).string()));
      std::ofstream(data / (std::string(c.file) + ".tmp")) << R"({"round":)" << round << "}";
      fs::rename(data / (std::string(c.file) + ".tmp"), data / c.file);
      EXPECT_EQ(member(c.member), store::Rev((data / c.file).string())) << "round " << round;
    }
  }
}

// Polls that arrive together while the members' files and the orders change under them: once
// the changes stop, the next poll shows the files as they are, in every round.
TEST_F(Feeds, PollsTogetherDuringChangesEndCurrent) {
  const Program& p = *program;
  const fs::path data = root / "data";
  makeMemberFolders(data);
  auto replace = [](const fs::path& file, const std::string& text) {
    std::ofstream(file.string() + ".tmp") << text;
    fs::rename(file.string() + ".tmp", file);
  };
  for (int round = 0; round < 40; ++round) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> pollers;
    for (int k = 0; k < 4; ++k) {
      pollers.emplace_back([&] {
        while (!stop) (void)p.get("/api/revs");
      });
    }
    for (int i = 0; i < 30; ++i) {
      replace(data / "specs.json", R"({"round":)" + std::to_string(round * 100 + i) + "}");
      replace(data / "zuriredu/orders" / ("o" + std::to_string(i % 3) + ".json"), std::to_string(i));
    }
    stop = true;
    for (auto& t : pollers) t.join();
    Answer rv = p.get("/api/revs");
    ASSERT_EQ(rv.status, 200);
    auto v = json::parse(rv.body);
    ASSERT_TRUE(v) << rv.body;
    ASSERT_EQ(v->get("specsRev").str(), store::Rev((data / "specs.json").string())) << "round " << round;
    for (const auto& [id, rev] : store::Revs(data.string(), store::Orders))
      ASSERT_EQ(v->get("orderRevs").get(id).str(), rev) << id << ", round " << round;
  }
}

// Changes made behind the program's back (another process writing the folder) show in the next
// poll of each feed, the lists exactly as a fresh look at the folder gives them, whatever the
// change and wherever it falls in file-name or id order.
TEST_F(Feeds, EachPollShowsTheFolderAsItIsNow) {
  const Program& p = *program;
  const std::string data = (root / "data").string();
  const fs::path orders = root / "data/zuriredu/orders";
  fs::create_directories(orders);
  auto write = [&](const std::string& id, const std::string& text) {
    std::ofstream(orders / (id + ".json.tmp")) << text;
    fs::rename(orders / (id + ".json.tmp"), orders / (id + ".json"));
  };
  for (int i = 0; i < 40; ++i) write("o" + std::to_string(100 + i), R"({"n":)" + std::to_string(i) + "}");
  write("a", R"({"n":"a"})");

  auto expectCurrent = [&](const char* what) {
    // The records as listed (a file that isn't JSON is left out), and their revisions by id.
    std::string recs;
    auto listed = store::List(data, store::Orders);
    ASSERT_TRUE(listed);
    std::map<std::string, std::string> byID;
    for (const auto& r : *listed) {
      recs += (recs.empty() ? "" : ",") + r.Data;
      byID[r.ID] = r.Rev;
    }
    json::Writer revs;
    revs.beginObject();
    for (const auto& [id, rev] : byID) revs.member(id, rev);
    revs.endObject();
    Answer all = p.get("/api/data");
    ASSERT_EQ(all.status, 200) << what;
    EXPECT_NE(all.body.find("\"orders\":[" + recs + "],\"orderRevs\":" + revs.str()), std::string::npos)
        << what << "\n" << all.body;
    // The polled revisions are of every record file, JSON or not.
    json::Writer files;
    files.beginObject();
    for (const auto& [id, rev] : store::Revs(data, store::Orders)) files.member(id, rev);
    files.endObject();
    Answer rv = p.get("/api/revs");
    ASSERT_EQ(rv.status, 200) << what;
    EXPECT_NE(rv.body.find("\"orderRevs\":" + files.str()), std::string::npos) << what << "\n" << rv.body;
  };
  expectCurrent("first");
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"one rewritten", [&] { write("o120", R"({"n":"changed"})"); }},
      {"the same size", [&] { write("o120", R"({"n":"CHANGED"})"); }},
      {"added between a and its file-name neighbours", [&] { write("a-b", R"({"n":"a-b"})"); }},
      {"added first", [&] { write("0", "{}"); }},
      {"removed", [&] { fs::remove(orders / "o105.json"); }},
      {"the last removed, one added last", [&] {
         fs::remove(orders / "o139.json");
         write("z", "{}");
       }},
      {"not JSON any more", [&] { write("o110", "{broken"); }},
      {"mended", [&] { write("o110", R"({"n":"mended"})"); }},
      {"several at once", [&] {
         for (int i = 0; i < 10; ++i) write("o" + std::to_string(100 + i * 3), R"({"round":2})");
         write("a.b", "[]");
       }},
      {"more changes than are remembered by name", [&] {
         for (int i = 0; i < 800; ++i) write("e" + std::to_string(i % 2), R"({"n":)" + std::to_string(i) + "}");
       }},
      // Written through the link's target, the record changes without an event in its folder.
      {"a record linked from elsewhere", [&] {
         std::ofstream(root / "elsewhere.json") << R"({"n":"linked"})";
         fs::create_symlink(root / "elsewhere.json", orders / "l.json");
       }},
      {"changed through its link", [&] {
         std::ofstream(root / "elsewhere.json.tmp") << R"({"n":"linked, changed"})";
         fs::rename(root / "elsewhere.json.tmp", root / "elsewhere.json");
       }},
      {"the link removed, one changed", [&] {
         fs::remove(orders / "l.json");
         write("o120", R"({"n":"after the link"})");
       }},
  };
  for (const Step& s : steps) {
    s.change();
    expectCurrent(s.what);
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
