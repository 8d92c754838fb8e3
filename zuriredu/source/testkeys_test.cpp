/*
 * Checks test-key moves through the running program, with the record file read back after each
 * request, and through direct calls of tkApply with a rules table read from a file. In the first
 * test every step starts from what the steps before it left in the record, so their order matters.
 * The later tests cover moves that change nothing, the length of the log, and a second writer that
 * saves the same record through the store while requests arrive.
 */
#include "zuriredu/source/testkeys.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

TEST_F(RecordsTest, TestKeysOutInAndSet) {
  Program& p = start();
  // price has nothing to do with test keys; its 1.50 is checked at the end to show that other
  // members keep even their number text.
  writeFile(data() / "systems/site1.json", R"({"id":"site1","cfg":{"tmk":["AA"]},"price":1.50})");
  const std::string tech70(70, 't');
  // In want only the named members are compared, and "{}" compares none, which suits refusals.
  struct Step {
    const char* name;
    std::string body;  // without the id
    int status;
    std::string said;  // the note, or the error
    std::string want;  // members of testKeys afterwards ("<absent>": not there)
  };
  // Limits seen here: a description of 300 letters is stored and one of 301 leaves "Hook 5" in
  // place; a technician's name of 70 is cut to 60 and an order of 40 to 30. The name in by is
  // ignored in favour of the signed-in operator. Turning has off clears the description but keeps
  // out, so keys still with a technician can be signed back in.
  const Step steps[] = {
      {"keep test keys", R"({"act":"set","has":true,"desc":" Hook 4 "})", 200,
       "test keys kept in the key shop", R"({"has":true,"desc":"Hook 4"})"},
      {"has left out changes the description only", R"({"act":"set","desc":"Hook 5"})", 200,
       "test keys kept in the key shop", R"({"has":true,"desc":"Hook 5"})"},
      {"description of 301 not stored", R"({"act":"set","desc":")" + std::string(301, 'd') + "\"}", 200,
       "test keys kept in the key shop", R"({"desc":"Hook 5"})"},
      {"description of 300 stored", R"({"act":"set","desc":")" + std::string(300, 'd') + "\"}", 200,
       "test keys kept in the key shop", R"({"desc":")" + std::string(300, 'd') + "\"}"},
      {"nobody taking them", R"({"act":"out","tech":"  "})", 400, "Who is taking the test keys?", "{}"},
      {"long names cut",
       R"({"act":"out","tech":")" + tech70 + R"(","order":")" + std::string(40, '9') + R"(","by":"Mallory"})",
       200, "test keys signed out to " + tech70.substr(0, 60),
       R"({"out":{"tech":")" + tech70.substr(0, 60) + R"(","order":")" + std::string(30, '9') +
           R"(","by":"Admin"}})"},
      {"in without a technician records the holder", R"({"act":"in"})", 200,
       "test keys signed back in (" + tech70.substr(0, 60) + ")", R"({"out":"<absent>"})"},
      {"signed out", R"({"act":"out","tech":"Ann Lee","order":"25-1000"})", 200,
       "test keys signed out to Ann Lee", R"({"out":{"tech":"Ann Lee","order":"25-1000","by":"Admin"}})"},
      {"same technician in other letters", R"({"act":"out","tech":"  ann LEE "})", 200,
       "already signed out to ann LEE", R"({"out":{"tech":"Ann Lee","order":"25-1000","by":"Admin"}})"},
      {"someone else", R"({"act":"out","tech":"Bo"})", 400,
       "The test keys are already signed out to Ann Lee - they need to be signed back in first.", "{}"},
      {"no longer kept, still out", R"({"act":"set","has":false})", 200, "no test keys",
       R"({"has":false,"desc":"","out":{"tech":"Ann Lee","order":"25-1000","by":"Admin"}})"},
      {"out refused without test keys", R"({"act":"out","tech":"Ann Lee"})", 400,
       "There are no test keys on file for this location.", "{}"},
      {"in still works", R"({"act":"in","tech":""})", 200, "test keys signed back in (Ann Lee)",
       R"({"out":"<absent>"})"},
      {"in twice", R"({"act":"in"})", 200, "already in the key shop", R"({"out":"<absent>"})"},
      {"unknown act", R"({"act":"lend","tech":"Bo"})", 400, "bad request", "{}"},
  };
  for (const auto& s : steps) {
    // Cuts the opening brace and puts the id in front: {"act":"in"} becomes
    // {"id":"site1","act":"in"}.
    std::string body = R"({"id":"site1",)" + s.body.substr(1);
    Answer a = p.send("POST", "/api/testkeys", body);
    EXPECT_EQ(a.status, s.status) << s.name << ": " << a.body;
    auto answer = parsed(a.body);
    EXPECT_EQ(answer[s.status == 200 ? "note" : "error"].str(), s.said) << s.name;
    auto stored = parsed(readFile(data() / "systems/site1.json"));
    if (s.status == 200) {
      // data and rev must match what a fresh read would give, so the caller can base its next save
      // on this answer.
      EXPECT_EQ(answer["data"], stored) << s.name << ": answered as written";
      EXPECT_EQ(answer["rev"].str(), parsed(p.get("/api/system?id=site1").body)["rev"].str()) << s.name;
    }
    const json::Value want = parsed(s.want);
    for (const auto& [member, value] : want.object()) {
      const json::Value* got = stored["testKeys"].find(member);
      if (value == json::Value("<absent>")) {
        // Only the members the step names are compared inside an object such as out; others may be
        // there. If the object is missing altogether, the last branch reports it as <absent>.
        EXPECT_EQ(got, nullptr) << s.name << ": " << member;
      } else if (value.isObject() && got != nullptr) {
        for (const auto& [k, v] : value.object())
          EXPECT_EQ((*got)[k], v) << s.name << ": " << member << "." << k;
      } else {
        EXPECT_EQ(got ? json::encode(*got) : "<absent>", json::encode(value)) << s.name << ": " << member;
      }
    }
  }
  auto stored = parsed(readFile(data() / "systems/site1.json"));
  EXPECT_EQ(json::encode(stored["price"]), "1.50") << "the rest of the record stays as stored";
  EXPECT_EQ(stored["cfg"]["tmk"].size(), 1u);
  const json::Value& log = stored["testKeys"]["log"];
  // Two sign-outs and two sign-ins were real moves. Setting, refusals, the repeated sign-out to
  // the same technician and the second "in" add no entry.
  ASSERT_EQ(log.size(), 4u);
  // The last sign-in sent an empty technician and no order, so both must come from the sign-out it
  // closes. encode puts quotes around act, hence the quotes in the expected text.
  EXPECT_EQ(json::encode(log.at(3)["act"]) + log.at(3)["tech"].str() + log.at(3)["order"].str() +
                log.at(3)["by"].str(),
            "\"in\"Ann Lee25-1000Admin");
  EXPECT_TRUE(stored["updated"].str().ends_with("Z"));
  // YYYY-MM-DDTHH:MM:SS.mmmZ has 24 characters, so this also checks that the milliseconds are
  // there.
  EXPECT_EQ(stored["updated"].str().size(), 24u) << stored["updated"].str();

  struct Refusal {
    const char* name;
    std::string method, body;
    int status;
    std::string answer;
  };
  // The 8200 letters alone exceed the 8192 bytes the handler reads, so the request fails on size
  // before the description's own limit counts. The wrong method is answered in plain text, the
  // other refusals as JSON.
  const Refusal refusals[] = {
      {"no such customer", "POST", R"({"id":"nobody","act":"in"})", 404,
       "{\"error\":\"That customer isn't on file.\"}\n"},
      {"bad id", "POST", R"({"id":"s/1","act":"in"})", 400, "{\"error\":\"bad request\"}\n"},
      {"not JSON", "POST", "{", 400, "{\"error\":\"bad request\"}\n"},
      {"over 8 KiB", "POST", R"({"id":"site1","act":"set","desc":")" + std::string(8200, 'd') + "\"}", 400,
       "{\"error\":\"bad request\"}\n"},
      {"GET", "GET", "", 405, "method not allowed\n"},
  };
  for (const auto& r : refusals) {
    Answer a = r.method == "GET" ? p.get("/api/testkeys") : p.send(r.method, "/api/testkeys", r.body);
    EXPECT_EQ(a.status, r.status) << r.name;
    EXPECT_EQ(a.body, r.answer) << r.name;
  }
}

