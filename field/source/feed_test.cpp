// The phones' snapshot and stamps: which work orders are the technician's, the order cache, the
// members and their order, and records passed on byte for byte.

#include "field/source/feed.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "field/source/testsupport.h"
#include "field/source/woshare.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/store/watch.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;
using testing::topKeys;

// An order's text as another program might have written it (blanks, escapes and number texts kept).
std::string order(const std::string& id, const std::string& rest) {
  return "{ \"id\": \"" + id + "\", " + rest + ", \"price\": 1.50, \"note\": \"caf\\u00e9 <b>\" }";
}

class FeedTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    orders_ = {
        {"o26-1000", order("o26-1000", R"("no": 1000, "tech": "  ann lee ", "status": "done")"), true},
        {"o26-1001", order("o26-1001", R"("no": "26-1001", "tech": "Ann Lee")"), true},
        {"o26-1002", order("o26-1002", R"("tech": "", "moreTechs": ["Ann Lee"])"), false},
        {"o26-1003", order("o26-1003", R"("tech": "Bob", "moreTechs": [5, " ANN LEE "])"), true},
        {"o26-1004", order("o26-1004", R"("tech": "Bob", "fromField": {"tech": "ann lee"})"), true},
        {"o26-1005", order("o26-1005", R"("TECH": "Ann Lee", "status": "cancel")"), true},
        {"o26-1006", order("o26-1006", R"("tech": "Bob", "moreTechs": "Ann Lee")"), false},
        {"o26-1007", R"({"id":"o26-1007","tech":"Ann Lee",)", false},  // can't be read
    };
    for (const auto& o : orders_) put("zuriredu/orders/" + o.id + ".json", o.text);
  }

  struct Order {
    std::string id, text;
    bool annS;
  };
  std::vector<Order> orders_;
};

TEST_F(FeedTest, TheTechniciansOrdersByTheTeamRule) {
  OrderList mine = myOrders(dir(), "Ann Lee");
  std::vector<std::string> got, want;
  for (const auto& info : mine) got.emplace_back(info->id);
  for (const auto& o : orders_)
    if (o.annS) want.push_back(o.id);
  EXPECT_EQ(got, want);
  for (const auto& info : mine) {
    const std::string id(info->id);
    EXPECT_EQ(textAt(dir(), id, info->rev.str()), read("zuriredu/orders/" + id + ".json")) << id << ": byte for byte";
    EXPECT_EQ(info->rev.str(), store::RevOf(dir(), store::Orders, id)) << id;
  }
  EXPECT_EQ(textAt(dir(), "o26-1001", "1-1"), std::nullopt) << "not at another revision";
  EXPECT_EQ(textAt(dir(), "o26-9999", "1-1"), std::nullopt) << "no such order";
  EXPECT_TRUE(myOrders(dir(), "  ").empty()) << "nobody's orders for a blank name";
  EXPECT_EQ(myOrders(dir(), "Bob").size(), 3u);

  auto listed = allOrders(dir());
  const OrderList& all = *listed;
  ASSERT_EQ(all.size(), orders_.size() - 1) << "the unreadable order is left out";
  const OrdInfo& summary = *all[3];
  EXPECT_EQ(summary.tech(), "Bob");
  EXPECT_EQ(summary.more(), std::vector<std::string>{" ANN LEE "});
  EXPECT_EQ(all[4]->by(), "ann lee");
  EXPECT_EQ(all[5]->tech(), "Ann Lee") << "member names matched ignoring case";
  EXPECT_EQ(all[5]->status(), "cancel");
  for (const auto& info : all) {
    const std::string id(info->id);
    // The pools show their orders' text; the rest is read when needed, not kept.
    EXPECT_EQ(info->poolRaw(), poolCandidate(*info) ? read("zuriredu/orders/" + id + ".json") : "") << id;
  }
  EXPECT_EQ(all[2]->poolRaw().empty(), false) << "an order nobody has is a pool candidate";
}

