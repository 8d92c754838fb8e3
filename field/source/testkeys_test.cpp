// Test keys signed out and in from the phone.

#include "field/source/testkeys.h"

#include "field/source/testsupport.h"
#include "shared/store/disk.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;

// Sends moves through the real handler as a signed-in technician and reads the record back from
// disk. The technician's name travels with the session and not in the body, just as the handler
// takes it.
class TestKeysTest : public DataFolderTest {
 protected:
  web::Recorder post(const std::string& body, const std::string& tech) {
    return serve(handleTestKeys, "POST", "/api/testkeys", body, tech);
  }
  json::Value stored() { return json::parse(read("systems/site1.json")).value(); }
};

TEST_F(TestKeysTest, OutAndInFromThePhone) {
  // The price 1.50 and the unknown member zz are there to show, at the end, that a move leaves the
  // rest of the record exactly as it was written.
  put("systems/site1.json", R"({"id":"site1","price":1.50,"zz":{"kept":[1e2]},"testKeys":{"has":true}})");
  const std::string long70(70, 'n');
  struct Step {
    const char* name;
    std::string tech, body;
    int status;
    std::string said;    // note or error
    int log;             // log entries afterwards
    std::string holder;  // out.tech afterwards ("" when in)
    // False marks a move that is answered with 200 although the keys are already where it would
    // put them; the record's revision must then stay the same.
    bool writes = true;  // a success that changes nothing writes nothing
  };
  // The rows run in order on one record, so each one starts from what the earlier ones left, and a
  // row put in between shifts the log counts after it. A refused row repeats the count and holder
  // of the row before it. " ANN " counts as the same person as Ann, which makes the second row a
  // success that writes nothing, while Bob is refused until the keys are back in.
  const Step steps[] = {
      {"out", "Ann", R"({"id":"site1","act":"out","order":"26-1000"})", 200, "test keys signed out to Ann", 1,
       "Ann"},
      {"out again", " ANN ", R"({"id":"site1","act":"out","order":""})", 200, "already signed out to ANN", 1,
       "Ann", false},
      {"held by another", "Bob", R"({"id":"site1","act":"out"})", 400,
       "The test keys are already signed out to Ann - they need to be signed back in first.", 1, "Ann"},
      {"set from the phone", "Ann", R"({"id":"site1","act":"set","has":false})", 400, "bad request", 1,
       "Ann"},
      {"in", "Bob", R"({"id":"site1","act":"in"})", 200, "test keys signed back in (Ann)", 2, ""},
      {"in when not out", "Bob", R"({"id":"site1","act":"in"})", 200, "already in the key shop", 2, "", false},
      {"long name and order", long70, R"({"id":"site1","act":"out","order":")" + std::string(40, '9') + "\"}",
       200, "test keys signed out to " + long70.substr(0, 60), 3, long70.substr(0, 60)},
      {"bad id", "Ann", R"({"id":"s/1","act":"in"})", 400, "bad request", 3, long70.substr(0, 60)},
      {"not JSON", "Ann", R"({"id":"site1",)", 400, "bad request", 3, long70.substr(0, 60)},
      {"act not text", "Ann", R"({"id":"site1","act":1})", 400, "bad request", 3, long70.substr(0, 60)},
      {"no act", "Ann", R"({"id":"site1","order":"1"})", 400, "bad request", 3, long70.substr(0, 60)},
      {"null act", "Ann", R"({"id":"site1","act":null})", 400, "bad request", 3, long70.substr(0, 60)},
      {"missing key system", "Ann", R"({"id":"site9","act":"in"})", 400,
       "This key system isn't in the office data folder (it may have been deleted on the PC).", 3,
       long70.substr(0, 60)},
  };
  // Holds the revision of the last successful step. It starts empty, so the first success counts
  // as a change.
  std::string rev;
  for (const auto& s : steps) {
    web::Recorder got = post(s.body, s.tech);
    ASSERT_EQ(got.status(), s.status) << s.name << ": " << got.body();
    auto answer = json::parse(got.body()).value();
    EXPECT_EQ(answer[s.status == 200 ? "note" : "error"].str(), s.said) << s.name;
    json::Value rec = stored();
    const json::Value& tk = rec["testKeys"];
    EXPECT_EQ(tk["log"].size(), static_cast<size_t>(s.log)) << s.name;
    // Once the keys are back in there is no out entry, and its missing tech reads as "", the same
    // value the table uses for nobody.
    EXPECT_EQ(tk["out"]["tech"].str(), s.holder) << s.name;
    if (s.status == 200) {
      // Holds for steps that write nothing too: there the handler reads the stored record again
      // and answers with that.
      EXPECT_EQ(answer["system"], rec) << s.name << ": answered as written";
      EXPECT_EQ(answer["rev"].str(), store::RevOf(dir(), store::Systems, "site1")) << s.name;
      EXPECT_EQ(answer["rev"].str() != rev, s.writes) << s.name << ": only a change writes the record again";
      // The record was put down without this member, so the save itself must have added it.
      EXPECT_FALSE(rec["updated"].str().empty()) << s.name;
      rev = answer["rev"].str();
    }
  }
  json::Value rec = stored();
  // The order was sent as 40 nines and is kept to 30 characters.
  EXPECT_EQ(rec["testKeys"]["out"]["order"].str(), std::string(30, '9'));
  // The technician's name is cut to 60 characters in tech, but by keeps all 70 of them followed by
  // " (phone)".
  EXPECT_EQ(rec["testKeys"]["out"]["by"].str(), long70 + " (phone)");
  // Entry 0 is Ann's sign-out, entry 1 is Bob bringing the keys back, and entry 2 is the long
  // name's sign-out. Bob sent no order, so his entry takes 26-1000 from Ann's. The entry names
  // Bob, who returned the keys, not Ann, who held them.
  const json::Value& in = rec["testKeys"]["log"].array()[1];
  EXPECT_EQ(in["act"].str(), "in");
  EXPECT_EQ(in["tech"].str(), "Bob");
  EXPECT_EQ(in["order"].str(), "26-1000") << "the order of the sign-out when none is sent";
  EXPECT_EQ(in["by"].str(), "Bob (phone)");
  std::string text = read("systems/site1.json");
  // Compared as raw text because a parsed number wouldn't show whether 1.50 had become 1.5 or 1e2
  // had become 100.
  EXPECT_NE(text.find(R"("price":1.50)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("zz":{"kept":[1e2]})"), std::string::npos) << text;
}

