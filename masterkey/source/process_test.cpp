// The key shop program as a process on offset ports with folders of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "masterkey/source/testsupport.h"
#include "shared/company/testsupport.h"
#include "shared/json/json.h"
#include "shared/store/moved.h"
#include "tests/support/http.h"
#include "tests/support/oldercopy.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;
using namespace std::chrono_literals;

constexpr int kBase = testing::kShopPort;
using testing::Bitwell;

// A root with the key shop's folders, its settings naming root/data.
// A prepared shop root in a temporary folder that outlives the program started on it (declared
// before it, so removed after the program stopped).
fs::path makeRoot(const zt::TempDir& tmp) {
  fs::path root = tmp.path();
  testing::prepareShopRoot(root);
  return root;
}

TEST(KeyShopProcess, InfoAndTheFront) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  auto info = bw.get("/api/info");
  EXPECT_EQ(info.body, R"({"dataDir":")" + (root / "data").string() + R"(","version":"3.40"})");
  EXPECT_EQ(info.header("cache-control"), "no-store");

  std::string p = std::to_string(bw.port());
  struct Case {
    zt::Call call;
    int status;
  };
  const Case cases[] = {
      {{.target = "/api/data", .host = "127.0.0.1:" + p}, 200},
      {{.target = "/api/data", .host = "localhost:" + p}, 200},
      {{.target = "/api/data", .host = "127.0.0.1"}, 403},
      {{.target = "/api/data", .host = "LOCALHOST:" + p}, 403},
      {{.target = "/api/data", .host = "shop-pc:" + p}, 403},
      {{.method = "PUT", .target = "/api/system?id=lobby", .body = R"({"rev":"","data":{}})"}, 403},
      {{.method = "PUT", .target = "/api/system?id=lobby", .headers = {{"X-WDL", "true"}}, .body = "{}"},
       403},
      {{.method = "PUT", .target = "/api/system?id=ab", .headers = {{"X-WDL", "1"}}, .body = "{}"}, 400},
      {{.method = "HEAD", .target = "/"}, 200},
      {{.target = "/"}, 200},
      {{.target = "/api/nothing"}, 404},
      {{.target = "/api/quit"}, 405},
  };
  for (const auto& c : cases) {
    auto a = zt::http(bw.port(), c.call);
    EXPECT_EQ(a.status, c.status) << c.call.method << " " << c.call.target << " Host " << c.call.host;
    if (a.status == 403) {
      EXPECT_EQ(a.body, "forbidden\n");
    } else {
      EXPECT_EQ(a.header("cache-control"), "no-store") << c.call.target;
    }
  }
  EXPECT_NE(bw.get("/").body.find("Tessary Bitwell"), std::string::npos);
  EXPECT_EQ(bw.program().waitExit(0ms), -1) << "GET /api/quit leaves it running";

  auto quit = bw.send("POST", "/api/quit");
  EXPECT_EQ(quit.body, R"({"ok":true})");
  EXPECT_EQ(bw.program().waitExit(10s), 0);
}

TEST(KeyShopProcess, FeedsOnAnEmptyFolderAndAMovedShop) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  {
    Bitwell bw(root, zt::freePortAbove(kBase));
    ASSERT_TRUE(bw.waitReady());
    auto revs = bw.get("/api/revs");
    EXPECT_EQ(revs.status, 200);
    EXPECT_EQ(revs.body,
              R"({"revs":{},"specsRev":"","orderRevs":{},"quotesRev":"","posRev":"0-0-0|0","paidRev":""})"
              "\n");
  }
  // The shop moved to the database: the folder can't be used, and the answer says why.
  store::MovedMarker m{.server = "SHOP-SERVER", .shop = "Acme", .at = "2025-05-01T10:00:00Z"};
  std::ofstream(root / "data/tessary-moved.json") << store::EncodeMovedMarker(m);
  fs::permissions(root / "data/tessary-moved.json", fs::perms::owner_read | fs::perms::owner_write);
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  auto data = bw.get("/api/data");
  EXPECT_EQ(data.status, 503) << data.body;
  auto v = json::parse(data.body).value_or(json::Value());
  EXPECT_EQ(v["error"].str(), "data folder not reachable");
  EXPECT_NE(v["moved"].str(), "") << data.body;
  EXPECT_EQ(bw.get("/api/revs").status, 503);
}