// A move that changes nothing is answered as a success but writes nothing: no new `updated`, no
// backup, and no "testKeys": null on a customer without test keys.
TEST_F(RecordsTest, TestKeysMoveThatChangesNothingWritesNothing) {
  Program& p = start();
  const std::string none = R"({"id":"site1","price":1.50})";
  const std::string out = R"({"id":"site2","testKeys":{"has":true,"out":{"tech":"Ann Lee"}}})";
  writeFile(data() / "systems/site1.json", none);
  writeFile(data() / "systems/site2.json", out);
  struct Case {
    const char* body;
    const char* file;
    // Refers to none or out above, so those strings must outlive the table.
    const std::string& bytes;
    const char* note;
  };
  // The second row sends a technician and an order with an "in" while nothing is out; they must
  // not reach the log either.
  const Case cases[] = {
      {R"({"id":"site1","act":"in"})", "systems/site1.json", none, "already in the key shop"},
      {R"({"id":"site1","act":"in","tech":"Bo","order":"25-1"})", "systems/site1.json", none,
       "already in the key shop"},
      {R"({"id":"site2","act":"out","tech":"ann lee"})", "systems/site2.json", out, "already signed out to ann lee"},
  };
  for (const auto& c : cases) {
    Answer a = p.send("POST", "/api/testkeys", c.body);
    EXPECT_EQ(a.status, 200) << c.body << ": " << a.body;
    EXPECT_EQ(parsed(a.body)["note"].str(), c.note) << c.body;
    EXPECT_EQ(parsed(a.body)["data"], parsed(c.bytes)) << c.body;
    // Compared as bytes, so even writing the same record again in another layout would fail.
    EXPECT_EQ(readFile(data() / c.file), c.bytes) << c.body;
  }
  // The handler makes its backup just before it writes, so no backup shows that the write branch
  // wasn't entered.
  EXPECT_FALSE(fs::exists(data() / "backups" / store::localDay() / "systems-site1.json"));
}