// Summaries with the same technicians, status and type share them; each order still has exactly
// its own, also where joining the texts would make two orders look alike.
TEST_F(FeedTest, SummariesShareTheirFieldsOnlyWhereTheyAreTheSame) {
  for (const auto& o : orders_) std::filesystem::remove(data() / ("zuriredu/orders/" + o.id + ".json"));
  struct Case {
    const char* id;
    const char* rest;
    std::string tech, by;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"c1", R"("tech": "Ann", "status": "open", "n": 1)", "Ann", "", {}},
      {"c2", R"("tech": "Ann", "status": "open", "n": 2)", "Ann", "", {}},
      {"c3", R"("tech": "a\u0000b")", std::string("a\0b", 3), "", {}},
      {"c4", R"("tech": "a", "fromField": {"tech": "b"}, "type": "\u0000")", "a", "b", {}},
      {"c5", R"("tech": "x", "moreTechs": ["y", "z"])", "x", "", {"y", "z"}},
      {"c6", R"("tech": "x", "moreTechs": ["y\u0001z"])", "x", "", {"y\1z"}},
      {"c7", R"("tech": "x", "moreTechs": ["y\u0000", "z"])", "x", "", {std::string("y\0", 2), "z"}},
  };
  for (const auto& c : cases) put("zuriredu/orders/" + std::string(c.id) + ".json", R"({"id":")" + std::string(c.id) + "\", " + c.rest + "}");
  auto listed = allOrders(dir());
  ASSERT_EQ(listed->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const OrdInfo& info = *(*listed)[i];
    const Case& c = cases[i];
    EXPECT_EQ(info.tech(), c.tech) << c.id;
    EXPECT_EQ(info.by(), c.by) << c.id;
    EXPECT_EQ(info.more(), c.more) << c.id;
    EXPECT_TRUE(info.onTeamKey(nameKey(info.tech()))) << c.id;
  }
  EXPECT_EQ((*listed)[0]->fields, (*listed)[1]->fields) << "the same fields, shared";
  EXPECT_EQ((*listed)[0]->status(), "open");
}

TEST_F(FeedTest, OffersAndTheOrderCache) {
  const std::pair<const char*, bool> offers[] = {{R"({"id":"x1","offer":null})", false},
                                                 {R"({"id":"x1"})", false},
                                                 {R"({"id":"x1","offer":{}})", true},
                                                 {R"({"id":"x1","offer":{"to":"Bob"}})", true}};
  for (auto [text, offer] : offers) {
    ASSERT_TRUE(store::WriteAtomic((data() / "zuriredu/orders/x1.json").string(), text, "test"));
    auto all = allOrders(dir());
    auto it = std::find_if(all->begin(), all->end(), [](const auto& e) { return e->id == "x1"; });
    ASSERT_NE(it, all->end()) << text;
    EXPECT_EQ((*it)->offer(), offer) << text;
  }

  // Same revision: the cached summary is used, not the file.
  std::string path = (data() / "zuriredu/orders/o26-1001.json").string();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string text = read("zuriredu/orders/o26-1001.json");
  std::string same = text;
  same.replace(same.find("Ann Lee"), 7, "Cy Tran");
  put("zuriredu/orders/o26-1001.json", same);
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto has1001 = [&](const std::string& tech) {
    for (const auto& info : myOrders(dir(), tech))
      if (info->id == "o26-1001") return true;
    return false;
  };
  EXPECT_TRUE(has1001("Ann Lee")) << "read again although its revision didn't change";
  // A new revision: read again.
  ASSERT_TRUE(store::WriteAtomic(path, same, "test"));
  EXPECT_FALSE(has1001("Ann Lee"));
  EXPECT_TRUE(has1001("Cy Tran"));

  // An unreadable order isn't cached: once repaired it is there.
  put("zuriredu/orders/o26-1007.json", R"({"id":"o26-1007","tech":"Ann Lee"})");
  OrderList mine = myOrders(dir(), "Ann Lee");
  EXPECT_EQ(mine.back()->id.view(), "o26-1007");
}