// Every record and document the key shop reads and writes, there but damaged: the read says it
// can't be read (naming the file), a save over it is refused with 409, and the bytes stay.
TEST(KeyShopProcess, WhatCantBeReadIsSaidAndNeverSavedOver) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  const fs::path data = root / "data";
  struct Case {
    const char* file;      // inside the data folder
    const char* read;      // the read that must say so
    const char* revKey;    // where the read gives the revision ("" = none)
    const char* method;    // the save over it ("" = a read-only document)
    const char* save;
    const char* body;      // {rev} stands for the revision read
  };
  const Case cases[] = {
      {"systems/sBad.json", "/api/system?id=sBad", "rev", "PUT", "/api/system?id=sBad",
       R"({"rev":"{rev}","data":{"id":"sBad","customer":"New"}})"},
      {"systems/sGone.json", "/api/system?id=sGone", "rev", "DELETE", "/api/system?id=sGone&rev={rev}", ""},
      {"zuriredu/orders/oBad.json", "/api/order?id=oBad", "rev", "PUT", "/api/order?id=oBad",
       R"({"rev":"{rev}","data":{"id":"oBad","status":"new"}})"},
      {"specs.json", "/api/data", "specsRev", "PUT", "/api/specs", R"({"rev":"{rev}","data":{"SC":{}}})"},
      {"company/company.json", "/api/company", "rev", "PUT", "/api/company",
       R"({"rev":"{rev}","data":{"name":"New"}})"},
      {"scanlayouts.json", "/api/scanlayouts", "", "PUT", "/api/scanlayouts", "[]"},
      {"zuriredu/quotes/Q-25-7.json", "/api/quote?id=Q-25-7", "", "POST", "/api/quote",
       R"({"id":"Q-25-7","base":""})"},
      {"zuriredu/settings.json", "/api/dsettings", "rev", "", "", ""},
      {"zuriredu/emailtext.json", "/api/emailtext", "rev", "", "", ""},
  };
  const std::string damaged = R"({"id":"x","customer":"Acme Lock","notes":"cut o)";
  for (const auto& c : cases) {
    fs::create_directories((data / c.file).parent_path());
    std::ofstream(data / c.file) << damaged;
  }
  auto replace = [](std::string s, const std::string& rev) {
    if (auto at = s.find("{rev}"); at != std::string::npos) s.replace(at, 5, rev);
    return s;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto read = bw.get(c.read);
    auto got = json::parse(read.body).value_or(json::Value());
    bool says = got["unreadable"].asBool() || got["specsUnreadable"].asBool();
    EXPECT_TRUE(says) << read.status << " " << read.body;
    std::string sentence = got["error"].isString() ? got["error"].str() : got["specsError"].str();
    EXPECT_NE(sentence.find(std::string("(") + c.file + " in the data folder)"), std::string::npos) << sentence;
    std::string rev = *c.revKey ? got[c.revKey].str() : "";
    EXPECT_TRUE(!*c.revKey || !rev.empty()) << read.body;
    if (*c.method) {
      auto save = bw.send(c.method, replace(c.save, rev), replace(c.body, rev));
      EXPECT_EQ(save.status, 409) << save.body;
      EXPECT_TRUE(json::parse(save.body).value_or(json::Value())["unreadable"].asBool()) << save.body;
    }
    EXPECT_EQ(testing::readFile(data / c.file), damaged);
  }
}

