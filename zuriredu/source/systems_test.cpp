/*
 * Drives the customer-record route of a running program and checks its answers and the record
 * files, then calls createSystem directly on a folder of its own. The route tests write files
 * under data()/systems, where the program looks for its records. A save sends back the revision of
 * the copy it started from, and an empty revision asks for a new record. Merge cases share one
 * base record but each runs on its own file, while the creation test depends on its order:
 * refusals, creation, then saves with an old revision.
 */
#include "zuriredu/source/systems.h"

#include "shared/store/records.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

// The stored record every merge case starts from (members replaced per case).
json::Value baseRecord() {
  // The 1.50 keeps its trailing zero through parse and encode, so a merge that rewrote the number
  // would show. The docs entry without an id and the two extra cards give merges by id and by
  // position neighbours that must stay as they are.
  return parsed(R"({
    "id": "x", "customer": "Acme Stores", "platform": "sc1", "keyway": "SC1", "mode": "auto",
    "cfg": {"tmk": ["AA"], "levels": 2}, "manualKeys": [{"k": "AA1"}], "doors": [{"d": "101"}],
    "regNo": "R-100", "testKeys": {"has": true}, "laterMember": 1.50,
    "sigCard": {"cardNo": "7", "front": "abc123-front", "frontAt": "t1", "contact": "Old",
                "more": [{"label": "c0"}, {"label": "c1"}]},
    "docs": [{"id": "doc111-dabcd", "type": "w9", "desc": "old", "file": "a.pdf"},
             {"id": "doc222-dabcd", "type": "coi", "desc": "keep"}, {"note": "no id"}]})");
}

// Replaces top-level members whole and doesn't merge into them: {"sigCard":{"more":[]}} leaves a
// card without cardNo or front. v is a copy, so the caller's record stays unchanged.
json::Value withMembers(json::Value v, const std::string& members) {
  const json::Value change = parsed(members);
  for (const auto& [k, m] : change.object()) {
    // A marker text is needed because null is itself a value that a record can hold, as custNotes
    // does in one case.
    if (m == json::Value("<absent>")) {
      v.erase(k);
    } else {
      v.set(k, m);
    }
  }
  return v;
}

// cards(2, "c") gives [{"label":"c0"},{"label":"c1"}], and n = 0 gives []. The prefix goes in
// unescaped, so it must not hold quotes or backslashes.
std::string cards(int n, const std::string& prefix) {
  std::string out = "[";
  for (int i = 0; i < n; ++i)
    out += (i ? "," : "") + std::string(R"({"label":")") + prefix + std::to_string(i) + "\"}";
  return out + "]";
}

