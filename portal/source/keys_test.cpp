// Key systems of an account and the key records kept on them, in process on a real data folder:
// numbering, job sites on a shared master, merging by registration number, the state table, the
// issue checks, resends and offline moments, and the broken-key message.
#include <gtest/gtest.h>

#include <filesystem>

#include "portal/source/custapp_fixture.h"
#include "portal/source/keyevents.h"
#include "portal/source/keys.h"
#include "portal/source/sites.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "tests/support/tempdir.h"

namespace tessary::portal {
namespace {

using namespace tessary::portal::testing;
using json::Value;

// Numbers come back only when the text yields exactly count of them, so a count that disagrees
// gives no list at all rather than a partial one: "7-10" is four numbers, and with three keys the
// answer is nullopt.
TEST(KeyNumbers, Expansion) {
  using V = std::vector<std::string>;
  // A range's second end may leave out the prefix ("A08-11"), and leading zeros keep their width
  // even across a carry ("098-101" gives 098, 099, 100, 101). A falling range is refused, and so
  // is "1-502", although its count agrees. "A1-B5" has two different prefixes and stays one text,
  // which fits a count of 1.
  struct Case {
    const char* text;
    size_t count;
    // nullopt and an empty list are different answers: "" with a count of 0 succeeds and yields
    // V{}.
    std::optional<V> want;
  } cases[] = {
      {"7-9", 3, V{"7", "8", "9"}},     {"7-10", 3, std::nullopt},
      {"A08-A11", 4, V{"A08", "A09", "A10", "A11"}}, {"A08-11", 4, V{"A08", "A09", "A10", "A11"}},
      {"5-1", 5, std::nullopt},         {"1-502", 502, std::nullopt},
      {"A1-B5", 1, V{"A1-B5"}},         {" 3, 5;7 & 9 ", 4, V{"3", "5", "7", "9"}},
      {"098-101", 4, V{"098", "099", "100", "101"}}, {"", 0, V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(expandKeyNos(c.text, c.count), c.want) << c.text;
  // Case, blanks and hyphens don't count, so "ab-12" on sysM and "AB 12" on sysR2 both come to
  // AB12; the merging test below rests on that. A text of hyphens alone leaves an empty key.
  EXPECT_EQ(regKeyOf(" ab-12 "), "AB12");
  EXPECT_EQ(regKeyOf("AB 12"), "AB12");
  EXPECT_EQ(regKeyOf("--"), "");
}

// gtest builds a new fixture object for each test, so the events one test stores are not there for
// the next; the systems below are written again each time.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    resetExpansionsForTest();
    // The master M, held by another account, with two job sites of this account on it.
    writeSystem(dir_, "sysM", R"(,"customer":"Acme","site":"North","regNo":"ab-12","sysName":"Main building",)"
                              R"("symbolAlias":{"GM":"Grand"},"keyNames":{"GM":{"name":"Grand master"}},)"
                              R"("doors":[{"door":"1","location":"Lobby","symbol":"aa","crossKeys":"bb; cc,,gm","site":"sysS1"},)"
                              R"({"Door":"2","Location":"Dock","symbol":"BB","site":"sysS2"},{"door":"3","symbol":"CC","site":"sysOther"},)"
                              R"({"door":"","location":" ","symbol":"DD"},{"door":"4","symbol":"DD"}],)"
                              R"("issues":[{"id":"i1","symbol":"aa","keyNos":"7-9","qty":3,"issued":"2026-01-05","site":"sysS1"},)"
                              R"({"ID":"i2","Symbol":"BB","keyNos":"7-10","qty":2.9,"site":"sysS2"},)"
                              R"({"id":"i3","symbol":"CC","qty":0,"site":"sysOther"},{"id":"bad.id","symbol":"aa","site":"sysS1"}],)"
                              R"("sigCard":{"authorized":" Ann \n\n Bob "})");
    // A job site names its master in keySys and has no doors or issues of its own here; the doors
    // and issues on sysM point back to it by id in their "site" member.
    writeSystem(dir_, "sysS1", R"(,"customer":"Acme","site":"Store 1","keySys":"sysM")");
    writeSystem(dir_, "sysS2", R"(,"customer":"Acme","site":"Store 2","keySys":"sysM")");
    // A chained job site shows its own keys; a system without keys; a second record of reg ab-12.
    writeSystem(dir_, "sysC1", R"(,"customer":"Chain","keySys":"sysS1","issues":[{"id":"c1","symbol":"X1","qty":1}])");
    // It has a door, yet keySetup "none" must keep it out of the result.
    writeSystem(dir_, "sysN", R"(,"customer":"None","keySetup":"none","doors":[{"door":"9","symbol":"Z"}])");
    // The \n in these raw strings stays two characters, which the JSON reader turns into the line
    // break between names. "ann" repeats the master's "Ann" in another case, to show that merging
    // keeps one of them.
    writeSystem(dir_, "sysR2", R"(,"customer":"Acme","site":"South","regNo":"AB 12","sysName":"South wing",)"
                               R"("keyNames":{"AA":{"name":"Change key"}},"doors":[{"door":"5","symbol":"AA"}],)"
                               R"("issues":[{"id":"r1","symbol":"AA","qty":1}],"sigCard":{"authorized":"ann\nCal"})");
  }
  // Flattens each door to "door|keys|site", so one comparison checks content and order together.
  // The location is not in it.
  std::vector<std::string> doorsOf(const KeySystem& s) {
    std::vector<std::string> out;
    for (const auto& d : s.doors) out.push_back(d.door + "|" + d.keys + "|" + d.site);
    return out;
  }
  // A member, so the folder object lasts as long as the test; dir_ is only its path as text.
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

// Four records are held but two systems come out: sysS1 and sysS2 both lead to the one master,
// sysC1 stands alone and sysN has none.
TEST_F(Keys, JobSitesOnASharedMasterAndMerging) {
  auto sites = accountKeySystems(dir_, sessionFor({"sysS1", "sysS2", "sysC1", "sysN"}).account);
  // The size is asserted because the lines below index into the list. The lambda runs only when
  // the assertion fails and prints the systems found.
  ASSERT_EQ(sites.systems.size(), 2u) << [&] {
    std::string o;
    for (const auto& k : sites.systems) o += json::encode(keySystemJSON(k)) + "\n";
    return o;
  }();
  const KeySystem& m = sites.systems[0];
  EXPECT_EQ(m.id, "sysM");
  EXPECT_EQ(m.label, "Acme - North");
  // Door 1 has symbol "aa" and cross keys "bb; cc,,gm": split at semicolons and commas, the empty
  // piece dropped, upper-cased, and GM shown by its alias Grand. Door 3 belongs to a site not held
  // and door 4 names no site, so neither shows without the master.
  EXPECT_EQ(doorsOf(m), (std::vector<std::string>{"1|AA, BB, CC, Grand|Store 1", "2|BB|Store 2"}));
  // Sorted by bytes, which puts the upper-case BB before aa. CC is missing because its issue
  // belongs to sysOther.
  ASSERT_EQ(m.keys.size(), 2u);
  EXPECT_EQ(m.keys[0].symbol, "BB");
  EXPECT_EQ(m.keys[0].units.size(), 2u) << "2.9 keys are two";
  EXPECT_EQ(m.keys[0].units[0].keyNo, "") << "7-10 is four numbers for two keys";
  EXPECT_EQ(m.keys[1].symbol, "aa") << "an issue's symbol as it is";
  EXPECT_EQ(m.keys[1].units[2].keyNo, "9");
  // A unit's id is its issue's id, ".u" and its place counted from 1, so "7-9" on i1 makes i1.u1
  // number 7, i1.u2 number 8 and i1.u3 number 9. The tests below address keys this way.
  EXPECT_EQ(m.keys[1].units[0].id, "i1.u1");
  EXPECT_EQ(m.keys[1].units[0].site, "Store 1");
  EXPECT_EQ(m.authorized, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(sites.systems[1].id, "sysC1") << "a chained job site holds its own keys";
  EXPECT_EQ(sites.units.count("i3.u1"), 0u) << "another site's keys stay out";

  // Holding the master too: every door and key; the record of the same registration joins it.
  auto all = accountKeySystems(dir_, sessionFor({"sysM", "sysS1", "sysR2"}).account);
  ASSERT_EQ(all.systems.size(), 1u);
  const KeySystem& j = all.systems[0];
  EXPECT_EQ(j.label, "Acme") << "the label is cut before \" - \"";
  // A door without a site held by the account shows the sysName of its own record instead: Main
  // building for 3 and 4, South wing for 5. The record's entry with a blank door and location
  // makes no door.
  EXPECT_EQ(doorsOf(j), (std::vector<std::string>{"1|AA, BB, CC, Grand|Store 1", "2|BB|Store 2", "3|CC|Main building",
                                                  "4|DD|Main building", "5|AA|South wing"}));
  std::vector<std::string> symbols;
  for (const auto& k : j.keys) symbols.push_back(k.symbol + ":" + std::to_string(k.units.size()) + ":" + k.name);
  // AA and aa remain two keys, and the name given to AA doesn't reach aa. CC's issue has a qty of
  // 0 and still counts as one key, while the issue "bad.id" adds no unit to aa.
  EXPECT_EQ(symbols, (std::vector<std::string>{"AA:1:Change key", "BB:2:", "CC:1:", "aa:3:"}));
  EXPECT_EQ(j.authorized, (std::vector<std::string>{"Ann", "Bob", "Cal"}));
  EXPECT_TRUE(accountKeySystems(dir_, sessionFor({"sysN"}).account).systems.empty());
}

// A PNG of n bytes (the signature, magic, then filler), as a data URL.
std::string sigURL(size_t n, bool png = true) {
  // With png false the bytes start as a JPEG does while the URL still says image/png, so a refusal
  // must come from the bytes and not from the declared type.
  std::string bytes = png ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("\xff\xd8\xff\xe0", 4);
  // n must be at least the length of the signature; a smaller one would wrap the unsigned
  // subtraction to a huge size.
  bytes += std::string(n - bytes.size(), 'x');
  return "data:image/png;base64," + codec::base64Encode(bytes);
}

TEST_F(Keys, RecordsStateTableChecksAndResends) {
  FakeClock clock(timefmt::parseRfc3339("2026-05-01T17:00:00Z").value());
  ScopedClock fixed(clock);
  Session s = sessionFor({"sysS1", "sysS2"});
  // Refused posts move the clock as well, so no two posts made through this share a moment.
  auto post = [&](bool issue, const std::string& body) {
    clock.advance(std::chrono::seconds(1));  // events are ordered by their moment
    return callRoute(issue ? handleKeyIssue : handleKeyOther, dir_, s, "POST", issue ? "/api/keys/issue" : "/api/keys/event", body);
  };
  // extra goes in just before the closing brace, so it has to begin with a comma. The blanks
  // around the name are there to be trimmed.
  auto issueBody = [](const std::string& unit, const std::string& extra = "") {
    return R"({"unit":")" + unit + R"(","person":"  Dana Cruz ","agreed":true,"sig":")" + sigURL(300) + "\"" + extra + "}";
  };
  ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/portal"));
  ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/portal/keyagreement.txt", "  We keep keys safe.  "));

  // The issue checks: each sentence, nothing stored.
  struct Check {
    // Each body gets past the checks before the one it fails. The unknown unit i9.u1 has no person
    // either and answers 404, so the unit is looked up before the name is checked.
    std::string body;
    int status;
    std::string error;
  } checks[] = {
      {"not json", 400, "bad request"},
      {R"({"unit":"i1"})", 400, "bad request"},
      {R"({"unit":"i9.u1"})", 404, "That key isn't on your key records any more."},
      {R"({"unit":"i1.u1","person":" ","agreed":true})", 400, "Type the name of the person getting the key."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":false})", 400, "The employee must agree to the key holder agreement."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":true,"sig":"data:image/jpeg;base64,AAAA"})", 400, "Have the employee sign in the box."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":true,"sig":")" + sigURL(199) + "\"}", 400,
       "The signature didn't come through - have them sign again."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":true,"sig":")" + sigURL(614401) + "\"}", 400,
       "The signature didn't come through - have them sign again."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":true,"sig":")" + sigURL(300, false) + "\"}", 400,
       "The signature didn't come through - have them sign again."},
      {R"({"unit":"i1.u1","person":"Dana","agreed":true,"sig":"data:image/png;base64,@@@"})", 400,
       "The signature didn't come through - have them sign again."},
  };
  for (const auto& c : checks) {
    auto a = post(true, c.body);
    // Cut to 80 characters because the largest signature would put hundreds of kilobytes into a
    // failure message.
    EXPECT_EQ(a.status(), c.status) << c.body.substr(0, 80);
    EXPECT_EQ(answerOf(a)["error"].str(), c.error) << c.body.substr(0, 80);
  }
  EXPECT_FALSE(store::Exists(keysDir(dir_, "acc1")));