// Phones polling together share a listing, but never one that began before they asked: an order
// written just before a request is always seen by it.
TEST_F(FeedTest, SharedListingIsNeverOlderThanTheRequest) {
  const std::string path = (data() / "zuriredu/orders/o26-1001.json").string();
  std::atomic<bool> stop{false};
  std::vector<std::thread> pollers;
  // Stops and joins the pollers however the test ends, so a failed check reports instead of aborting.
  struct Joiner {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop = true;
      for (auto& t : threads) t.join();
    }
  } joiner{stop, pollers};
  for (int i = 0; i < 6; ++i) {
    pollers.emplace_back([&] {
      while (!stop) (void)myOrders(dir(), "Ann Lee");
    });
  }
  for (int round = 0; round < 300; ++round) {
    std::string status = "round " + std::to_string(round);
    ASSERT_TRUE(store::WriteAtomic(path, R"({"id":"o26-1001","tech":"Ann Lee","status":")" + status + "\"}", "test"));
    auto listed = allOrders(dir());
    auto it =
        std::find_if(listed->begin(), listed->end(), [](const auto& e) { return e->id == "o26-1001"; });
    ASSERT_NE(it, listed->end());
    ASSERT_EQ((*it)->status(), status);
  }
}

// An order changed after its summary was made and before its text is read (here while a look
// that began before the change lasts, so the change isn't seen by the folder's numbers) is shown
// as the folder holds it: its new text with its new revision, never under the old one.
TEST_F(FeedTest, AnOrderChangedBeforeItsTextIsReadIsShownAsItIsNow) {
  (void)readAll(dir(), "Bob").value();  // every order summarized; Ann's answer not made yet
  const std::string id = "o26-1001";
  store::OneLook look;
  (void)myOrders(dir(), "Bob");  // the look's one reading of the kernel's events
  ASSERT_TRUE(store::WriteAtomic((data() / ("zuriredu/orders/" + id + ".json")).string(),
                                 R"({"id":"o26-1001","tech":"Ann Lee","status":"moved on"})", "test"));
  auto doc = json::parse(readAll(dir(), "Ann Lee").value()).value();
  const json::Value* shown = nullptr;
  for (const auto& o : doc["orders"].array())
    if (o["id"].str() == id) shown = &o;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ((*shown)["status"].str(), "moved on");
  EXPECT_EQ(doc["orderRevs"][id].str(), store::RevOf(dir(), store::Orders, id));
}

// Orders written behind the program's back show in the technician's next answers exactly as the
// folder holds them: given to him, taken from him, changed, made, removed, several at once.
TEST_F(FeedTest, EachAnswerShowsTheTechniciansOrdersAsTheyAreNow) {
  web::Request r = web::Request::make("GET", "/api/revs");
  auto expectCurrent = [&](const char* what) {
    std::string recs;
    json::Writer revs;
    revs.beginObject();
    auto listed = store::List(dir(), store::Orders);
    ASSERT_TRUE(listed);
    std::sort(listed->begin(), listed->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    for (const auto& rec : *listed) {
      auto doc = json::parse(rec.Data);
      if (!doc || nameKey(doc->memberText("tech", json::Value::NameCase::Ignore)) != "ann lee") continue;
      recs += (recs.empty() ? "" : ",") + rec.Data;
      revs.member(rec.ID, rec.Rev);
    }
    revs.endObject();
    std::string doc = readAll(dir(), "Ann Lee").value();
    EXPECT_NE(doc.find("\"orders\":[" + recs + "],\"orderRevs\":" + revs.str()), std::string::npos)
        << what << "\n" << doc;
    EXPECT_NE(revsFeed(dir(), "Ann Lee", r).find("\"orderRevs\":" + revs.str()), std::string::npos) << what;
  };
  auto write = [&](const std::string& id, const std::string& tech) {
    put("zuriredu/orders/" + id + ".json", R"({"id":")" + id + R"(","tech":")" + tech + "\"}");
  };
  for (int i = 0; i < 30; ++i) write("w" + std::to_string(100 + i), i % 3 == 0 ? "Bob" : "Ann Lee");
  std::filesystem::remove(data() / "zuriredu/orders/o26-1007.json");
  // Only plain orders: the fixture's own ones go.
  for (const auto& o : orders_) std::filesystem::remove(data() / ("zuriredu/orders/" + o.id + ".json"));
  expectCurrent("first");
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"given to him", [&] { write("w100", "Ann Lee"); }},
      {"taken from him", [&] { write("w101", "Bob"); }},
      {"changed, his still", [&] { write("w102", " ann lee "); }},
      {"made, first", [&] { write("a", "Ann Lee"); }},
      {"made, last", [&] { write("z", "Ann Lee"); }},
      {"removed", [&] { std::filesystem::remove(data() / "zuriredu/orders/w104.json"); }},
      {"several at once", [&] {
         for (int i = 5; i < 30; i += 4) write("w" + std::to_string(100 + i), i % 2 ? "Bob" : "Ann Lee");
       }},
  };
  for (const Step& s : steps) {
    s.change();
    expectCurrent(s.what);
  }
}

