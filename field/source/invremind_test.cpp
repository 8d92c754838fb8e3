// Invoice reminders on a real data folder with the clock held still in Chicago: office hours, the
// due rule's rhythm, window, 60-reminder cap and since moment, which invoices a pass skips, the
// 25-per-pass cap, what a reminder records, and a reminder whose record write failed.

#include "field/source/invremind.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::writeFile;

TimePoint at(const std::string& text) { return timefmt::parseRfc3339(text).value_or(TimePoint{}); }
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

struct Mailed {
  std::vector<std::string> to;
  std::string subject, body;
  std::vector<mail::File> files;
};

class Reminders : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TZ", "America/Chicago");
    tzset();
    env_.set("TESSARY_APPDATA", (tmp_.path() / "appdata").string());
    env_.set("TESSARY_PROGRAMDATA", (tmp_.path() / "programdata").string());
    fs::create_directories(data());
    settings(R"({"on":true,"every":7,"for":30})");
    // Friday 18 December 2026, 10:00 in Chicago.
    clock_.set(at("2026-12-18T10:00:00-06:00"));
  }
  fs::path data() const { return tmp_.path() / "data"; }
  void settings(const std::string& reminders) const {
    writeFile(data() / "zuriredu/emailtext.json", R"({"reminders":)" + reminders + "}");
  }
  // An e-mailed invoice of total cents; extra members of the invoice after it.
  void order(const std::string& id, const std::string& sentAt, std::int64_t total = 12505, const std::string& extra = "") const {
    writeFile(data() / "zuriredu/orders" / (id + ".json"),
              R"({"id":")" + id + R"(","no":"26-)" + id.substr(2) + R"(","status":"done","cust":{"name":"Acme","contact":"Pat Doe"},)" +
                  R"("invoice":{"no":"26-)" + id.substr(2) + R"(","total":)" + std::to_string(total) +
                  R"(,"date":"2026-11-02T09:00:00-06:00","lines":[{"text":"Rekey","qty":1,"price":)" + std::to_string(total) +
                  R"(}],"sent":{"at":")" + sentAt + R"(","by":"Ann","how":"email","to":["pat@acme.test"]})" + extra + "}}");
  }
  json::Value o(const std::string& id) const { return parsed(store::Get(data().string(), store::Orders, id).value_or("")); }
  RemindSeams seams() {
    mail::Settings ms;
    ms.host = "smtp.test";
    ms.user = "office@shop.test";
    ms.pass = "x";
    return {.dataDir = data().string(), .mail = ms,
            .send = [this](const mail::Settings&, const std::vector<std::string>& to, const std::string& s, const std::string& b,
                           const std::vector<mail::File>& f) -> Status {
              if (refuse_) return fail(Error::msg("550 mailbox unavailable"));
              mailed_.push_back({to, s, b, f});
              if (during_) during_();
              return {};
            },
            .marks = &marks_,
            .log = [this](const std::string& line) { logs_.push_back(line); }};
  }
  int run() { return invRemindRun(clock_.now(), seams()).value_or(-1); }

  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedEnv env_;
  FakeClock clock_;
  ScopedClock scoped_{clock_};
  std::vector<Mailed> mailed_;
  std::vector<std::string> logs_;
  RemindSentMarks marks_;
  bool refuse_ = false;
  std::function<void()> during_;
};

