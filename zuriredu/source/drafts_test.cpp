/*
 * Runs the draft routes over HTTP against a started program and compares the answers with the
 * files left in its data folder. One test follows a single draft through saving, conflict,
 * forcing, refusals and removal, so its steps build on each other. The other writes files of
 * chosen ages by hand and checks what the list shows and what it deletes.
 */
#include "zuriredu/source/drafts.h"

#include "shared/core/timefmt.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

// Counts days as 24 hours and writes the same UTC form a save does, so the texts sort like real
// drafts.
std::string daysAgo(int days) {
  return timefmt::formatRfc3339Nano(std::chrono::system_clock::now() - std::chrono::hours(24 * days),
                                    timefmt::Zone::utc());
}

// The steps share dA1: each expects the draft the last successful save left, ending with caller Cy
// until the removal.
TEST_F(RecordsTest, DraftSaveRefusesAStaleBaseUnlessForced) {
  Program& p = start();
  const fs::path file = data() / "zuriredu/drafts/dA1.json";
  // The blank after "caller": and the number 1.50 are deliberate: encoding the draft again could
  // change either, and the check on the file's text would notice.
  Answer first = p.send(
      "POST", "/api/calldraft",
      R"({"key":"dA1","base":"","label":"  Acme · Ann · lockout ","draft":{"caller": "Ann", "n":1.50}})");
  ASSERT_EQ(first.status, 200) << first.body;
  auto saved = parsed(first.body);
  EXPECT_EQ(saved["by"].str(), "Admin");
  std::string at = saved["at"].str();
  EXPECT_TRUE(timefmt::parseRfc3339(at)) << at;
  auto stored = parsed(readFile(file));
  // The label is trimmed on saving, unlike the draft itself.
  EXPECT_EQ(stored["label"].str(), "Acme · Ann · lockout");
  EXPECT_NE(readFile(file).find(R"("draft":{"caller": "Ann", "n":1.50})"), std::string::npos)
      << "stored as sent";
  // Looks at the raw text, because parsing would hide the order of the members.
  EXPECT_TRUE(readFile(file).starts_with(R"({"key":"dA1","at":")")) << readFile(file);
  EXPECT_FALSE(stored["byId"].str().empty());

  // A second screen that never saw this draft meets it.
  Answer other = p.send("POST", "/api/calldraft", R"({"key":"dA1","base":"","draft":{"caller":"Bo"}})");
  EXPECT_EQ(other.status, 409);
  auto clash = parsed(other.body);
  EXPECT_EQ(clash["error"].str(), "changed elsewhere");
  EXPECT_EQ(clash["at"].str(), at);
  EXPECT_EQ(clash["by"].str(), "Admin");
  // The outer draft is the stored record with its key and time, the inner one the form itself.
  EXPECT_EQ(clash["draft"]["draft"]["caller"].str(), "Ann");
  EXPECT_EQ(parsed(readFile(file))["draft"]["caller"].str(), "Ann") << "nothing written";

  // A base that was once a time is refused just like an empty one; only the stored time matches.
  Answer stale =
      p.send("POST", "/api/calldraft", R"({"key":"dA1","base":"2020-01-01T00:00:00Z","draft":{}})");
  EXPECT_EQ(stale.status, 409);
  // Sends the same empty base that was refused above, so force alone makes the difference.
  Answer forced =
      p.send("POST", "/api/calldraft", R"({"key":"dA1","base":"","force":true,"draft":{"caller":"Bo"}})");
  ASSERT_EQ(forced.status, 200) << forced.body;
  // The time from the forced save serves as the next base, so a screen can go on saving without
  // reading the draft again.
  std::string at2 = parsed(forced.body)["at"].str();
  Answer next =
      p.send("POST", "/api/calldraft", R"({"key":"dA1","base":")" + at2 + R"(","draft":{"caller":"Cy"}})");
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(parsed(readFile(file))["draft"]["caller"].str(), "Cy");

  // A file that isn't a draft doesn't block the save.
  writeFile(data() / "zuriredu/drafts/dBad.json", "{not json");
  // The draft is a list here: a save takes any JSON value except null.
  EXPECT_EQ(p.send("POST", "/api/calldraft", R"({"key":"dBad","base":"","draft":[1]})").status, 200);

  struct Case {
    const char* name;
    std::string method, target, body;
    int status;
    std::string answer;
  };
  // One character over the limit of 48.
  const std::string key49(49, 'k');
  const Case refusals[] = {
      {"key of 49", "POST", "/api/calldraft", R"({"key":")" + key49 + R"(","draft":{}})", 400,
       "invalid draft\n"},
      {"key with a dot", "POST", "/api/calldraft", R"({"key":"..","draft":{}})", 400, "invalid draft\n"},
      {"key with a slash", "POST", "/api/calldraft", R"({"key":"a/b","draft":{}})", 400, "invalid draft\n"},
      {"no draft", "POST", "/api/calldraft", R"({"key":"dA2"})", 400, "invalid draft\n"},
      {"null draft", "POST", "/api/calldraft", R"({"key":"dA2","draft":null})", 400, "invalid draft\n"},
      {"body not JSON", "POST", "/api/calldraft", "{", 400, "invalid draft\n"},
      {"remove key of 49", "DELETE", "/api/calldraft?key=" + key49, "", 400, "invalid key\n"},
      {"remove key with a dot", "DELETE", "/api/calldraft?key=a.b", "", 400, "invalid key\n"},
      {"remove what isn't there", "DELETE", "/api/calldraft?key=dNone", "", 200, "{\"ok\":true}\n"},
      {"other method", "PUT", "/api/calldraft", "{}", 405, "method not allowed\n"},
      {"list changed", "POST", "/api/calldrafts", "{}", 405, "method not allowed\n"},
  };
  for (const auto& c : refusals) {
    Answer a = p.send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body, c.answer) << c.name;
  }
  // dA2 appears only in refused saves, so its file would mean that one of them had written.
  EXPECT_FALSE(fs::exists(data() / "zuriredu/drafts/dA2.json"));

  // Without the X-WDL header, whatever the method, before the body is looked at.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    // Sent through http with just the session, since p.send gets past the header check. The forced
    // body would replace the draft if the POST got through; the check for Cy below shows that it
    // didn't.
    Answer a = http(p.port(), p.withSession({.method = method,
                                             .target = "/api/calldraft?key=dA1",
                                             .body = R"({"key":"dA1","force":true,"draft":{}})"}));
    EXPECT_EQ(a.status, 403) << method;
    EXPECT_EQ(a.body, "forbidden\n") << method;
  }
  // With the header in place the GET gets as far as the method check, hence 405 and not 403.
  EXPECT_EQ(p.send("GET", "/api/calldraft").status, 405);
  EXPECT_EQ(parsed(readFile(file))["draft"]["caller"].str(), "Cy");

  Answer removed = p.send("DELETE", "/api/calldraft?key=dA1");
  EXPECT_EQ(removed.body, "{\"ok\":true}\n");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(RecordsTest, DraftListIsNewestFirstAndForgetsMonthOldDrafts) {
  Program& p = start();
  const fs::path dir = data() / "zuriredu/drafts";
  // Writes the files directly, because a save would stamp the current time and no draft could be
  // old.
  auto draftFile = [&](const std::string& key, const std::string& at) {
    writeFile(dir / (key + ".json"), R"({"key":")" + key + R"(","at":")" + at +
                                         R"(","by":"Ann","label":"<b>x</b>","draft":{"k":")" + key + "\"}}");
  };
  draftFile("d31", daysAgo(31));
  draftFile("d29", daysAgo(29));
  draftFile("d1", daysAgo(1));
  // Has no readable age, so it must stay, and its text sorts ahead of the dated drafts.
  draftFile("dOdd", "not a moment");
  // Old enough to expire, yet kept: the empty key makes the list skip the file before it looks at
  // the age.
  writeFile(dir / "dEmpty.json", R"({"key":"","at":"2020-01-01T00:00:00Z","draft":{}})");
  writeFile(dir / "dBroken.json", "{");
  writeFile(dir / "notes.txt", "x");

  Answer list = p.get("/api/calldrafts");
  ASSERT_EQ(list.status, 200) << list.body;
  const json::Value drafts = parsed(list.body)["drafts"];
  std::vector<std::string> keys;
  for (const auto& d : drafts.array()) keys.push_back(d["key"].str());
  // Files that are no usable draft are missing from the answer, though the checks below find them
  // still in the folder.
  EXPECT_EQ(keys, (std::vector<std::string>{"dOdd", "d1", "d29"}));
  EXPECT_FALSE(fs::exists(dir / "d31.json")) << "a month-old draft is removed";
  for (const char* kept : {"d29.json", "dOdd.json", "dEmpty.json", "dBroken.json"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  // Index 1 is d1, since dOdd takes the first place.
  const json::Value first = drafts.at(1);
  EXPECT_EQ(first["label"].str(), "<b>x</b>");
  EXPECT_EQ(first["draft"]["k"].str(), "d1");
  // The files written above carry no byId, so the list must not add an empty one.
  EXPECT_FALSE(first.find("byId")) << "left out when empty";
}

}  // namespace
}  // namespace tessary::zuriredu::testing