TEST_F(FeedTest, SnapshotMembersInOrder) {
  put("specs.json", R"({"keyways": ["SC1",)");
  put("systems/a-b.json", R"({"id":"a-b", "n": 1.0})");
  put("systems/a.json", R"({"id":"a"})");
  put("systems/bad.json", R"({"id":)");
  put("zuriredu/settings.json", R"({"techs":[" Ann Lee ","","Bob",7],"sales":["Sue "]})");
  put("rovarin/surveys/s2.json", "{}");
  put("rovarin/surveys/s1.json", "{}");
  put("zuriredu/parts.json", "[]");

  std::string doc = readAll(dir(), "Ann Lee").value();
  EXPECT_EQ(topKeys(doc),
            (std::vector<std::string>{"specsRev", "systems", "revs", "orders", "orderRevs", "surveysRev",
                                      "tech", "techs", "sales", "tasks", "tasksRev", "zurireduRoute",
                                      "routesRev", "unassigned", "offers", "tradeTo"}))
      << "an invalid specs.json is left out";
  auto v = json::parse(doc).value();
  EXPECT_EQ(v["specsRev"].str(), "");
  EXPECT_NE(doc.find(R"({"id":"a-b", "n": 1.0})"), std::string::npos) << "key systems as stored";
  ASSERT_EQ(v["systems"].size(), 2u);
  EXPECT_EQ(v["revs"].size(), 2u);
  EXPECT_EQ(topKeys(json::encode(v["revs"])), (std::vector<std::string>{"a", "a-b"}));
  for (const auto& o : orders_) {
    bool sent = doc.find(o.text) != std::string::npos;
    EXPECT_EQ(sent, o.annS) << o.id;
    EXPECT_EQ(v["orderRevs"].find(o.id) != nullptr, o.annS) << o.id;
  }
  EXPECT_EQ(v["surveysRev"].str(), "s1.json:" + store::RevOf(dir(), store::Surveys, "s1") +
                                       ";s2.json:" + store::RevOf(dir(), store::Surveys, "s2") + ";");
  EXPECT_EQ(v["tech"].str(), "Ann Lee");
  EXPECT_EQ(json::encode(v["techs"]), R"(["Ann Lee","Bob"])");
  EXPECT_EQ(json::encode(v["sales"]), R"(["Sue"])");
  EXPECT_EQ(v["tasksRev"].str(), "|" + store::Rev(dir() + "/zuriredu/parts.json") + "|");
  EXPECT_TRUE(v["zurireduRoute"].isNull());

  put("specs.json", R"({"keyways": ["SC1"]})");
  doc = readAll(dir(), "Ann Lee").value();
  EXPECT_EQ(topKeys(doc).front(), "specs");
  EXPECT_NE(doc.find(R"("specs":{"keyways": ["SC1"]})"), std::string::npos) << doc.substr(0, 80);
  EXPECT_EQ(json::parse(doc).value()["specsRev"].str(), store::Rev(dir() + "/specs.json"));

  // The dispatcher's stop order reaches the phone of the technician it was saved for, by name key.
  put("zuriredu/routes.json",
      R"({"techs":{"ann lee":{"tech":"Ann Lee","order":["o26-1001","o26-1000"],"by":"Dee","at":"t"},)"
      R"("bob":{"tech":"Bob","order":[]},"cy":{"tech":"Cy","order":["o26-1003"]}}})");
  doc = readAll(dir(), " ANN LEE").value();
  EXPECT_NE(
      doc.find(R"("zurireduRoute":{"tech":"Ann Lee","order":["o26-1001","o26-1000"],"by":"Dee","at":"t"})"),
      std::string::npos);
  EXPECT_TRUE(json::parse(readAll(dir(), "Bob").value()).value()["zurireduRoute"].isNull())
      << "an empty order is none";
  EXPECT_NE(readAll(dir(), "Cy").value().find(R"("zurireduRoute":{"tech":"Cy","order":["o26-1003"]})"),
            std::string::npos)
      << "no who or when: left out";
}

