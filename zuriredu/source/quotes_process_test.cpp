// The quote routes of the dispatch program, as a process on offset ports with a temporary data
// folder, talked to over HTTP.

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

// Replaces matches from left to right and resumes after the inserted text, so a replacement that
// contains the pattern isn't replaced again. The pattern must not be empty: an empty one would
// match at each new position and the loop wouldn't end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The two-digit year of the computer's clock, as numbers are given out.
std::string localYY() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%y", &tm);
  return buf;
}

// Adds nothing to SignedInTest; it gives these tests their own suite name.
class QuotesProgram : public SignedInTest {};

// Used by the golden test, which compares the stored file byte for byte, so a change here needs
// the same change in the golden file. It holds characters that encoders may escape (& and <), a
// fractional quantity, an empty "tech" and a "by" name that must not end up as the creator.
constexpr const char* kGoldenBody = R"({
  "cust": {"name": "Lakeside Dental", "contact": "Dr. Ruiz", "phone": "(512) 555-0142",
           "addr1": "12 Main St <Suite 4>", "custType": "Commercial"},
  "name": "Rekey & master key", "title": "Rekey front & back doors",
  "lines": [{"cat": "labor", "text": "Rekey cylinder", "qty": 4, "price": 2500},
            {"cat": "part", "text": "Mortise cylinder", "no": "MC-114", "qty": 1.5, "price": 4999}],
  "tax": true, "validUntil": "2026-03-01", "notes": "Keys ready in 2 days.", "status": "draft",
  "sales": ["Ann"], "qtype": "Residential", "by": "Mallory", "tech": ""})";

// Starts from an empty data folder, so the first number given out is 1000. With a clock in 2026
// the quote is Q-26-1000 and its marker is numbers/q/26-1000, without the "Q-".
TEST_F(QuotesProgram, SaveMakesTheNumberItsMarkerAndTheRecordFile) {
  Answer a = post("/api/quote", kGoldenBody);
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value answer = parsed(a.body);
  const json::Value& q = answer["quote"];
  std::string id = "Q-" + localYY() + "-1000";
  EXPECT_EQ(q["id"].str(), id);
  EXPECT_TRUE(fs::exists(data() / "zuriredu/numbers/q" / (localYY() + "-1000")));
  EXPECT_EQ(q["createdBy"].str(), "Admin (dispatch)") << "the session names who acts, not the body";
  // The creation time can't be known beforehand, so it is taken from the answer and put in the
  // golden text in place of {{NOW}}.
  std::string now = q["created"].str();
  EXPECT_EQ(now.size(), 24u);
  std::string golden = replaceAll(replaceAll(readFile(QUOTE_GOLDEN), "{{NOW}}", now), "{{ID}}", id);
  // Compares bytes, not parsed values: member order, escapes and number forms in the record file
  // count as well. The GET check below compares parsed values only.
  EXPECT_EQ(readFile(data() / "zuriredu/quotes" / (id + ".json")), golden);
  EXPECT_FALSE(answer["rev"].str().empty());

  // GET answers the stored record, and the quote PDF draws it.
  Answer got = program_->get("/api/quote?id=" + id);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(parsed(got.body), parsed(golden));
  Answer pdf = program_->get("/api/quote.pdf?id=" + id);
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.header("content-type"), "application/pdf");

  // A second quote takes the next number.
  Answer b = post("/api/quote", R"({"cust":{"name":"B"}})");
  EXPECT_EQ(parsed(b.body)["quote"]["id"].str(), "Q-" + localYY() + "-1001");
}

