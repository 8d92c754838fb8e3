// The time clock and time-off routes of the phone with a fake clock in Chicago: the summary, the
// punches and their refusals, time-off requests and their withdrawal.

#include "field/source/staffphone.h"


#include <gtest/gtest.h>

#include "field/source/config.h"
#include "field/source/signin.h"
#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/staff/staff.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;
using testing::topKeys;

// "YYYY-MM-DDTHH:MM" on the local clock of the test zone.
TimePoint local(std::string_view s) {
  // Hours and minutes are added to local midnight as elapsed time. The January dates used with it
  // have no clock change in Chicago, so the sum is also the wall time: "2026-01-16T09:00" is
  // midnight plus nine hours. The text is cut at fixed positions and the midnight is taken
  // unchecked, so a malformed date must not be passed.
  const auto midnight = timefmt::midnight(s.substr(0, 10), timefmt::Zone::local());
  return *midnight + std::chrono::hours(std::stoi(std::string(s.substr(11, 2)))) +
         std::chrono::minutes(std::stoi(std::string(s.substr(14, 2))));
}

// Each test gets its own data folder, fake clock and router, but the session table in cfg()
// belongs to the whole process and has to be emptied again at the end.
class StaffPhoneTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The zone has to be in place before the clock is set, because local() works out midnight in
    // whatever zone the C library holds at that moment.
    tz_->set("TZ", "America/Chicago");
    ::tzset();
    clock_.set(local("2026-01-16T11:30"));  // a Friday
    // The folder is looked up at each request, so a test can point dirOverride_ somewhere else
    // after the routes are registered.
    staffPhoneRoutes(router_, {.program = web::Program::Field,
                               .dataDir = [this](const web::Request&) { return dirOverride_.empty() ? dir() : dirOverride_; },
                               .person = sessionTech});
  }
  void TearDown() override {
    {
      // Sessions left here would stay valid for later tests in the same process, so they go while
      // the config lock is held.
      std::lock_guard held(cfgMu());
      cfg().sessions.clear();
    }
    DataFolderTest::TearDown();
    // The environment is put back first and tzset called after it; the other way round the C
    // library would keep Chicago.
    tz_.reset();
    ::tzset();
  }
  web::Recorder call(const std::string& method, const std::string& target, const std::string& body = "",
                     const std::string& who = "Bob") {
    // An empty name takes the path without a session, so no cookie is sent.
    if (who.empty()) return serve(router_.handler(), method, target, body, who);
    // Signed in on a phone named iPhone, which the changes record beside the technician.
    std::string token = randHex(32);
    {
      // The table is keyed by tokenKey(token), while the cookie below carries the token itself.
      // The braces release cfgMu before the handler runs, as the handler looks up the session on
      // its own.
      std::string t0 = timefmt::formatRfc3339(now(), timefmt::Zone::utc());
      std::lock_guard held(cfgMu());
      cfg().sessions[tokenKey(token)] = Device{.tech = who, .name = "iPhone", .created = t0, .lastSeen = t0};
    }
    // The callback completes the request before the handler sees it, adding the acting name and
    // the session cookie.
    return tessary::testing::callInProcess(router_.handler(), method, target, body, [&](web::Request& r) {
      r.setValue(kActingNameKey, who);
      r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    });
  }
  // Local test time to the UTC text the routes use: 09:00 in January becomes 15:00Z.
  static std::string at(std::string_view when) { return timefmt::formatUtcMillis(local(when)); }
  static json::Value parsed(const web::Recorder& r) {
    // A body that doesn't parse becomes an empty value, so the expectations fail with a message
    // where dereferencing would not.
    auto v = json::parse(r.body());
    return v ? *v : json::Value();
  }

  std::optional<tessary::testing::ScopedEnv> tz_{std::in_place};
  FakeClock clock_;
  // Holds on to clock_, so it must stay declared after it: members are built in this order and
  // destroyed in reverse.
  ScopedClock scoped_{clock_};
  web::Router router_;
  std::string dirOverride_;
};