  auto first = post(true, issueBody("i1.u1", R"(,"rid":"r-1","title":"Cook","empId":"B7")"));
  ASSERT_EQ(first.status(), 200) << first.body();
  std::string id = answerOf(first)["id"].str();
  EXPECT_EQ(id.size(), 21u) << id;
  auto events = loadKeyEvents(dir_, "acc1");
  ASSERT_EQ(events.size(), 1u);
  // The body carries no terms, keyNo or by; the handler adds them, with the agreement text trimmed
  // as it stood when the key was issued.
  EXPECT_EQ(events[0]["person"].str(), "Dana Cruz");
  EXPECT_EQ(events[0]["terms"].str(), "We keep keys safe.");
  EXPECT_TRUE(events[0]["signed"].asBool());
  EXPECT_EQ(events[0]["keyNo"].str(), "7");
  EXPECT_EQ(events[0]["by"].str(), "Ann");
  auto sig = callRoute(handleKeySig, dir_, s, "GET", "/api/keys/sig?id=" + id);
  EXPECT_EQ(sig.status(), 200);
  EXPECT_EQ(sig.headers().get("Content-Type"), "image/png");
  EXPECT_EQ(callRoute(handleKeySig, dir_, s, "GET", "/api/keys/sig?id=../x").status(), 404);
  // The same rid again: one event, the first id, again.
  auto again = post(true, issueBody("i1.u1", R"(,"rid":"r-1")"));
  EXPECT_EQ(answerOf(again)["id"].str(), id);
  // The resend is recognised before the state is looked at: i1.u1 is already issued, so without
  // the matching rid this post would get the 409 of the first step below.
  EXPECT_TRUE(answerOf(again)["again"].asBool());
  EXPECT_EQ(loadKeyEvents(dir_, "acc1").size(), 1u);
  EXPECT_EQ(post(false, R"({"unit":"i1.u1","type":"return","rid":"bad rid!"})").status(), 400);