TEST_F(RecordsTest, SaveMergesOnlyTheCustomerSide) {
  Program& p = start();
  // Must end in its closing brace: the first case cuts off the last character and appends further
  // members.
  const std::string keying =
      R"({"cfg":{"tmk":["AA"],"levels":2},"manualKeys":[{"k":"AA1"}],"doors":[{"d":"101"}],)"
      R"("keyway":"SC1","platform":"sc1","mode":"auto","testKeys":{"has":true},"laterMember":1.50})";
  // Sent as the label of extra card 1, where the stored label c1 is expected to stay.
  const std::string long201(201, 'L');
  struct Case {
    const char* name;
    std::string stored;  // members replacing those of the base record ("<absent>" removes one)
    std::string sent;    // the record the office sends
    std::string want;    // members of the merged record ("<absent>": not there)
  };
  // Some rows fix a limit from both sides: a registration number of 40 letters is taken and
  // trimmed when the stored one is blank, while one of 41 leaves the stored "" in place. For
  // keySetup, pending turns to none only in the row where tmk and manualKeys are empty and doors
  // is gone; none may turn to pending, but a record without keySetup doesn't gain one.
  const Case cases[] = {
      {"keying never changes", "{}",
       R"({"cfg":{"tmk":[]},"manualKeys":[],"doors":[],"keyway":"X","platform":"p2","mode":"manual",)"
       R"("testKeys":{},"laterMember":2,"keySys":"other1","locked":true,"customer":"Acme"})",
       keying.substr(0, keying.size() - 1) +
           R"(,"keySys":"<absent>","locked":"<absent>","customer":"Acme"})"},
      {"blank customer kept", "{}", R"({"customer":" \t "})", R"({"customer":"Acme Stores"})"},
      {"customer that isn't text kept", "{}", R"({"customer":5})", R"({"customer":"Acme Stores"})"},
      {"customer side taken as sent", "{}",
       R"({"customer":" New Name ","site":"Dock 2","terms":"net30","thirdParty":true,"billTo":{"name":"Mgmt"},"custNotes":null})",
       R"({"customer":" New Name ","site":"Dock 2","terms":"net30","thirdParty":true,"billTo":{"name":"Mgmt"},"custNotes":null})"},
      {"empty picture keeps the stored one; cardNo stays", "{}",
       R"({"sigCard":{"cardNo":"99","front":"","frontAt":"tX","back":"def456-back","backAt":"t2","contact":"New"}})",
       R"({"sigCard":{"back":"def456-back","backAt":"t2","cardNo":"7","contact":"New","front":"abc123-front","frontAt":"t1","more":[{"label":"c0"},{"label":"c1"}]}})"},
      {"good picture id replaces with its time", "{}",
       R"({"sigCard":{"front":"new456-front","frontAt":"t9","back":"BAD456-back"}})",
       R"({"sigCard":{"cardNo":"7","contact":"Old","front":"new456-front","frontAt":"t9","more":[{"label":"c0"},{"label":"c1"}]}})"},
      {"sigCard that isn't an object leaves the card", "{}", R"({"sigCard":"gone"})",
       R"({"sigCard":{"cardNo":"7","contact":"Old","front":"abc123-front","frontAt":"t1","more":[{"label":"c0"},{"label":"c1"}]}})"},
      {"only the first 20 extra cards, by position", R"({"sigCard":{"more":)" + cards(22, "c") + "}}",
       R"({"sigCard":{"more":)" + cards(25, "n") + "}}",
       [&] {
         // 25 cards are sent onto 22 stored ones. Positions 0 to 19 become n0 to n19, positions 20
         // and 21 keep c20 and c21, and the sent cards 22 to 24 aren't appended, so the length
         // stays 22.
         auto want = parsed(cards(22, "n"));
         want.array()[20].set("label", "c20");
         want.array()[21].set("label", "c21");
         return R"({"sigCard":{"more":)" + json::encode(want) + "}}";
       }()},
      {"null card, long label and bad picture leave the stored card", "{}",
       R"({"sigCard":{"more":[null,{"label":")" + long201 +
           R"(","front":"abc"},{"label":"  new  ","back":"zzz999-back","backAt":"b"}]}})",
       R"({"sigCard":{"cardNo":"7","contact":"Old","front":"abc123-front","frontAt":"t1","more":[{"label":"c0"},{"label":"c1"},{"back":"zzz999-back","backAt":"b","label":"new"}]}})"},
      {"documents: known ones change type and desc, new ones appended, bad ids ignored, none removed", "{}",
       R"({"docs":[{"id":"doc111-dabcd","type":"permit","desc":"new","file":"evil.pdf"},{"id":"doc333-dwxyz","type":"new"},{"id":"BAD-dabcd","type":"x"}]})",
       R"({"docs":[{"desc":"new","file":"a.pdf","id":"doc111-dabcd","type":"permit"},{"desc":"keep","id":"doc222-dabcd","type":"coi"},{"note":"no id"},{"id":"doc333-dwxyz","type":"new"}]})"},
      {"registration number of 40 taken while none is on file", R"({"regNo":" "})",
       R"({"regNo":" )" + std::string(40, 'R') + R"( "})", R"({"regNo":")" + std::string(40, 'R') + "\"}"},
      {"registration number of 41 not taken", R"({"regNo":""})",
       R"({"regNo":")" + std::string(41, 'R') + "\"}", R"({"regNo":""})"},
      {"registration number on file stays", "{}", R"({"regNo":"R-999"})", R"({"regNo":"R-100"})"},
      {"pending set-up takes the registration number", R"({"keySetup":"pending"})", R"({"regNo":" R-200 "})",
       R"({"regNo":"R-200"})"},
      {"customer without keys never takes one", R"({"keySetup":"none","regNo":"<absent>"})",
       R"({"regNo":"R-200"})", R"({"regNo":"<absent>"})"},
      {"pending to none refused while keys exist", R"({"keySetup":"pending"})", R"({"keySetup":"none"})",
       R"({"keySetup":"pending"})"},
      {"pending to none once nothing is keyed",
       R"({"keySetup":"pending","cfg":{"tmk":[]},"manualKeys":[],"doors":"<absent>"})",
       R"({"keySetup":"none"})", R"({"keySetup":"none"})"},
      {"none to pending", R"({"keySetup":"none"})", R"({"keySetup":"pending","fromZuriredu":{"by":"Ann"}})",
       R"({"keySetup":"pending","fromZuriredu":{"by":"Ann"}})"},
      {"set-up keys never go back to pending", "{}", R"({"keySetup":"pending","fromZuriredu":{"by":"Ann"}})",
       R"({"keySetup":"<absent>","fromZuriredu":"<absent>"})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A file for each case keeps one merge from becoming the starting point of the next.
    std::string id = "sys-" + std::to_string(n++);
    json::Value stored = withMembers(baseRecord(), c.stored);
    stored.set("id", id);
    // Written indented on purpose: the comparison with the compact encoding below can only hold
    // once the program has rewritten the file.
    writeFile(data() / "systems" / (id + ".json"), json::encode(stored, {.indent = 2}));
    // The file was written without the program, so its revision has to be asked for; the save
    // would be refused with any other.
    std::string rev = parsed(p.get("/api/system?id=" + id).body)["rev"].str();
    Answer a = p.send("PUT", "/api/system?id=" + id, R"({"rev":")" + rev + R"(","data":)" + c.sent + "}");
    ASSERT_EQ(a.status, 200) << c.name << ": " << a.body;
    json::Value merged = parsed(a.body)["data"];
    EXPECT_EQ(json::encode(merged), readFile(data() / "systems" / (id + ".json")))
        << c.name << ": answered as stored";
    EXPECT_NE(parsed(a.body)["rev"].str(), rev) << c.name;
    const json::Value wanted = parsed(c.want);
    // A typo in the want text parses to null. This stops the test there, before the members are
    // read.
    ASSERT_TRUE(wanted.isObject()) << c.name;
    for (const auto& [member, want] : wanted.object()) {
      const json::Value* got = merged.find(member);
      if (want == json::Value("<absent>")) {
        EXPECT_EQ(got, nullptr) << c.name << ": " << member;
      } else {
        // A missing member shows as <absent> without quotes, which no encoded JSON value equals,
        // so it fails readably and the null pointer isn't followed.
        EXPECT_EQ(got ? json::encode(*got) : "<absent>", json::encode(want)) << c.name << ": " << member;
      }
    }
  }
}