TEST_F(FeedTest, StampsMembersInOrder) {
  put("specs.json", "not json");
  put("systems/a.json", R"({"id":"a"})");
  put("systems/bad.json", R"({"id":)");
  web::Request r = web::Request::make("GET", "/api/revs");
  std::string doc = revsFeed(dir(), "Ann Lee", r);
  EXPECT_EQ(topKeys(doc),
            (std::vector<std::string>{"revs", "specsRev", "orderRevs", "paidRev", "surveysRev", "tasksRev",
                                      "quotesRev", "routesRev", "tcRev", "posRev", "features", "version"}));
  auto v = json::parse(doc).value();
  EXPECT_EQ(v["revs"].size(), 2u) << "a key system that isn't JSON still has its revision";
  EXPECT_EQ(v["specsRev"].str(), store::Rev(dir() + "/specs.json")) << "so the phone fetches again";
  auto data = json::parse(readAll(dir(), "Ann Lee").value()).value();
  EXPECT_EQ(v["orderRevs"], data["orderRevs"]);
  EXPECT_EQ(v["version"].str(), "3.50.27");
  EXPECT_EQ(v["features"].size(), 10u);
}

// The stamps beside the orders map (the key systems' map among them) are kept apart from it, by
// their own folders: a file of theirs written behind the program's back shows in the next poll,
// also after polls that only saw orders change.
TEST_F(FeedTest, RevisionMembersFollowTheirFilesBesideOrderChanges) {
  // Every folder the members look at is there: none is watched only through the folder above.
  for (const char* f : {"zuriredu/orders", "zuriredu/quotes", "zuriredu/paid", "zuriredu/timeclock", "zuriredu/pos",
                        "rovarin/surveys", "systems"})
    std::filesystem::create_directories(data() / f);
  web::Request r = web::Request::make("GET", "/api/revs");
  auto member = [&](const char* name) {
    auto v = json::parse(revsFeed(dir(), "Ann Lee", r));
    if (!v) return std::string("(no JSON)");
    return v->get(name).isString() ? v->get(name).str() : json::encode(v->get(name));
  };
  struct Case {
    const char* file;
    const char* member;
    std::function<std::string()> now;
  };
  const Case cases[] = {
      {"specs.json", "specsRev", [&] { return store::Rev(dir() + "/specs.json"); }},
      {"zuriredu/routes.json", "routesRev", [&] { return store::Rev(dir() + "/zuriredu/routes.json"); }},
      {"rovarin/tasks.json", "tasksRev", [&] { return tasksRev(dir()); }},
      {"rovarin/surveys/s1.json", "surveysRev", [&] { return surveysRev(dir()); }},
      {"systems/k1.json", "revs",
       [&] {
         std::string rev = store::RevOf(dir(), store::Systems, "k1");
         return rev.empty() ? std::string("{}") : R"({"k1":")" + rev + "\"}";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (int round = 0; round < 2; ++round) {
      const std::string id = "n" + std::to_string(++n);
      put("zuriredu/orders/" + id + ".json", R"({"id":")" + id + R"("})");
      EXPECT_EQ(member(c.member), c.now());
      put(c.file, R"({"round":)" + std::to_string(round) + "}");
      EXPECT_EQ(member(c.member), c.now()) << "round " << round;
    }
  }
}

// The data feed's members beside the orders are kept by their own folders as well: a file of
// theirs written behind the program's back shows in the next answer, also after answers that only
// saw orders change.
TEST_F(FeedTest, DataMembersFollowTheirFilesBesideOrderChanges) {
  for (const char* f : {"zuriredu/orders", "zuriredu/quotes", "zuriredu/paid", "zuriredu/timeclock", "zuriredu/pos",
                        "rovarin/surveys", "systems"})
    std::filesystem::create_directories(data() / f);
  auto member = [&](const char* name) {
    web::Recorder got = serve(handleData, "GET", "/api/data", "", "Ann Lee");
    auto v = json::parse(got.body());
    if (got.status() != 200 || !v) return std::string("(no answer)");
    return v->get(name).isString() ? v->get(name).str() : json::encode(v->get(name));
  };
  struct Case {
    const char* file;
    const char* member;
    std::function<std::string(int round)> text;  // the file's text in a round
    std::function<std::string(int round)> now;   // the member as the file gives it then
  };
  auto roundObject = [](int round) { return R"({"round":)" + std::to_string(round) + "}"; };
  const Case cases[] = {
      {"specs.json", "specs", roundObject, roundObject},
      {"zuriredu/settings.json", "techs",
       [](int round) { return R"({"techs":["T)" + std::to_string(round) + R"("]})"; },
       [](int round) { return R"(["T)" + std::to_string(round) + R"("])"; }},
      {"zuriredu/routes.json", "routesRev", roundObject,
       [&](int) { return store::Rev(dir() + "/zuriredu/routes.json"); }},
      {"rovarin/tasks.json", "tasksRev", roundObject, [&](int) { return tasksRev(dir()); }},
      {"rovarin/surveys/s1.json", "surveysRev", roundObject, [&](int) { return surveysRev(dir()); }},
      {"systems/k1.json", "systems",
       [](int round) { return R"({"id":"k1","round":)" + std::to_string(round) + "}"; },
       [](int round) { return R"([{"id":"k1","round":)" + std::to_string(round) + "}]"; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (int round = 0; round < 2; ++round) {
      const std::string id = "n" + std::to_string(++n);
      put("zuriredu/orders/" + id + ".json", R"({"id":")" + id + R"(","tech":"Ann Lee"})");
      (void)member(c.member);
      put(c.file, c.text(round));
      EXPECT_EQ(member(c.member), c.now(round)) << "round " << round;
    }
  }
}

// Polls of two data folders in turns, on one thread (as after the setting moved the data folder
// and back): each answer follows the files of its own folder, written behind the program's back.
TEST_F(FeedTest, PollsInTurnsFollowEachDataFolder) {
  const std::filesystem::path other = data().parent_path() / "other";
  const std::string otherDir = other.string();
  tessary::testing::writeFile(other / "zuriredu/orders/o26-2000.json", R"({"id":"o26-2000","tech":"Ann Lee"})");
  web::Request r = web::Request::make("GET", "/api/revs");
  auto specsRev = [&](const std::string& d) {
    auto v = json::parse(revsFeed(d, "Ann Lee", r));
    return v ? v->get("specsRev").str() : std::string("(no JSON)");
  };
  for (int round = 0; round < 3; ++round) {
    for (const std::string& d : {dir(), otherDir}) {
      SCOPED_TRACE(d + " round " + std::to_string(round));
      (void)specsRev(d);
      tessary::testing::writeFile(std::filesystem::path(d) / "specs.json",
                                  R"({"round":)" + std::to_string(round) + "}");
      EXPECT_EQ(specsRev(d), store::Rev(d + "/specs.json"));
    }
  }
}

TEST_F(FeedTest, UnreachableFolderTexts) {
  {
    std::lock_guard held(cfgMu());
    cfg().dataDir = dir() + "/unplugged";
  }
  struct Case {
    web::Handler h;
    const char* text;
  };
  const Case cases[] = {
      {handleData,
       "The office data folder can't be reached right now. Check that the office PC is on and can open the "
       "shared "
       "folder."},
      {handleRevs, "data folder not reachable"},
  };
  for (const auto& c : cases) {
    web::Recorder got = serve(c.h, "GET", "/api/x", "", "Ann Lee");
    EXPECT_EQ(got.status(), 503);
    EXPECT_EQ(json::parse(got.body()).value()["error"].str(), c.text);
  }
}

}  // namespace
}  // namespace tessary::field
