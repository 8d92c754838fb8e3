// The staff routes of the dispatch program, as processes on offset ports with a temporary data
// folder, talked to over HTTP.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/changelog/changelog.h"
#include "shared/json/json.h"
#include "shared/staff/staff.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {

using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

// Builds the JSON body of a punch. The "by" member names someone other than the signed-in operator
// on purpose: tests that read the stored punch back can then show that the route ignores it.
std::string punchBody(const std::string& name, const std::string& kind, const std::string& at,
                      const std::string& by = "Mallory") {
  json::Writer w;
  w.beginObject()
      .member("name", name)
      .member("kind", kind)
      .member("at", at)
      .member("note", "missed")
      .member("by", by);
  return w.endObject().take();
}

class StaffProgram : public SignedInTest {
 protected:
  // The time zone goes into the environment before the base set-up, so whatever that set-up starts
  // inherits it. tzset applies it to this process too, keeping both on the same local days.
  void SetUp() override {
    setenv("TZ", "America/Chicago", 1);
    tzset();
    SignedInTest::SetUp();
  }
  // The staff revision as /api/revs reports it. Tests take it before and after a change to see
  // that it moved.
  std::string staffRev() const { return parsed(program_->get("/api/revs").body)["staffRev"].str(); }
};

TEST_F(StaffProgram, EmployeesFileSavesWithItsRevision) {
  // With no employees file yet the revision is the empty text and the data an empty object. That
  // empty revision is what the first save must send.
  Answer a = program_->get("/api/staff");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(parsed(a.body)["rev"].str(), "");
  EXPECT_EQ(json::encode(parsed(a.body)["data"]), "{}");

  const std::string file = R"({"employees":[{"name":"Bob","rate":2500,"vacDays":10,"pay":"hourly"}],)"
                           R"("payPeriod":"biweekly","periodStart":"2026-01-05","otAfter":40,"by":"Dee"})";
  Answer first = program_->send("PUT", "/api/staff", R"({"rev":"","data":)" + file + "}");
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string rev = parsed(first.body)["rev"].str();
  EXPECT_FALSE(rev.empty());

  // The empty revision was right for the first save and is stale now. The 409 carries the stored
  // document and its revision, so a caller can redo the change on top of it. It has no overview,
  // because only GET adds one.
  Answer stale = program_->send("PUT", "/api/staff", R"({"rev":"","data":{"employees":[]}})");
  ASSERT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(parsed(stale.body)["rev"].str(), rev);
  EXPECT_EQ(parsed(stale.body)["data"]["employees"].at(0)["name"].str(), "Bob");
  EXPECT_EQ(parsed(stale.body).find("overview"), nullptr);

  // The bodies that carry a revision carry the current one, so a 400 can't be mistaken for a
  // conflict. A rate of 1.5 is valid JSON and gets as far as decoding the staff document, which
  // refuses it.
  struct {
    const char* name;
    std::string body;
  } bad[] = {
      {"rate not whole", R"({"rev":")" + rev + R"(","data":{"employees":[{"name":"A","rate":1.5}]}})"},
      {"not json", "{"},
      {"no data", R"({"rev":")" + rev + R"("})"},
      {"data null", R"({"rev":")" + rev + R"(","data":null})"},
      {"data a list", R"({"rev":")" + rev + R"(","data":[]})"},
      {"data a text", R"({"rev":")" + rev + R"(","data":"x"})"},
  };
  for (const auto& c : bad) {
    Answer r = program_->send("PUT", "/api/staff", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    // Compares just the first 12 characters, the length of "invalid data", and leaves open what
    // may follow them.
    EXPECT_EQ(r.body.substr(0, 12), "invalid data") << c.name;
  }
  EXPECT_EQ(program_->send("DELETE", "/api/staff").status, 405);

  // After all the refusals the revision is still the one from the first save, so none of them
  // touched the file. Bob has no punches, hence "off".
  Answer again = program_->get("/api/staff");
  const json::Value got = parsed(again.body);
  EXPECT_EQ(got["rev"].str(), rev);
  EXPECT_EQ(got["overview"]["people"]["Bob"]["state"].str(), "off");
  EXPECT_EQ(got["overview"]["rev"].str(), staffRev());

  // A file that isn't JSON: an empty document and an overview on the defaults.
  std::ofstream(data() / "zuriredu/employees.json") << "{broken";
  // The broken bytes can't be embedded in the answer, so GET puts {} in their place and still
  // answers.
  const json::Value broken = parsed(program_->get("/api/staff").body);
  EXPECT_EQ(json::encode(broken["data"]), "{}");
  EXPECT_TRUE(broken["overview"]["people"].isObject());
}

TEST_F(StaffProgram, TimeCardPunchesAndPeriodsBack) {
  // Taken before the punch: a new punch must change the staff revision even though the employees
  // file stays as it was.
  const std::string before = staffRev();
  Answer p = post("/api/timecard/punch", punchBody("Bob", "in", minutesAgo(30)));
  ASSERT_EQ(p.status, 200) << p.body;
  EXPECT_NE(staffRev(), before);

  // The name arrives with a blank on each side (%20) and must be trimmed before the card is looked
  // up.
  Answer card = program_->get("/api/timecard?name=%20Bob%20");
  ASSERT_EQ(card.status, 200) << card.body;
  json::Value c = parsed(card.body);
  EXPECT_EQ(c["name"].str(), "Bob");
  EXPECT_EQ(c["state"].str(), "in");
  EXPECT_TRUE(c["period"]["open"].asBool());
  // A reference into c, so c has to stay alive and unchanged until both removals below have used
  // the punch's id.
  const json::Value& punch = c["period"]["days"].at(0)["punches"].at(0);
  // Who acts is the signed-in operator, not the name the body carries.
  EXPECT_EQ(punch["by"].str(), "Admin (dispatch)");
  EXPECT_TRUE(punch["office"].asBool());

  // 521 is one past the limit, -1 is below it, and the other two aren't numbers. Each falls back
  // to 0, the current period, instead of an error.
  for (const char* off : {"521", "-1", "abc", ""}) {
    json::Value v = parsed(program_->get(std::string("/api/timecard?name=Bob&off=") + off).body);
    EXPECT_EQ(v["off"].numberText(), "0") << off;
    EXPECT_TRUE(v["period"]["current"].asBool()) << off;
  }
  // 520 is the largest step back that is taken as given.
  json::Value far = parsed(program_->get("/api/timecard?name=Bob&off=520").body);
  EXPECT_EQ(far["off"].numberText(), "520");
  EXPECT_FALSE(far["period"]["current"].asBool());

  // The lower-case name reaches the card that was punched as "Bob". Removing the same id a second
  // time finds nothing and is refused, and with its only punch gone the card reads "off" again.
  Answer rm = post("/api/timecard/remove", R"({"name":"bob","id":")" + punch["id"].str() + R"("})");
  ASSERT_EQ(rm.status, 200) << rm.body;
  Answer rm2 = post("/api/timecard/remove", R"({"name":"bob","id":")" + punch["id"].str() + R"("})");
  EXPECT_EQ(rm2.status, 400);
  EXPECT_EQ(parsed(rm2.body)["error"].str(),
            "That punch wasn't found - the time card may have changed. Refresh and try again.");
  EXPECT_EQ(parsed(program_->get("/api/timecard?name=Bob").body)["state"].str(), "off");

  // minutesAgo(-30) is half an hour ahead, which makes the "future" case. A null error means that
  // only the status is compared, as the 405 answer isn't read as JSON.
  struct {
    const char* name;
    std::string method, target, body;
    int status;
    const char* error;
  } refusals[] = {
      {"future", "POST", "/api/timecard/punch", punchBody("Bob", "in", minutesAgo(-30)), 400,
       "That time hasn't happened yet."},
      {"no kind", "POST", "/api/timecard/punch", punchBody("Bob", "", minutesAgo(1)), 400,
       "Pick the employee and what to add."},
      {"not json", "POST", "/api/timecard/punch", "{", 400, "That didn't come through - try again."},
      {"get", "GET", "/api/timecard/punch", "", 405, nullptr},
  };
  for (const auto& c : refusals) {
    Answer a = program_->send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.name;
    }
  }
}