// The rules of a move, from the table the web apps' rules run against too (route column).
TEST(TestKeyRules, SameTableAsTheWebApps) {
  const json::Value rules = parsed(readFile(TESTKEYS_RULES));
  // Stops here and prints the path when the table can't be used; otherwise the loop could pass
  // without running a case.
  ASSERT_TRUE(rules["cases"].isArray()) << TESTKEYS_RULES;
  auto now = timefmt::parseRfc3339(rules["now"].str());
  ASSERT_TRUE(now.has_value());
  for (const json::Value& c : rules["cases"].array()) {
    const std::string name = c["name"].str();
    // A case without only runs here too; one marked for anything but route is skipped.
    if (c["only"].isString() && c["only"].str() != "route") continue;
    json::Value want = json::Value::newObject();
    want.set("after", c["after"]);
    // The members under route override the common expectation, so one case can hold a different
    // result, or an error, for this program.
    if (const json::Value* own = c.find("route"); own != nullptr && own->isObject())
      for (const auto& [k, v] : own->object()) want.set(k, v);
    json::Value tk = c["before"];
    // fill = 3 makes a log with the technicians t0, t1 and t2, which spares the table from
    // spelling out long logs.
    if (c["fill"].isNumber()) {
      json::Value log = json::Value::newArray();
      for (int i = 0; i < c["fill"].asInt().value_or(0); ++i)
        log.push(parsed(R"({"act":"in","tech":"t)" + std::to_string(i) + R"(","at":"","order":"","by":""})"));
      tk.set("log", std::move(log));
    }
    const json::Value before = tk;
    const json::Value& m = c["move"];
    // A member that is missing or of the wrong type becomes an empty text, and for has no value at
    // all, which differs from false.
    TestKeyMove move{.act = m["act"].str(),
                     .tech = m["tech"].isString() ? m["tech"].str() : "",
                     .order = m["order"].isString() ? m["order"].str() : "",
                     .by = rules["by"].str(),
                     .desc = m["desc"].isString() ? m["desc"].str() : "",
                     .has = m["has"].isBool() ? std::optional<bool>(m["has"].asBool()) : std::nullopt};
    // The time comes from the table too, so times stored by the move can be compared exactly.
    auto got = tkApply(tk, move, *now);
    if (want["error"].isString()) {
      EXPECT_FALSE(got.has_value()) << name;
      if (!got) {
        EXPECT_EQ(got.error(), want["error"].str()) << name;
      }
      EXPECT_EQ(tk, before) << name << ": a refusal changes nothing";
      continue;
    }
    EXPECT_TRUE(got.has_value()) << name << ": " << (got ? "" : got.error());
    // For long logs the table gives only the length and the technicians at both ends; otherwise
    // the whole value is compared as encoded text.
    if (c["logLength"].isNumber()) {
      const json::Value& log = tk["log"];
      ASSERT_EQ(log.size(), static_cast<std::size_t>(c["logLength"].asInt().value_or(0))) << name;
      EXPECT_EQ(log.at(0)["tech"].str(), c["logFirstTech"].str()) << name;
      EXPECT_EQ(log.at(log.size() - 1)["tech"].str(), c["logLastTech"].str()) << name;
    } else {
      EXPECT_EQ(json::encode(tk), json::encode(want["after"])) << name;
    }
  }
}