// Signing in keys on a record without testKeys changes nothing, so the handler takes its path for
// an unchanged record. The byte comparison would catch an added null member or a new time stamp,
// which the note alone would not.
TEST_F(TestKeysTest, InWithoutTestKeysWritesNothing) {
  const std::string bare = R"({"id":"site1","price":1.50})";
  put("systems/site1.json", bare);
  web::Recorder got = post(R"({"id":"site1","act":"in"})", "Ann");
  ASSERT_EQ(got.status(), 200) << got.body();
  EXPECT_EQ(json::parse(got.body()).value()["note"].str(), "already in the key shop");
  EXPECT_EQ(read("systems/site1.json"), bare) << "no testKeys: null, no new updated";
}

TEST_F(TestKeysTest, LogKeepsTheLast200) {
  std::string log;
  // Fills the log to its limit with T0 to T199. The sign-out below makes entry 201, so T0 is
  // dropped, T1 moves to the front and Ann's entry lands at position 199.
  for (int i = 0; i < 200; ++i)
    log += std::string(i ? "," : "") + R"({"act":"in","tech":"T)" + std::to_string(i) + "\"}";
  put("systems/site1.json", R"({"id":"site1","testKeys":{"has":true,"log":[)" + log + "]}}");
  ASSERT_EQ(post(R"({"id":"site1","act":"out"})", "Ann").status(), 200);
  json::Value rec = stored();
  const json::Value& kept = rec["testKeys"]["log"];
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.array()[0]["tech"].str(), "T1");
  EXPECT_EQ(kept.array()[199]["tech"].str(), "Ann");
}

// A move the computer couldn't save (a full disk) is its failure: 500, never a refusal.
TEST_F(TestKeysTest, FullDiskIsNoRefusal) {
  put("systems/site3.json", R"({"id":"site3","testKeys":{"has":true}})");
  // The record is stored before the disk is made to look full, so only the handler's own save
  // meets the shortage. The setting is put back before the result is checked, because it would
  // otherwise carry over into later tests.
  store::setDiskSpaceForTest(0);
  web::Recorder full = post(R"({"id":"site3","act":"out"})", "Ann");
  store::setDiskSpaceForTest(-1);
  EXPECT_EQ(full.status(), 500) << full.body();
}

TEST_F(TestKeysTest, RefusalsBeforeAnyChange) {
  // Cut off in the middle of "true", so the file exists but doesn't parse.
  const std::string broken = R"({"id":"site2","testKeys":{"has":tr)";
  put("systems/site2.json", broken);
  web::Recorder unreadable = post(R"({"id":"site2","act":"out"})", "Ann");
  EXPECT_EQ(unreadable.status(), 409);
  auto said = json::parse(unreadable.body()).value();
  // This flag tells an unreadable record from a busy one, since both are answered with 409 and a
  // busy one carries only the error text.
  EXPECT_TRUE(said["unreadable"].asBool()) << unreadable.body();
  EXPECT_EQ(said["error"].str(),
            "Key system site2 can't be read (systems/site2.json in the data folder). Its file is kept as it is "
            "and nothing is saved over it.");
  EXPECT_EQ(read("systems/site2.json"), broken) << "a record that can't be read is never rewritten";

  put("systems/site1.json", R"({"id":"site1","testKeys":{"has":true}})");
  // Another method is turned away before the folder or the body is looked at, and the answer is
  // plain text instead of JSON.
  web::Recorder get = serve(handleTestKeys, "GET", "/api/testkeys", "", "Ann");
  EXPECT_EQ(get.status(), 405);
  EXPECT_EQ(get.body(), "method not allowed\n");
  {
    // The lock covers only this assignment and is free again when the next request asks for the
    // folder.
    std::lock_guard held(cfgMu());
    cfg().dataDir = dir() + "/unplugged";
  }
  // The body isn't JSON, yet the answer is 503 and not 400: the folder is checked before the body
  // is read, so the technician hears about the real obstacle first.
  web::Recorder away = post("not even JSON", "Ann");
  EXPECT_EQ(away.status(), 503);
  EXPECT_EQ(
      json::parse(away.body()).value()["error"].str(),
      "The office data folder can't be reached right now. Check that the office PC is on and can open the "
      "shared folder.");
  // Reads from the test's own folder, whatever the setting now says, and shows that neither
  // refused request touched the record.
  EXPECT_EQ(read("systems/site1.json"), R"({"id":"site1","testKeys":{"has":true}})");
}

}  // namespace
}  // namespace tessary::field