// A card held by another computer is busy: 409 with the busy sentence, not a refusal of the punch.
TEST_F(StaffProgram, BusyCardIsAConflictNotARefusal) {
  fs::create_directories(data() / "zuriredu/timeclock");
  // An empty lock file beside the card stands for the other computer. Nothing in the test removes
  // it, so the punch can't get the card and has to give up.
  std::ofstream(data() / "zuriredu/timeclock/bob.json.lock") << "";
  Answer a = post("/api/timecard/punch", punchBody("Bob", "in", minutesAgo(5)));
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(parsed(a.body)["error"].str(), Error(ErrBusy).message());
}

// A card cut off in the middle must not be taken for an empty one, or the next punch would
// overwrite what is left of it. The last check compares the bytes to show that the refused punch
// wrote nothing.
TEST_F(StaffProgram, UndecodableCardIsRefusedAndKept) {
  fs::create_directories(data() / "zuriredu/timeclock");
  const fs::path card = data() / "zuriredu/timeclock/bob.json";
  std::ofstream(card) << R"({"name":"Bob","punches":[{"id":)";
  Answer a = post("/api/timecard/punch", punchBody("Bob", "in", minutesAgo(5)));
  EXPECT_EQ(a.status, 400);
  EXPECT_NE(parsed(a.body)["error"].str().find("can't be read"), std::string::npos) << a.body;
  EXPECT_EQ(readFile(card), R"({"name":"Bob","punches":[{"id":)");
}