// The feeds' answers are kept while nothing they show changed: a file another process writes into
// any folder they show (one that is there, or one made for it) is in the very next poll.
TEST(KeyShopProcess, EveryPollShowsWhatAnotherProcessChanged) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  int n = 0;  // each text longer than the one before, so that its revision moves on
  const std::pair<std::string, bool> changes[] = {
      // file, whether /api/data shows it (else /api/revs only)
      {"systems/s1.json", true},         {"systems/s1.json", true},     {"zuriredu/orders/o1.json", true},
      {"specs.json", true},              {"zuriredu/quotes/q1.json", false}, {"zuriredu/quotes/q1.json", false},
      {"zuriredu/pos/p1.json", false},   {"zuriredu/pos/p1.json", false},    {"zuriredu/vendors.json", false},
      {"zuriredu/paid/x1.json", false},  {"zuriredu/paid/x1.json", false},
  };
  for (const auto& [rel, inData] : changes) {
    (void)bw.get("/api/revs");
    (void)bw.get("/api/data");
    auto revs = bw.get("/api/revs").body, data = bw.get("/api/data").body;
    fs::create_directories((root / "data" / rel).parent_path());
    std::ofstream(root / "data" / rel) << R"({"id":"x","n":")" << std::string(static_cast<size_t>(++n), 'x') << "\"}";
    EXPECT_NE(bw.get("/api/revs").body, revs) << rel;
    if (inData) {
      EXPECT_NE(bw.get("/api/data").body, data) << rel;
    }
  }
}

// Two key shop computers on one shared folder saving the same key system from the same revision:
// one save wins, the other gets the winner's copy back.
TEST(KeyShopProcess, TwoComputersSavingOneSystemFromTheSameRevision) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  Bitwell a(root, zt::freePortAbove(kBase));
  Bitwell b(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(a.waitReady());
  ASSERT_TRUE(b.waitReady());
  auto revOf = [](const zt::Answer& x) { return json::parse(x.body).value_or(json::Value())["rev"].str(); };
  std::string rev = revOf(a.send("PUT", "/api/system?id=lobby", R"({"rev":"","data":{"n":0}})"));
  ASSERT_FALSE(rev.empty());
  for (int round = 1; round <= 40; ++round) {
    std::string body = R"({"rev":")" + rev + R"(","data":{"n":)" + std::to_string(round) + "}}";
    zt::Answer ra, rb;
    std::thread ta([&] { ra = a.send("PUT", "/api/system?id=lobby", body); });
    std::thread tb([&] { rb = b.send("PUT", "/api/system?id=lobby", body); });
    ta.join();
    tb.join();
    ASSERT_EQ((ra.status == 200) + (rb.status == 200), 1)
        << "round " << round << ": " << ra.body << " / " << rb.body;
    const zt::Answer& won = ra.status == 200 ? ra : rb;
    const zt::Answer& lost = ra.status == 200 ? rb : ra;
    EXPECT_EQ(lost.status, 409);
    rev = revOf(won);
    EXPECT_EQ(revOf(lost), rev) << "the loser sees the winner's copy";
  }
}

TEST(KeyShopProcess, ManagedDatabaseRefusesAFolderChange) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  std::ofstream(root / "config/database.json") << R"({"server": "db"})";
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  auto got = json::parse(bw.get("/api/datadir").body).value_or(json::Value());
  EXPECT_EQ(got["dataDir"].str(), (root / "config/data").string());
  EXPECT_TRUE(got["shared"].asBool());
  for (const char* method : {"POST", "PUT"}) {
    auto a = bw.send(method, "/api/datadir", R"({"path":"/srv/x","mode":"use"})");
    EXPECT_EQ(a.status, 400) << method;
    EXPECT_TRUE(json::parse(a.body).value_or(json::Value())["error"].str().ends_with(
        "There's no data folder to change."))
        << a.body;
  }
}

TEST(KeyShopProcess, HandOverToTheSameVersion) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  int port = zt::freePortAbove(kBase);
  zt::OlderCopy peer({.port = port, .version = "3.40"});
  ASSERT_TRUE(peer.listening());
  Bitwell bw(root, port);
  EXPECT_EQ(bw.program().waitExit(15s), 0);
  EXPECT_GE(peer.infoCalls(), 1);
  EXPECT_FALSE(peer.quitAsked()) << "the running copy of the same version keeps running";
}