// Starts with 200 entries, t0 to t199. The sign-out makes 201, so t0 drops out, t1 becomes the
// first and the new entry sits at index 199.
TEST_F(RecordsTest, TestKeysLogKeepsTheLast200Moves) {
  Program& p = start();
  json::Value log = json::Value::newArray();
  for (int i = 0; i < 200; ++i) log.push(parsed(R"({"act":"in","tech":"t)" + std::to_string(i) + "\"}"));
  json::Value rec = parsed(R"({"id":"site2","testKeys":{"has":true}})");
  json::Value tk = rec["testKeys"];
  tk.set("log", log);
  rec.set("testKeys", tk);
  writeFile(data() / "systems/site2.json", json::encode(rec));
  ASSERT_EQ(p.send("POST", "/api/testkeys", R"({"id":"site2","act":"out","tech":"Cy"})").status, 200);
  auto stored = parsed(readFile(data() / "systems/site2.json"))["testKeys"]["log"];
  ASSERT_EQ(stored.size(), 200u);
  EXPECT_EQ(stored.at(0)["tech"].str(), "t1");
  EXPECT_EQ(stored.at(199)["tech"].str(), "Cy");
}

// The key shop saves the same record while the office signs keys out and in: a write that lost
// the race answers 409 with the store's conflict text, and no change of either side is lost.
TEST_F(RecordsTest, TestKeysRaceWithTheKeyShop) {
  Program& p = start();
  writeFile(data() / "systems/site3.json", R"({"id":"site3","shopSaves":0,"testKeys":{"has":true}})");
  const std::string dir = data().string();
  std::atomic<bool> done{false};
  // A plain int is enough: only the shop thread touches it while running, and the test reads it
  // after join.
  int shopSaves = 0;
  std::thread shop([&] {
    while (!done) {
      auto got = store::GetRev(dir, store::Systems, "site3");
      if (!got) continue;
      auto rec = parsed(got->first);
      rec.set("shopSaves", shopSaves + 1);
      // Put gets the revision just read, so a save that lost to the office fails and isn't
      // counted. The next round reads the newer record and tries the same number again, which
      // keeps the counter and the file in step.
      if (store::Put(dir, store::Systems, "site3", json::encode(rec), got->second)) ++shopSaves;
      // A save now and then, as a key shop makes them, never holding the record's lock for long.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int conflicts = 0;
  int failures = 0;
  std::string lastDesc;
  // Stops after three unexpected answers, so a broken program doesn't report the same failure 300
  // times.
  for (int i = 0; i < 300 && failures < 3; ++i) {
    std::string desc = "hook " + std::to_string(i);
    Answer a = p.send("POST", "/api/testkeys", R"({"id":"site3","act":"set","desc":")" + desc + "\"}");
    if (a.status == 409) {
      ++conflicts;
      EXPECT_EQ(parsed(a.body)["error"].str(),
                "This was changed on another computer. Look at the newer copy and try again.");
    } else if (a.status == 200) {
      // Only an accepted change counts: after a 409 the file is expected to keep the last
      // description that was answered with 200.
      lastDesc = desc;
    } else {
      ++failures;
      ADD_FAILURE() << a.status << " " << a.body;
    }
  }
  // Has to be set before join, since the thread loops until it sees it.
  done = true;
  shop.join();
  auto stored = parsed(readFile(data() / "systems/site3.json"));
  // A lost shop save would leave the stored number behind the count of successful ones.
  EXPECT_EQ(stored["shopSaves"], json::Value(shopSaves)) << "no key shop save lost";
  EXPECT_EQ(stored["testKeys"]["desc"].str(), lastDesc) << "no office change lost";
  std::printf("conflicts: %d of 300, key shop saves: %d\n", conflicts, shopSaves);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