// The request is written straight to the vacation file. The first two posts each have one fault,
// an unknown status and then an unknown id, so each reaches its own sentence. The third succeeds
// and must record the signed-in operator, not the "by" of its body.
TEST_F(StaffProgram, DecideIsLoggedWithTheRequestId) {
  fs::create_directories(data() / "zuriredu");
  std::ofstream(data() / "zuriredu/vacation.json")
      << R"({"requests":[{"id":"v17","name":"Bob","from":"2026-02-02","to":"2026-02-03","days":2,)"
         R"("status":"pending","at":"2026-01-10T10:00:00.000Z"}]})";
  Answer bad = post("/api/vacation/decide", R"({"id":"v17","status":"maybe"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(parsed(bad.body)["error"].str(), "Unknown status.");
  Answer missing = post("/api/vacation/decide", R"({"id":"v99","status":"approved"})");
  EXPECT_EQ(parsed(missing.body)["error"].str(), "That request wasn't found.");

  Answer ok =
      post("/api/vacation/decide", R"({"id":"v17","status":"approved","reply":"Enjoy","by":"Mallory"})");
  ASSERT_EQ(ok.status, 200) << ok.body;
  json::Value v = parsed(ok.body);
  EXPECT_EQ(v["request"]["decidedBy"].str(), "Admin (dispatch)");
  EXPECT_EQ(v["overview"]["requests"].at(0)["status"].str(), "approved");

  // A log that can't be listed counts as empty, so the search below then fails the test instead of
  // stopping it.
  auto log = changelog::List(data().string(), "").value_or(std::vector<changelog::Entry>{});
  bool found = false;
  for (const auto& e : log) found = found || (e.area == "Employees - time off" && e.target == "v17");
  EXPECT_TRUE(found);
}

// Only a change that succeeded is logged, on the rules that watch no file too: a refused punch,
// order delete or payment undo leaves the log as it was; a punch that is kept is logged once.
TEST_F(StaffProgram, OnlySuccessfulChangesAreLogged) {
  // The log as "area / action" texts in the order List gives them, so that two states can be
  // compared whole.
  auto logged = [&] {
    std::vector<std::string> out;
    for (const auto& e : changelog::List(data().string(), "").value_or(std::vector<changelog::Entry>{}))
      out.push_back(e.area + " / " + e.action);
    return out;
  };
  const std::vector<std::string> before = logged();
  const struct {
    const char* target;
    std::string body;
  } refused[] = {
      {"/api/timecard/punch", punchBody("Bob", "", minutesAgo(1))},
      {"/api/timecard/remove", R"({"name":"bob","id":"p-none"})"},
      {"/api/order/delete", R"({"id":"o25-9","rev":"","by":""})"},
      {"/api/invoice/paid/undo", R"({"invoice":"25-9"})"},
  };
  for (const auto& c : refused) {
    Answer a = post(c.target, c.body);
    // The refusals come from different routes with different statuses, so any status from 400 up
    // will do. What matters is that the log stays equal to the one taken before.
    EXPECT_GE(a.status, 400) << c.target << ": " << a.body;
    EXPECT_EQ(logged(), before) << c.target;
  }
  Answer kept = post("/api/timecard/punch", punchBody("Bob", "in", minutesAgo(5)));
  ASSERT_EQ(kept.status, 200) << kept.body;
  std::vector<std::string> after = before;
  // List gives the newest entry first, so the expected one goes in front. Comparing the whole list
  // also catches a punch that is logged twice.
  after.insert(after.begin(), "Time cards / edited a time card");
  EXPECT_EQ(logged(), after);
}

// Two dispatch programs on one data folder punch the same card at once: every punch is kept.
TEST_F(StaffProgram, TwoProgramsPunchingOneCardLoseNothing) {
  auto second = startSecond();
  ASSERT_TRUE(second);

  constexpr int kEach = 20;
  // Each thread posts 20 punches, "in" for even i and "out" for odd, timed from 60 down to 41
  // minutes ago. Both threads use the same times, so punches that look alike must still be kept
  // apart. Each has its own failure counter, read only after the joins, so no lock is needed.
  auto punchMany = [&](const Program& p, int* failures) {
    for (int i = 0; i < kEach; ++i) {
      Answer a =
          p.send("POST", "/api/timecard/punch", punchBody("Bob", i % 2 ? "out" : "in", minutesAgo(60 - i)));
      if (a.status != 200) ++*failures;
    }
  };
  int f1 = 0, f2 = 0;
  std::thread t1(punchMany, std::cref(*program_), &f1);
  std::thread t2(punchMany, std::cref(*second), &f2);
  t1.join();
  t2.join();
  EXPECT_EQ(f1 + f2, 0);
  // Reads the card from disk, not through either program, so the count is of what was really
  // stored: 2 * 20 = 40 punches.
  json::Value card = parsed(readFile(data() / "zuriredu/timeclock/bob.json"));
  EXPECT_EQ(card["punches"].size(), static_cast<std::size_t>(2 * kEach));
}

}  // namespace
}  // namespace tessary::zuriredu::testing