TEST(KeyShopProcess, HandOverFromAnotherVersionTakesThePort) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  int port = zt::freePortAbove(kBase);
  zt::OlderCopy peer({.port = port, .version = "3.39"});
  ASSERT_TRUE(peer.listening());
  Bitwell bw(root, port);
  ASSERT_TRUE(peer.waitQuit(15s));
  ASSERT_TRUE(bw.waitReady());
  EXPECT_NE(bw.get("/api/info").body.find(R"("version":"3.40")"), std::string::npos);
}

TEST(KeyShopProcess, CompanionServiceCommandStartsNothingElse) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  int port = zt::freePortAbove(kBase);
  Bitwell bw(root, port, {"/remove-mobile-service"});
  int status = bw.program().waitExit(10s);
  EXPECT_EQ(status, 1) << "this build carries no companion: the command fails";
  EXPECT_EQ(bw.get("/api/info").status, 0) << "nothing listened";
}

TEST(KeyShopProcess, WatchdogEndsTheProgramWithoutHeartbeats) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  int port = zt::freePortAbove(kBase);
  // The key shop as a desk computer runs it: no switch that keeps it running without its window.
  auto desk = [&](std::vector<std::string> set) {
    set.push_back("TESSARY_HEARTBEAT_LIMIT_MS=3000");
    return std::make_unique<zt::ProgramUnderTest>(
        root, port - testing::kShopPort,
        zt::ProgramSpec{.binary = TESSARY_TEST_PROGRAM, .basePort = testing::kShopPort, .set = std::move(set)});
  };
  auto kept = desk({});
  ASSERT_TRUE(kept->waitReady());
  // Heartbeats well inside the limit keep it running past the limit.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(kept->get("/api/heartbeat").body, R"({"ok":true})");
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(kept->waitExit(0ms), -1);
  // Then silence: it ends by itself.
  EXPECT_EQ(kept->waitExit(30s), 0);

  // With the no-idle switch (make run, the tests) silence well past the limit doesn't end it.
  auto running = desk({"WD_NO_IDLE_EXIT=1"});
  ASSERT_TRUE(running->waitReady());
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(running->waitExit(0ms), -1);
}

// Pictures and documents are replaced and removed at the key shop.
TEST(KeyShopProcess, PicturesAndDocuments) {
  zt::TempDir tmp;
  fs::path root = makeRoot(tmp);
  Bitwell bw(root, zt::freePortAbove(kBase));
  ASSERT_TRUE(bw.waitReady());
  const std::string png = tessary::company::testing::png(1, 1);
  EXPECT_EQ(bw.send("PUT", "/api/image?id=lobby1-front", png).status, 200);
  EXPECT_EQ(bw.send("PUT", "/api/image?id=lobby1-front", png).status, 200);
  EXPECT_EQ(bw.get("/api/image?id=lobby1-front").header("content-type"), "image/png");
  EXPECT_TRUE(fs::exists(root / "data/images/lobby1-front.jpg"));
  EXPECT_EQ(bw.send("DELETE", "/api/image?id=lobby1-front").status, 200);
  EXPECT_FALSE(fs::exists(root / "data/images/lobby1-front.jpg"));
  EXPECT_EQ(bw.send("PUT", "/api/doc?id=lobby1-dab12&ext=pdf", "%PDF").status, 200);
  auto doc = bw.get("/api/doc?id=lobby1-dab12&ext=pdf&download=1&name=x.pdf");
  EXPECT_EQ(doc.header("content-disposition"), "attachment; filename=\"x.pdf\"");
  EXPECT_EQ(bw.send("POST", "/api/doc?id=lobby1-dab12&ext=pdf").status, 405);
}

}  // namespace
}  // namespace tessary::masterkey