TEST_F(RecordsTest, NewCustomersConflictsAndRefusals) {
  Program& p = start();
  // master1 is a key system of its own, while site2 points to it through keySys. Both carry the
  // same registration number apart from blanks and letter case, so a refusal of site2 as master
  // can't come from the number.
  writeFile(data() / "systems/master1.json",
            R"({"id":"master1","regNo":"ab 12-3","platform":"best7","keyway":"A2","cfg":{"tmk":["X"]}})");
  writeFile(data() / "systems/site2.json", R"({"id":"site2","keySys":"master1","regNo":"AB12-3"})");
  // Carries keys, mode auto and unknown members on purpose, to show what a creation strips. It is
  // sent again at the end, when new1 is already on file.
  const std::string pending =
      R"({"keySetup":"pending","customer":"Corner Deli","platform":"sc1","keyway":"SC4","cfg":{"tmk":["Q"],"x":1},)"
      R"("manualKeys":[{"k":1}],"doors":[{"d":1}],"mode":"auto","regNo":" 55 ","jobRef":"J1","stray":1})";
  struct Case {
    const char* name;
    std::string method, target, body;
    int status;
    std::string answer;  // the whole body; "" when checked below
  };
  const std::string registration =
      "Registration # AB12-3 isn't a key system on file any more - look the customer up again.\n";
  // A missing record answers 200 with null data and an empty revision, the same revision a
  // creation sends. A save that names a revision for a missing record gets 409, so a record
  // removed meanwhile isn't brought back by an old copy.
  const Case cases[] = {
      {"bad id", "GET", "/api/system?id=a.b", "", 400, "bad id\n"},
      {"short id", "PUT", "/api/system?id=ab", R"({"rev":"","data":{}})", 400, "bad id\n"},
      {"missing record", "GET", "/api/system?id=nothing", "", 200, "{\"data\":null,\"rev\":\"\"}\n"},
      {"body not JSON", "PUT", "/api/system?id=new1", "{", 400, "invalid data\n"},
      {"no data", "PUT", "/api/system?id=new1", R"({"rev":""})", 400, "invalid data\n"},
      {"removed meanwhile", "PUT", "/api/system?id=new1", R"({"rev":"123-4","data":{}})", 409,
       "{\"data\":null,\"rev\":\"\"}\n"},
      {"keys sent with a new customer", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"customer":"Deli","platform":"sc1","cfg":{}}})", 403,
       "Zuriredu can only add a new customer without keys.\n"},
      {"blank customer", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"keySetup":"none","customer":" ","platform":"sc1","cfg":{}}})", 403,
       "Zuriredu can only add a new customer without keys.\n"},
      {"bad platform", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"keySetup":"none","customer":"Deli","platform":"s/1","cfg":{}}})", 403,
       "Zuriredu can only add a new customer without keys.\n"},
      {"no cfg", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"keySetup":"none","customer":"Deli","platform":"sc1"}})", 403, "invalid data\n"},
      {"master that is a site itself", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"keySys":"site2","regNo":"AB12-3","customer":"Deli","cfg":{}}})", 403,
       registration},
      {"other registration number", "PUT", "/api/system?id=new1",
       R"({"rev":"","data":{"keySys":"master1","regNo":"AB12-4","customer":"Deli","cfg":{}}})", 403,
       "Registration # AB12-4 isn't a key system on file any more - look the customer up again.\n"},
      {"delete", "DELETE", "/api/system?id=master1", "", 403, "not allowed in Tessary Zuriredu\n"},
  };
  for (const auto& c : cases) {
    Answer a = c.method == "GET" ? p.get(c.target) : p.send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_EQ(a.body, c.answer) << c.name;
  }
  // The refused saves with a well-formed id all aim at new1, so this one look covers them.
  EXPECT_FALSE(fs::exists(data() / "systems/new1.json"));

  Answer made = p.send("PUT", "/api/system?id=new1", R"({"rev":"","data":)" + pending + "}");
  ASSERT_EQ(made.status, 200) << made.body;
  // The whole record is compared, so a member that slipped through, such as jobRef or stray, would
  // fail. tmk, manualKeys and doors come out empty, mode turns to manual, " 55 " is trimmed, and x
  // in cfg stays.
  EXPECT_EQ(json::encode(parsed(made.body)["data"]),
            json::encode(parsed(
                R"({"id":"new1","platform":"sc1","keyway":"SC4","cfg":{"tmk":[],"x":1},"mode":"manual",)"
                R"("manualKeys":[],"keyNames":{},"doors":[],"issues":[],"locked":false,"keySetup":"pending",)"
                R"("regNo":"55","customer":"Corner Deli"})")));

  // The blanks in "ab12 -3" sit elsewhere than in the master's "ab 12-3", yet the two match. The
  // new site takes over the master's spelling, platform and keyway, not the ones sent.
  Answer site =
      p.send("PUT", "/api/system?id=new2",
             R"({"rev":"","data":{"keySys":"master1","regNo":"ab12 -3","customer":"Deli 2","keyway":"ZZ",)"
             R"("platform":"zz","keyAttached":{"by":"Ann"},"cfg":{"tmk":["Y"]}}})");
  ASSERT_EQ(site.status, 200) << site.body;
  auto attached = parsed(site.body)["data"];
  EXPECT_EQ(attached["regNo"].str(), "ab 12-3");
  EXPECT_EQ(attached["platform"].str(), "best7");
  EXPECT_EQ(attached["keyway"].str(), "A2") << "the key system's keyway, never the sent one";
  EXPECT_EQ(attached["keyAttached"]["by"].str(), "Ann");
  EXPECT_FALSE(attached.find("keySetup"));

  // A save from an older copy gets the stored record and its revision back.
  std::string stored = readFile(data() / "systems/new1.json");
  std::string rev = parsed(made.body)["rev"].str();
  // Uses up the creation's revision: this save moves the record on, so the same revision is out of
  // date in the next one.
  ASSERT_EQ(p.send("PUT", "/api/system?id=new1", R"({"rev":")" + rev + R"(","data":{"site":"A"}})").status,
            200);
  Answer stale = p.send("PUT", "/api/system?id=new1", R"({"rev":")" + rev + R"(","data":{"site":"B"}})");
  EXPECT_EQ(stale.status, 409);
  auto current = parsed(stale.body);
  EXPECT_EQ(current["data"]["site"].str(), "A");
  EXPECT_EQ(current["rev"].str(), parsed(p.get("/api/system?id=new1").body)["rev"].str());
  Answer again = p.send("PUT", "/api/system?id=new1", R"({"rev":"","data":)" + pending + "}");
  EXPECT_EQ(again.status, 409) << "a new record never replaces one on file";
}

// A new key system is only ever written where none is: a record that another computer created
// between the look and the write is kept.
TEST(CreateSystem, NeverWritesOverARecordOnFile) {
  // The process id keeps test runs going on at the same time out of each other's folder, and
  // remove_all clears what an earlier run with that id left.
  fs::path dir = fs::temp_directory_path() / ("create-system-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  writeFile(dir / "systems/s100.json", R"({"id":"s100","cfg":{"tmk":["AA"]}})");
  // Called directly because the route looks for the record first; here the file is already there
  // at the moment of the write.
  auto put = createSystem(dir.string(), "s100", R"({"id":"s100"})");
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().is(ErrConflict)) << put.error().message();
  EXPECT_EQ(readFile(dir / "systems/s100.json"), R"({"id":"s100","cfg":{"tmk":["AA"]}})");
  // A free id in the same folder works, so the refusal above came from the file and not from the
  // folder.
  EXPECT_TRUE(createSystem(dir.string(), "s101", R"({"id":"s101"})"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