TEST(RemindHours, WeekdaysEightToFiveInTheLocalZone) {
  tessary::testing::ScopedEnv env;
  env.set("TZ", "America/Chicago");
  tzset();
  struct Case {
    const char* when;
    bool open;
  } cases[] = {
      {"2026-12-18T16:59:59-06:00", true},   // Friday
      {"2026-12-18T17:00:00-06:00", false},  // Friday, closed
      {"2026-12-18T08:00:00-06:00", true},
      {"2026-12-18T07:59:59-06:00", false},
      {"2026-12-19T10:00:00-06:00", false},  // Saturday
      {"2026-12-20T10:00:00-06:00", false},  // Sunday
      {"2026-12-21T14:00:00Z", true},        // Monday 08:00 in Chicago
      {"2026-12-21T13:59:59Z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(invRemindHours(at(c.when)), c.open) << c.when;
}

TEST(RemindDueRule, RhythmWindowCapAndSince) {
  auto inv = [](const std::string& sent, int reminders, const std::string& extra = "") {
    std::string list;
    TimePoint t = at(sent);
    for (int i = 1; i <= reminders; ++i) list += std::string(i > 1 ? "," : "") + R"({"at":")" + timefmt::formatUtcMillis(t + i * 7 * 24h) + R"("})";
    return parsed(R"({"sent":{"at":")" + sent + R"(","how":"email","to":["pat@acme.test","bad address",7]},"reminders":[)" + list + "]" +
                  extra + "}");
  };
  mailtext::InvRemind s{.on = true, .every = 7, .forDays = 30};
  const std::string sent = "2026-11-02T10:00:00Z";
  RemindDue d = invRemindDue(inv(sent, 0), s);
  EXPECT_EQ(d.due, at(sent) + 7 * 24h);
  EXPECT_EQ(d.to, std::vector<std::string>{"pat@acme.test"}) << "valid text addresses only";
  EXPECT_EQ(invRemindDue(inv(sent, 3), s).due, at(sent) + 28 * 24h) << "from the last contact";
  EXPECT_EQ(invRemindDue(inv(sent, 4), s).due, TimePoint{}) << "35 days is past the 30-day window: 4 reminders";
  s.forDays = 0;
  EXPECT_EQ(invRemindDue(inv(sent, 59), s).due, at(sent) + 60 * 7 * 24h) << "no end: the 60th";
  EXPECT_EQ(invRemindDue(inv(sent, 60), s).due, TimePoint{}) << "at most 60";
  s.since = "2026-11-03T00:00:00Z";
  EXPECT_EQ(invRemindDue(inv(sent, 0), s).due, TimePoint{}) << "e-mailed before since";
  EXPECT_NE(invRemindDue(inv("2026-11-04T10:00:00.123Z", 0), s).due, TimePoint{}) << "e-mailed again after it";
  s.since.clear();
  EXPECT_EQ(invRemindDue(inv(sent, 0, R"(,"remindersOff":false)"), s).due, at(sent) + 7 * 24h) << "false allows";
  EXPECT_EQ(invRemindDue(inv(sent, 0, R"(,"remindersOff":{"at":"x","by":"Zoe"})"), s).due, TimePoint{}) << "an object stops";
  EXPECT_EQ(invRemindDue(parsed(R"({"sent":{"at":")" + sent + R"(","how":"manual","to":["pat@acme.test"]}})"), s).due, TimePoint{})
      << "a hand mark gets no reminders";
  EXPECT_EQ(invRemindDue(parsed(R"({"sent":{"at":")" + sent + R"(","how":"email","to":["nope","a b@c.test"]}})"), s).due, TimePoint{})
      << "only invalid addresses";
  EXPECT_EQ(invTime("2026-11-02T10:00:00.5Z"), at("2026-11-02T10:00:00.5Z"));
  EXPECT_EQ(invTime("2 Nov 2026"), TimePoint{});
}

TEST_F(Reminders, OneReminderRecordedWithItsTextsAndPdf) {
  order("wo1", "2026-12-10T15:00:00.000Z");
  ASSERT_EQ(run(), 1);
  ASSERT_EQ(mailed_.size(), 1u);
  const Mailed& m = mailed_[0];
  EXPECT_EQ(m.to, std::vector<std::string>{"pat@acme.test"});
  EXPECT_NE(m.subject.find("Reminder: invoice 26-1 from"), std::string::npos) << m.subject;
  EXPECT_NE(m.subject.find("$125.05 due"), std::string::npos) << m.subject;
  EXPECT_NE(m.body.find("Hello Pat,"), std::string::npos) << m.body;
  EXPECT_NE(m.body.find("It was sent on Dec 10, 2026"), std::string::npos) << m.body;
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].type, "application/pdf");
  EXPECT_EQ(m.files[0].name, "26-1.pdf");
  EXPECT_EQ(m.files[0].data.substr(0, 5), "%PDF-");

  json::Value rec = o("wo1");
  const json::Value& r = rec["invoice"]["reminders"];
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r.at(0).memberText("at"), "2026-12-18T16:00:00.000Z");
  EXPECT_EQ(r.at(0)["to"].at(0).str(), "pat@acme.test");
  EXPECT_EQ(r.at(0)["balance"].asInt().value_or(0), 12505);
  const json::Value& h = rec["history"];
  EXPECT_EQ(h.at(h.size() - 1).memberText("note"), "⏰ Invoice 26-1 reminder emailed to pat@acme.test ($125.05 due)");
  EXPECT_EQ(h.at(h.size() - 1).memberText("by"), "Automatic reminder");

  EXPECT_EQ(run(), 0) << "the next is due a week on";
  clock_.advance(7 * 24h);
  EXPECT_EQ(run(), 1);
}