TEST_F(StaffPhoneTest, PunchesAndTheSummary) {
  // The employee is stored as "bob" and signs in as "Bob"; the employee flag and the rate further
  // down prove that case doesn't matter in the match.
  put("zuriredu/employees.json", R"({"employees":[{"name":"bob","rate":2500,"vacDays":10}],)"
                                 R"("holidays":[{"date":"2026-05-25","name":"Memorial Day"}]})");
  // "Kind" with a capital is deliberate input: member names are accepted in either case.
  ASSERT_EQ(call("POST", "/api/tc/punch", R"({"Kind":"in","at":")" + at("2026-01-16T09:00") + R"(","rid":"a"})").status(),
            200);
  web::Recorder sum = call("GET", "/api/tc");
  ASSERT_EQ(sum.status(), 200);
  // The whole key list is compared, so adding, dropping or moving a member of the summary fails
  // here.
  EXPECT_EQ(topKeys(sum.body()),
            (std::vector<std::string>{"name", "state", "since", "today", "todayHours", "shiftFrom", "shiftStart",
                                      "period", "last", "nextHolidays", "payPeriod", "employee", "rate", "pay",
                                      "salary", "periodsPerYear", "vacation", "rev"}));
  json::Value s = parsed(sum);
  EXPECT_EQ(s["state"].str(), "in");
  // Clocked in at 09:00 with the clock at 11:30 gives 2.5 hours for a shift that is still open.
  EXPECT_EQ(s["todayHours"].numberText(), "2.5");
  EXPECT_EQ(s["shiftStart"].str(), "2026-01-16T15:00:00Z");
  EXPECT_EQ(s["shiftFrom"].str(), "");
  EXPECT_TRUE(s["employee"].asBool());
  EXPECT_EQ(s["rate"].numberText(), "2500");
  EXPECT_EQ(s["nextHolidays"].at(0)["name"].str(), "Memorial Day");
  EXPECT_EQ(s["vacation"]["left"].numberText(), "10");
  const std::string rev = s["rev"].str();

  ASSERT_EQ(call("POST", "/api/tc/punch", R"({"kind":"lunch","rid":"b"})").status(), 200);
  ASSERT_EQ(call("POST", "/api/tc/punch", R"({"kind":"back","rid":"c"})").status(), 200);
  // The new rid makes this a fresh punch, not a repeat, so it is judged against the current state
  // and refused.
  web::Recorder again = call("POST", "/api/tc/punch", R"({"kind":"back","rid":"d"})");
  EXPECT_EQ(again.status(), 409);
  json::Value refused = parsed(again);
  EXPECT_EQ(refused["error"].str(),
            "You're already clocked in, so \"Clock in from lunch\" can't be done right now. Ask dispatch to fix your "
            "time card if something was missed.");
  // A refusal carries the current summary too, so the phone can redraw without a second call.
  EXPECT_EQ(refused["tc"]["state"].str(), "in");
  EXPECT_NE(refused["tc"]["rev"].str(), rev) << "the card changed";
  // One punch per rid, and the answer is the same as the first.
  web::Recorder repeat = call("POST", "/api/tc/punch", R"({"kind":"lunch","rid":"b"})");
  EXPECT_EQ(repeat.status(), 200);
  EXPECT_TRUE(parsed(repeat)["ok"].asBool());
  // Lunch would be allowed from the state "in", so the status alone proves nothing. Three punches
  // (in, lunch, back) show that the repeated rid added no fourth.
  EXPECT_EQ(parsed(repeat)["tc"]["today"].size(), 3u);
}

TEST_F(StaffPhoneTest, ShiftPastMidnightAndSomebodyWhoIsNoEmployee) {
  // The shift runs from Thursday 23:00 to Friday 02:00 and is looked at on Friday 09:00. Both
  // punches and all three hours count as today, and shiftFrom is Thursday 23:00 in UTC, 05:00Z on
  // Friday.
  clock_.set(local("2026-01-16T09:00"));
  ASSERT_TRUE(staff::tcPunchAdd(dir(), "Cy", "in", at("2026-01-15T23:00"), "", ""));
  ASSERT_TRUE(staff::tcPunchAdd(dir(), "Cy", "out", at("2026-01-16T02:00"), "", ""));
  json::Value s = parsed(call("GET", "/api/tc", "", "Cy"));
  EXPECT_EQ(s["today"].size(), 2u);
  EXPECT_EQ(s["todayHours"].numberText(), "3");
  EXPECT_EQ(s["shiftFrom"].str(), "2026-01-16T05:00:00Z");
  EXPECT_EQ(s["shiftStart"].str(), "");
  EXPECT_EQ(s["state"].str(), "off");
  // No employees file is written in this test, so these are the values for a person without an
  // employee record.
  EXPECT_FALSE(s["employee"].asBool());
  EXPECT_EQ(s["rate"].numberText(), "0");
  EXPECT_EQ(s["pay"].str(), "hourly");
  EXPECT_EQ(s["salary"].numberText(), "0");
  EXPECT_EQ(s["nextHolidays"].size(), 0u);
  EXPECT_EQ(s["periodsPerYear"].numberText(), "52");
}