  // The state table, unit by unit: (route, type) → status.
  struct Step {
    // The rows run in order and each starts from the state the last accepted one left, so they
    // can't be reordered. The first finds i1.u1 issued by r-1. An issue row leaves type empty, and
    // an empty error means the post is accepted.
    std::string unit;
    bool issue;
    std::string type;
    int status;
    std::string error;
  } steps[] = {
      {"i1.u1", true, "", 409, "This key is already issued to Dana Cruz. Mark it returned first."},
      {"i1.u1", false, "found", 409, "This key isn't marked lost."},
      {"i1.u1", false, "return", 200, ""},
      {"i1.u1", false, "return", 409, "This key isn't issued to anyone."},
      {"i1.u1", true, "", 200, ""},
      {"i1.u1", false, "lost", 200, ""},
      {"i1.u1", false, "lost", 409, "This key is already marked lost."},
      {"i1.u1", true, "", 409, "This key is marked lost. Mark it found first."},
      {"i1.u1", false, "return", 409, "This key isn't issued to anyone."},
      {"i1.u1", false, "broken", 200, ""},
      {"i1.u1", false, "broken", 409, "This key is already marked broken."},
      {"i1.u1", true, "", 409, "This key is marked broken. Mark it found first."},
      {"i1.u1", false, "lost", 200, ""},
      {"i1.u1", false, "found", 200, ""},
      {"i1.u2", false, "found", 409, "This key isn't marked lost."},
      {"i1.u2", false, "lost", 200, ""},
      {"i1.u2", false, "other", 400, "bad request"},
  };
  for (const auto& st : steps) {
    auto a = st.issue ? post(true, issueBody(st.unit)) : post(false, R"({"unit":")" + st.unit + R"(","type":")" + st.type + "\"}");
    EXPECT_EQ(a.status(), st.status) << st.unit << " " << (st.issue ? "issue" : st.type);
    if (!st.error.empty()) {
      EXPECT_EQ(answerOf(a)["error"].str(), st.error) << st.unit << " " << st.type;
    }
  }
  events = loadKeyEvents(dir_, "acc1");
  std::map<std::string, std::string> personOf;
  for (const auto& e : events) personOf[e["type"].str() + "@" + e["unit"].str()] = e.memberText("person");
  // The return's body names no person, so the name has to come from the issue before it.
  EXPECT_EQ(personOf["return@i1.u1"], "Dana Cruz") << "a return keeps the holder";
  EXPECT_EQ(personOf["lost@i1.u2"], "") << "an on-hand key lost names nobody";

  // Offline moments: an hour back kept as done, 61 days back or 10 minutes ahead dropped.
  struct Off {
    // The posts above have moved the clock about half a minute past 17:00. A moment out of range
    // doesn't refuse the event: it is stored with offline set and just has no done.
    const char* at;
    const char* done;
  } offs[] = {{"2026-05-01T16:00:00Z", "2026-05-01T16:00:00.000Z"}, {"2026-03-01T17:00:00Z", ""}, {"2026-05-01T17:10:00Z", ""}};
  for (const auto& o : offs) {
    auto a = post(false, std::string(R"({"unit":"i2.u1","type":"lost","offline":true,"at":")") + o.at + "\"}");
    ASSERT_EQ(a.status(), 200) << a.body();
    auto evs = loadKeyEvents(dir_, "acc1");
    const Value* made = nullptr;
    for (const auto& e : evs) {
      // Looked up by the answered id, since i2.u1 gathers a lost event in every round.
      if (e["id"].str() == answerOf(a)["id"].str()) made = &e;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->memberText("done"), o.done) << o.at;
    EXPECT_TRUE((*made)["offline"].asBool());
    // Puts the key back on hand; otherwise the next round's lost would be refused as already
    // marked.
    ASSERT_EQ(post(false, R"({"unit":"i2.u1","type":"found"})").status(), 200);
  }
  // /api/keys: the systems, the events without terms, the agreement.
  auto keys = answerOf(callRoute(handleKeys, dir_, s, "GET", "/api/keys"));
  EXPECT_EQ(keys["agreement"].str(), "We keep keys safe.");
  EXPECT_FALSE(keys["events"].array().empty());
  for (const auto& e : keys["events"].array()) EXPECT_EQ(e.find("terms"), nullptr);
  EXPECT_EQ(keys["systems"].array()[0]["doors"].array().size(), 2u);
}