// The "base" member carries the "updated" value of the copy an editor loaded. A save whose base no
// longer matches the stored quote gets 409 together with the stored quote.
TEST_F(QuotesProgram, StaleCopiesAreRefusedWithTheStoredQuote) {
  // A body without an id makes a new quote; its "updated" value is the base for the first round.
  json::Value q = parsed(post("/api/quote", R"({"cust":{"name":"A"}})").body)["quote"];
  std::string id = q["id"].str();
  std::string base = q["updated"].str();
  // Editors that loaded the same copy save at once, round after round: exactly one wins each time.
  for (int round = 0; round < 10; ++round) {
    // Each thread writes its own element and the test reads them after both joins, so no lock is
    // needed. Both threads only read id and base, and base changes after the joins.
    Answer answers[2];
    std::thread t0([&] {
      answers[0] =
          post("/api/quote", R"({"id":")" + id + R"(","base":")" + base + R"(","cust":{"name":"left"}})");
    });
    std::thread t1([&] {
      answers[1] =
          post("/api/quote", R"({"id":")" + id + R"(","base":")" + base + R"(","cust":{"name":"right"}})");
    });
    t0.join();
    t1.join();
    // If the first answer isn't 200, the second is taken as the winner, and the two asserts check
    // that guess. Two wins fail on the 409 assert, two refusals on the 200 assert.
    int won = answers[0].status == 200 ? 0 : 1;
    ASSERT_EQ(answers[won].status, 200) << answers[won].body;
    ASSERT_EQ(answers[1 - won].status, 409) << answers[1 - won].body;
    json::Value refused = parsed(answers[1 - won].body);
    EXPECT_EQ(refused["error"].str(),
              "This quote was changed on another computer or phone while you had it open. The newest copy is "
              "shown - make your change again.");
    json::Value stored = parsed(readFile(data() / "zuriredu/quotes" / (id + ".json")));
    // The refusal must carry what is on disk, which is the winner's save, not the loser's own
    // text.
    EXPECT_EQ(refused["quote"], stored);
    EXPECT_EQ(stored["cust"]["name"].str(), won == 0 ? "left" : "right");
    // The next round has to start from the winner's stamp; with the old one both saves would be
    // stale and neither would win.
    base = stored["updated"].str();
  }
}

TEST_F(QuotesProgram, ReadListAndTypeRoutes) {
  // The records are written straight to disk, past the save route, so that the folder can hold an
  // empty and a damaged file too.
  fs::create_directories(data() / "zuriredu/quotes");
  std::ofstream(data() / "zuriredu/quotes/Q-123.json") << R"({"id":"Q-123"})";
  std::ofstream(data() / "zuriredu/quotes/Q-25-1001.json") << R"({"id":"Q-25-1001","status":"sent"})";
  std::ofstream(data() / "zuriredu/quotes/Q-25-1000.json") << R"({"id":"Q-25-1000"})";
  std::ofstream(data() / "zuriredu/quotes/Q-25-1002.json");  // a save in progress
  std::ofstream(data() / "zuriredu/quotes/Q-25-1003.json") << R"({"id":"Q-25-1003","cust":)";  // damaged
  std::ofstream(data() / "zuriredu/quotetypes.json") << R"({"types":["Locksmith"]})";

  Answer list = program_->get("/api/quotes");
  ASSERT_EQ(list.status, 200);
  // The highest number comes first, and the old short id Q-123 comes after the ids with a year.
  // The empty and the damaged file are left out. The text is cut before "rev", whose value the
  // test can't know.
  EXPECT_EQ(list.body.substr(0, list.body.find(R"(,"rev")")),
            R"({"quotes":[{"id":"Q-25-1001","status":"sent"},{"id":"Q-25-1000"},{"id":"Q-123"}])");
  json::Value l = parsed(list.body);
  // Five built-in types come first, then the one remembered in quotetypes.json, here at index 5.
  EXPECT_EQ(json::encode(l["quoteTypes"]),
            R"(["Commercial","Residential","Government","Safe sales","Safe moves","Locksmith"])");
  EXPECT_FALSE(l["rev"].str().empty());

  // Each case expects a refusal and its exact body. The empty file counts as not found (404),
  // while the damaged one answers 409 on reading and on setting its type, so its content isn't
  // lost.
  struct Case {
    std::string method, target, body;
    int status;
    std::string answer;
  } cases[] = {
      {"GET", "/api/quote?id=Q-25-1002", "", 404, "404 page not found\n"},
      {"GET", "/api/quote?id=Q-25-1003", "", 409,
       "{\"error\":\"Quote Q-25-1003 can't be read (zuriredu/quotes/Q-25-1003.json in the data folder). Its file "
       "is kept as it is and nothing is saved over it.\",\"unreadable\":true}\n"},
      {"POST", "/api/quote/type", R"({"id":"Q-25-1003","qtype":"A"})", 409,
       "{\"error\":\"Quote Q-25-1003 can't be read (zuriredu/quotes/Q-25-1003.json in the data folder). Its file "
       "is kept as it is and nothing is saved over it.\",\"unreadable\":true}\n"},
      {"GET", "/api/quote?id=../x", "", 400, "bad id\n"},
      {"PUT", "/api/quote?id=Q-123", "", 405, "method not allowed\n"},
      {"POST", "/api/quote", R"({"cust":"x")", 400,
       "{\"error\":\"The quote didn't come through - try again.\"}\n"},
      {"POST", "/api/quote", R"({"cust":"x"})", 400,
       "{\"error\":\"The quote didn't come through - try again.\"}\n"},
      {"POST", "/api/quote", R"({"id":"Q-9"})", 400, "{\"error\":\"Quote Q-9 was not found.\"}\n"},
      {"GET", "/api/quote/type", "", 405, "method not allowed\n"},
      {"POST", "/api/quote/type", R"({"id":5})", 400, "{\"error\":\"bad request\"}\n"},
      {"POST", "/api/quote/type", R"({"id":"Q-7","qtype":"A"})", 400,
       "{\"error\":\"Quote Q-7 was not found.\"}\n"},
  };
  for (const auto& c : cases) {
    Answer a = program_->send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(a.body, c.answer) << c.method << " " << c.target << " " << c.body;
  }

  // Setting the type it already has writes nothing; a new one is set and remembered.
  fs::path rec = data() / "zuriredu/quotes/Q-25-1001.json";
  // Gives the record the type Locksmith, so that the next request asks for what is already there.
  std::ofstream(rec) << R"({"id":"Q-25-1001","status":"sent","qtype":"Locksmith"})";
  struct stat before {};
  ASSERT_EQ(::stat(rec.c_str(), &before), 0);
  std::string text = readFile(rec);
  // Spaces at the ends and letter case don't count when types are compared: " locksmith " matches
  // the stored "Locksmith".
  Answer same = post("/api/quote/type", R"({"id":"Q-25-1001","qtype":" locksmith ","by":"Mallory"})");
  ASSERT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(parsed(same.body)["quote"], parsed(text));
  struct stat after {};
  ASSERT_EQ(::stat(rec.c_str(), &after), 0);
  EXPECT_EQ(readFile(rec), text);
  // Equal text alone wouldn't show a rewrite with the same bytes; an unchanged modification time,
  // down to the nanoseconds, does.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // The double space is stored as one, giving "Vault doors". As above, the name in "by" is ignored
  // and the session's name becomes updatedBy.
  Answer set = post("/api/quote/type", R"({"id":"Q-25-1001","qtype":"Vault  doors","by":"Mallory"})");
  ASSERT_EQ(set.status, 200) << set.body;
  json::Value s = parsed(set.body);
  EXPECT_EQ(s["quote"]["qtype"].str(), "Vault doors");
  EXPECT_EQ(s["quote"]["updatedBy"].str(), "Admin (dispatch)");
  // Index 6 follows the five built-in types and Locksmith: the new type was added at the end.
  EXPECT_EQ(s["quoteTypes"].at(6).str(), "Vault doors");
  EXPECT_EQ(parsed(readFile(rec)), s["quote"]);

  // Without the data folder every quote route says so.
  fs::remove_all(data());
  // GET on /api/quote/type answered 405 in the table above; here it must answer 503, so the folder
  // is checked before the method.
  for (const char* target : {"/api/quotes", "/api/quote?id=Q-123", "/api/quote/type"}) {
    Answer a = program_->get(target);
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_EQ(a.body, "{\"error\":\"The data folder can't be reached right now.\"}\n") << target;
  }
}