TEST_F(Reminders, WhichInvoicesAPassSkips) {
  order("wo1", "2026-12-10T15:00:00.000Z", 99);   // under a dollar owed
  order("wo2", "2026-12-10T15:00:00.000Z", 100);  // a dollar: one reminder
  order("wo3", "2026-12-10T15:00:00.000Z", 5000, R"(,"void":{"at":"x"})");
  order("wo4", "2026-12-10T15:00:00.000Z", 5000, R"(,"remindersOff":{"at":"x","by":"Zoe"})");
  order("wo5", "2026-12-10T15:00:00.000Z", 5000);
  writeFile(data() / "zuriredu/paid/wo5.json", R"({"id":"wo5","method":"check","date":"2026-12-11"})");
  order("wo6", "2026-12-17T15:00:00.000Z", 5000);  // e-mailed yesterday: not due
  ASSERT_EQ(run(), 1);
  ASSERT_EQ(mailed_.size(), 1u);
  EXPECT_NE(mailed_[0].subject.find("26-2"), std::string::npos) << mailed_[0].subject;

  // Outside office hours, off, or without working mail: nothing goes out.
  mailed_.clear();
  order("wo7", "2026-12-10T15:00:00.000Z", 5000);
  clock_.set(at("2026-12-19T10:00:00-06:00"));
  EXPECT_EQ(run(), 0);
  clock_.set(at("2026-12-18T10:00:00-06:00"));
  settings(R"({"on":false,"every":7})");
  EXPECT_EQ(run(), 0);
  settings(R"({"on":true,"every":7})");
  RemindSeams noMail = seams();
  noMail.mail.host.clear();
  auto ran = invRemindRun(clock_.now(), noMail);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "email isn't set up on this PC (Setup page > Email for invoices)");
  EXPECT_TRUE(mailed_.empty());
  EXPECT_EQ(run(), 1) << "o7 once all is ready";
}

TEST_F(Reminders, TwentyFivePerPass) {
  for (int i = 10; i < 40; ++i) order("wo" + std::to_string(i), "2026-12-10T15:00:00.000Z");
  EXPECT_EQ(run(), 25);
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(mailed_.size(), 30u);
}

TEST_F(Reminders, AFailedSendRecordsNothingAndAFailedRecordIsNotSentAgain) {
  order("wo1", "2026-12-10T15:00:00.000Z");
  refuse_ = true;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(o("wo1")["invoice"].find("reminders"), nullptr) << "a refused send writes nothing";
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0], "⏰ invoice reminder for 26-1: 550 mailbox unavailable");

  // The mail goes out, then the record can't be read back to write the reminder.
  refuse_ = false;
  const std::string kept = tessary::testing::readFile(data() / "zuriredu/orders/wo1.json");
  during_ = [&] { writeFile(data() / "zuriredu/orders/wo1.json", "{ not json"); };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(mailed_.size(), 1u);
  during_ = nullptr;
  writeFile(data() / "zuriredu/orders/wo1.json", kept);
  clock_.advance(30min);
  EXPECT_EQ(run(), 0) << "the next pass doesn't send it again";
  EXPECT_EQ(mailed_.size(), 1u);
  clock_.advance(7 * 24h);
  EXPECT_EQ(run(), 1) << "a week on it is due again";
}

TEST(RemindLoop, WaitsThreeMinutesThenEveryHalfHourAndLogs) {
  std::vector<std::chrono::milliseconds> slept;
  std::vector<std::string> logs;
  int passes = 0;
  invRemindLoop({.now = [] { return TimePoint{}; },
                 .sleep = [&](std::chrono::milliseconds d) { slept.push_back(d); },
                 .pass =
                     [&] {
                       ++passes;
                       tessary::testing::TempDir none;
                       return RemindSeams{.dataDir = "", .log = [&](const std::string& l) { logs.push_back(l); }};
                     },
                 .more = [&] { return passes < 2; }});
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{3min, 30min, 30min}));
  EXPECT_TRUE(logs.empty()) << "nothing sent, nothing failed";
}

}  // namespace
}  // namespace tessary::field