// One key is broken while issued and one that was never issued, to show which parts of the message
// depend on the holder, the number and the note.
TEST_F(Keys, BrokenKeyTellsTheOffice) {
  FakeClock clock(timefmt::parseRfc3339("2026-05-01T17:00:00Z").value());
  ScopedClock fixed(clock);
  Session s = sessionFor({"sysS1", "sysS2"});
  std::string body = R"({"unit":"i1.u2","person":"Dana","agreed":true,"sig":")" + sigURL(300) + "\"}";
  ASSERT_EQ(callRoute(handleKeyIssue, dir_, s, "POST", "/api/keys/issue", body).status(), 200);
  // The issue has to be earlier than the broken event for the key to count as issued when it
  // breaks.
  clock.advance(std::chrono::seconds(1));
  ASSERT_EQ(callRoute(handleKeyOther, dir_, s, "POST", "/api/keys/event", R"({"unit":"i1.u2","type":"broken","note":"snapped"})").status(), 200);
  ASSERT_EQ(callRoute(handleKeyOther, dir_, s, "POST", "/api/keys/event", R"({"unit":"i2.u1","type":"broken"})").status(), 200);
  auto thread = portalfolder::readThread(dir_, "acc1");
  ASSERT_EQ(thread.size(), 2u);
  // Both broken posts fall on the same clock moment, so the texts are compared as a set, without
  // relying on their order.
  std::set<std::string> texts;
  for (const auto& m : thread) texts.insert(m.text);
  EXPECT_TRUE(texts.contains("🔑 BROKEN KEY: aa #8 (Registration # ab-12) - it was issued to Dana.\nNote: snapped\n"
                             "Please contact us about cutting a replacement key."));
  // i2 has no usable numbers, holder or note, so each of those parts is left out instead of shown
  // empty.
  EXPECT_TRUE(texts.contains("🔑 BROKEN KEY: BB (Registration # ab-12).\nPlease contact us about cutting a replacement key."));
}

}  // namespace
}  // namespace tessary::portal