// The quote and receipt lists are kept between asks; a file changed behind the program's back (in
// place, renamed in, removed) shows in the next answer.
TEST_F(QuotesProgram, ListsShowFilesChangedBehindTheProgramsBack) {
  const fs::path quotes = data() / "zuriredu/quotes", receipts = data() / "zuriredu/receipts";
  fs::create_directories(quotes);
  fs::create_directories(receipts);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the next request. An existing file is overwritten in place, not replaced by a rename.
  auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  auto quote = [&](const std::string& id, const std::string& name) {
    put(quotes / (id + ".json"), R"({"id":")" + id + R"(","name":")" + name + R"(","status":"sent","total":48500})");
  };
  auto receipt = [&](const std::string& id, const std::string& at) {
    put(receipts / (id + ".json"), R"({"id":")" + id + R"(","tech":"Ann Lee","at":")" + at +
                                        R"(","status":"new","vendor":"Home Depot #1950","amount":4286})");
  };
  quote("Q-26-1000", "Rekey office");
  quote("Q-26-1001", "Front door");
  receipt("R260310091500a1b2c3", "2026-03-10T09:15:00-06:00");
  receipt("R260311143000d4e5f6", "2026-03-11T14:30:00-06:00");
  // Asks for both lists and flattens them into one string, quotes, then types, then receipts, so
  // that a step can check the order and the content of everything at once.
  auto lists = [&] {
    std::string out;
    json::Value q = parsed(program_->get("/api/quotes").body);
    // The office loads the list again whenever the revision feed's quotesRev differs from it.
    EXPECT_EQ(q["rev"].str(), parsed(program_->get("/api/revs").body)["quotesRev"].str());
    for (const auto& e : q["quotes"].array()) out += e["id"].str() + " " + e["name"].str() + ", ";
    out += "types";
    for (const auto& t : q["quoteTypes"].array()) out += " " + t.str();
    out += "; ";
    json::Value r = parsed(program_->get("/api/receipts").body);
    for (const auto& e : r["receipts"].array()) out += e["id"].str() + " ";
    return out;
  };
  const std::string types = "types Commercial Residential Government Safe sales Safe moves";
  // This first ask also fills the kept lists; without it the steps below wouldn't test a change to
  // something already kept. Receipts are listed with the newest "at" first.
  EXPECT_EQ(lists(), "Q-26-1001 Front door, Q-26-1000 Rekey office, " + types +
                         "; R260311143000d4e5f6 R260310091500a1b2c3 ");
  struct Step {
    const char* what;
    std::function<void()> make;
    std::string want;
  };
  // The steps build on one another, so their order matters and each "want" describes the whole
  // state so far. "Rekey clinic" is as long as "Rekey office", so the file size doesn't give the
  // change away. The moved receipt keeps its id and gets a later "at", which shows that the order
  // follows the time in the file.
  const std::vector<Step> steps = {
      {"quote written in place", [&] { quote("Q-26-1000", "Rekey clinic"); },
       "Q-26-1001 Front door, Q-26-1000 Rekey clinic, " + types + "; R260311143000d4e5f6 R260310091500a1b2c3 "},
      {"quote renamed in",
       [&] {
         // Written under a name without .json and then renamed, so the quote appears under its
         // final name already complete.
         put(quotes / "part", R"({"id":"Q-26-1002","name":"Safe move","status":"draft"})");
         fs::rename(quotes / "part", quotes / "Q-26-1002.json");
       },
       "Q-26-1002 Safe move, Q-26-1001 Front door, Q-26-1000 Rekey clinic, " + types +
           "; R260311143000d4e5f6 R260310091500a1b2c3 "},
      {"quote removed", [&] { fs::remove(quotes / "Q-26-1001.json"); },
       "Q-26-1002 Safe move, Q-26-1000 Rekey clinic, " + types + "; R260311143000d4e5f6 R260310091500a1b2c3 "},
      {"a quote type remembered", [&] { put(data() / "zuriredu/quotetypes.json", R"({"types":["Vault doors"]})"); },
       "Q-26-1002 Safe move, Q-26-1000 Rekey clinic, " + types + " Vault doors; R260311143000d4e5f6 R260310091500a1b2c3 "},
      {"receipt moved to a later day", [&] { receipt("R260310091500a1b2c3", "2026-03-12T08:00:00-06:00"); },
       "Q-26-1002 Safe move, Q-26-1000 Rekey clinic, " + types + " Vault doors; R260310091500a1b2c3 R260311143000d4e5f6 "},
      {"receipt removed", [&] { fs::remove(receipts / "R260311143000d4e5f6.json"); },
       "Q-26-1002 Safe move, Q-26-1000 Rekey clinic, " + types + " Vault doors; R260310091500a1b2c3 "},
  };
  for (const Step& st : steps) {
    st.make();
    // One ask per step: the change has to show in the very first answer after it.
    EXPECT_EQ(lists(), st.want) << st.what;
  }
}

// A signed quote's body is large (the signature alone may have 600000 characters): it is read whole.
TEST_F(QuotesProgram, SignedQuoteBodyIsReadWhole) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // Base64 turns 3 bytes into 4 characters: 449982 / 3 * 4 = 599976, plus 22 for the
  // "data:image/png;base64," prefix makes 599998. Three more bytes would give 600002, past the
  // 600000 characters a signature may have.
  png.resize(449982, 'x');
  std::string image = "data:image/png;base64," + codec::base64Encode(png);
  ASSERT_EQ(image.size(), 599998u);
  Answer a = post("/api/quote",
                  R"({"cust":{"name":"A"},"status":"accepted","lines":[{"text":"a","qty":1,"price":1}],)"
                  R"("signature":{"image":")" +
                      image + R"(","name":"Carl"}})");
  // Prints only the start of the body, since a failing answer could hold the whole image.
  ASSERT_EQ(a.status, 200) << a.body.substr(0, 200);
  EXPECT_EQ(parsed(a.body)["quote"]["signature"]["image"].str(), image);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