TEST_F(StaffPhoneTest, RefusalsOfTheRoutes) {
  struct Case {
    const char* name;
    std::string method, target, body;
    int status;
    std::string body1;  // the start of the answer's body
  };
  // The oversized punch has a valid kind, so only its length can cause the refusal. 17 and 18
  // January 2026 are a Saturday and a Sunday.
  const Case cases[] = {
      {"GET of the punch", "GET", "/api/tc/punch", "", 405, "method not allowed"},
      {"2 MiB body", "POST", "/api/tc/punch", R"({"kind":"in","note":")" + std::string(2 << 20, 'x') + "\"}", 400,
       R"({"error":"That didn't come through - try again."})"},
      {"not JSON", "POST", "/api/tc/vacation", "days off", 400, R"({"error":"That didn't come through)"},
      {"unknown button", "POST", "/api/tc/punch", R"({"kind":"nap"})", 409, R"({"error":"Unknown time clock button.")"},
      {"weekend off", "POST", "/api/tc/vacation", R"({"from":"2026-01-17","to":"2026-01-18"})", 400,
       R"({"error":"Those dates are a weekend - no vacation days needed."})"},
      {"withdraw nothing", "POST", "/api/tc/vacation/cancel", R"({"id":"v1"})", 400,
       R"({"error":"That request wasn't found."})"},
  };
  for (const auto& c : cases) {
    web::Recorder got = call(c.method, c.target, c.body);
    EXPECT_EQ(got.status(), c.status) << c.name;
    EXPECT_TRUE(got.body().starts_with(c.body1)) << c.name << ": " << got.body().substr(0, 200);
  }
  dirOverride_ = dir() + "/gone";
  web::Recorder gone = call("GET", "/api/tc");
  EXPECT_EQ(gone.status(), 503);
  // The text is compared whole, including the line feed that ends the JSON answer.
  EXPECT_EQ(gone.body(), "{\"error\":\"The data folder can't be reached right now.\"}\n");
}

TEST_F(StaffPhoneTest, TimeOffFromThePhone) {
  // Friday to Monday spans four dates but two working days, and days is sent as 0, so the 2
  // expected below is counted by the server.
  web::Recorder made = call("POST", "/api/tc/vacation",
                            R"({"from":"2026-01-23","to":"2026-01-26","days":0,"note":" beach ","rid":"q1"})");
  ASSERT_EQ(made.status(), 200) << made.body();
  json::Value tc = parsed(made)["tc"];
  ASSERT_EQ(tc["vacation"]["requests"].size(), 1u);
  const json::Value& req = tc["vacation"]["requests"].at(0);
  EXPECT_EQ(req["days"].numberText(), "2");
  EXPECT_EQ(req["by"].str(), "Bob (iPhone)");
  EXPECT_EQ(tc["vacation"]["pending"].numberText(), "2");
  // Withdrawn by its owner only.
  const std::string id = req["id"].str();
  // Ann is signed in properly and the id exists; the refusal comes from the request being Bob's.
  EXPECT_EQ(call("POST", "/api/tc/vacation/cancel", R"({"id":")" + id + "\"}", "Ann").status(), 400);
  web::Recorder back = call("POST", "/api/tc/vacation/cancel", R"({"ID":")" + id + "\"}");
  ASSERT_EQ(back.status(), 200) << back.body();
  // A withdrawn request stays in the list with a new status, so its history can still be read.
  EXPECT_EQ(parsed(back)["tc"]["vacation"]["requests"].at(0)["status"].str(), "cancelled");
}

}  // namespace
}  // namespace tessary::field
