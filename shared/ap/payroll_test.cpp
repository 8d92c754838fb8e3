// The payroll projection on a fixed clock: time-card hours with overtime weeks, predictions,
// salaries, vacation and holidays, paydays, and the range limit over a change of summer time.

#include "shared/ap/payroll.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/staff/staff.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;
using tessary::testing::writeFile;

// A local wall time on a day.
TimePoint local(std::string_view day, int hour) {
  return *timefmt::midnight(day, timefmt::Zone::local()) + std::chrono::hours(hour);
}
std::string stamp(std::string_view day, int hour) { return timefmt::formatRfc3339(local(day, hour), timefmt::Zone::local()); }

class Payroll : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    fs::create_directories(tmp_.path() / "zuriredu");
  }
  void employees(const std::string& extra) {
    writeFile(tmp_.path() / "zuriredu/employees.json",
              R"({"employees":[{"name":"Ann","rate":2000},{"name":"Bob","rate":2000,"vacDays":10},
                   {"name":"Cy","pay":"salary","salary":5200000}])" + extra + "}");
  }
  void shift(staff::Card& c, std::string_view day, int from, int hours) {
    int n = static_cast<int>(c.punches.size());
    c.punches.push_back({.id = "p" + std::to_string(n), .at = stamp(day, from), .kind = "in"});
    c.punches.push_back({.id = "p" + std::to_string(n + 1), .at = timefmt::formatRfc3339(local(day, from) + std::chrono::hours(hours), timefmt::Zone::local()), .kind = "out"});
  }
  json::Value runs(std::string_view from, std::string_view to) {
    auto out = payrollJSON(dir_, from, to);
    EXPECT_TRUE(out) << from << " " << to;
    return out ? *json::parse(*out) : json::Value();
  }
  static const json::Value& line(const json::Value& run, std::string_view name) {
    for (const auto& e : run["employees"].array()) {
      if (e.memberText("name") == name) return e;
    }
    static const json::Value none;
    return none;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  FakeClock clock_;
};

TEST_F(Payroll, HoursOvertimePredictionSalaryVacationAndHolidays) {
  clock_.set(local("2026-03-18", 12));  // a Wednesday; weekly periods run Monday to Sunday
  ScopedClock fixed(clock_);
  employees(R"(,"holidays":[{"date":"2026-03-25","name":"Founders","hours":0}])");
  staff::Card ann{.name = "Ann"};
  for (const char* d : {"2026-02-09", "2026-02-10", "2026-02-11", "2026-02-12"}) shift(ann, d, 8, 10);
  shift(ann, "2026-02-15", 22, 5);  // Sunday night into Monday: all in the week it began
  ASSERT_TRUE(staff::tcSave(dir_, ann));
  ASSERT_TRUE(staff::vacSave(dir_, {{.id = "v1", .name = " bob ", .from = "2026-03-23", .to = "2026-03-27", .days = 2.5, .status = "approved"},
                                    {.id = "v2", .name = "Bob", .from = "2026-03-23", .to = "2026-03-27", .days = 5, .status = "pending"}}));

  json::Value past = runs("2026-02-16", "2026-02-27");
  ASSERT_EQ(past["runs"].array().size(), 2u);
  const json::Value& feb = past["runs"].at(0);
  EXPECT_EQ(feb.memberText("payday"), "2026-02-20");
  EXPECT_EQ(feb.memberText("from"), "2026-02-09");
  EXPECT_TRUE(feb.memberBool("paid"));
  EXPECT_EQ(line(feb, "Ann")["reg"].numberText(), "40");
  EXPECT_EQ(line(feb, "Ann")["ot"].numberText(), "5");
  EXPECT_EQ(line(feb, "Ann")["gross"].numberText(), "95000");
  EXPECT_EQ(line(past["runs"].at(1), "Ann")["gross"].numberText(), "0");
  EXPECT_EQ(line(feb, "Cy")["gross"].numberText(), "100000");

  json::Value now = runs("2026-03-27", "2026-04-03");
  ASSERT_EQ(now["runs"].array().size(), 2u);
  const json::Value& running = now["runs"].at(0);
  EXPECT_TRUE(running.memberBool("estimate"));
  EXPECT_FALSE(running.memberBool("paid"));
  // Four days left of seven, at a full week's prediction (no past hours): 80000 × 4 / 7.
  EXPECT_EQ(line(running, "Bob")["gross"].numberText(), "45714");
  EXPECT_FALSE(line(running, "Bob").find("based"));
  // Ann's one past period with hours is her prediction.
  EXPECT_EQ(line(running, "Ann")["based"].numberText(), "1");
  EXPECT_EQ(line(running, "Ann")["gross"].numberText(), std::to_string((95000 * 4 + 3) / 7));
  const json::Value& next = now["runs"].at(1);
  const json::Value& bob = line(next, "Bob");
  EXPECT_EQ(bob["vacDays"].numberText(), "2.5");
  EXPECT_EQ(bob["vacHours"].numberText(), "20");
  EXPECT_FALSE(bob.find("vacPay"));  // the period hasn't begun
  EXPECT_EQ(bob["holHours"].numberText(), "8");
  EXPECT_EQ(bob.memberText("holNames"), "Founders");
  EXPECT_EQ(bob["gross"].numberText(), "96000");  // the prediction and the holiday
  EXPECT_EQ(line(next, "Cy")["gross"].numberText(), "100000");
  EXPECT_FALSE(line(next, "Cy").find("holPay"));
  EXPECT_EQ(now["payDayAfter"].numberText(), "5");
  EXPECT_TRUE(now.memberBool("set"));
}

TEST_F(Payroll, PeriodLengthsAndPaydays) {
  clock_.set(local("2026-03-22", 12));  // a Sunday: the weekly period ends today
  ScopedClock fixed(clock_);
  struct Case {
    const char* settings;
    const char* from;
    const char* to;
    const char* payday;
    const char* bob;
    const char* cy;
    bool estimate;
  } cases[] = {
      // payDayAfter 0: paydays on the periods' last days; a period that ends today is still predicted.
      {R"(,"payDayAfter":0)", "2026-03-22", "2026-03-22", "2026-03-22", "0", "100000", true},
      {R"(,"payDayAfter":0)", "2026-03-15", "2026-03-15", "2026-03-15", "0", "100000", false},
      {"", "2026-03-27", "2026-03-27", "2026-03-27", "0", "100000", true},
      // Without past hours, a full week's hours scaled to today's period: 14 days, or the 16 of
      // March 16 to 31.
      {R"(,"payPeriod":"biweekly")", "2026-04-17", "2026-04-17", "2026-04-17", "160000", "200000", true},
      {R"(,"payPeriod":"semimonthly")", "2026-04-20", "2026-04-20", "2026-04-20", "182857", "216667", true},
  };
  for (const auto& c : cases) {
    employees(c.settings);
    json::Value v = runs(c.from, c.to);
    ASSERT_EQ(v["runs"].array().size(), 1u) << c.settings << " " << c.from;
    const json::Value& run = v["runs"].at(0);
    EXPECT_EQ(run.memberText("payday"), c.payday) << c.settings;
    EXPECT_EQ(line(run, "Bob")["gross"].numberText(), c.bob) << c.settings << " " << c.from;
    EXPECT_EQ(line(run, "Cy")["gross"].numberText(), c.cy) << c.settings;
    EXPECT_EQ(run.memberBool("estimate"), c.estimate) << c.settings << " " << c.from;
  }
}

// The range is counted in calendar days: 400 of them across a change of summer time pass.
TEST_F(Payroll, RangeLimit) {
  clock_.set(local("2026-03-18", 12));
  ScopedClock fixed(clock_);
  struct Case {
    const char* from;
    const char* to;
    bool ok;
  } cases[] = {// From summer time into winter time: an hour more than 400 days in Chicago, then in Auckland.
               {"2025-11-01", "2026-12-06", true}, {"2026-03-01", "2027-04-05", true},
               {"2026-01-01", "2027-02-05", true}, {"2026-01-01", "2027-02-06", false},
               {"2026-03-02", "2026-03-01", false}, {"2026-03-01", "2026-03-01", true},
               {"2026-02-30", "2026-03-01", false}, {"", "2026-03-01", false}};
  for (const auto& c : cases) {
    auto out = payrollJSON(dir_, c.from, c.to);
    EXPECT_EQ(static_cast<bool>(out), c.ok) << c.from << " " << c.to;
    if (!out) {
      EXPECT_EQ(out.error().message(), "bad dates");
    }
  }
  json::Value none = *json::parse(*payrollJSON(dir_, "2026-03-01", "2026-03-31"));
  EXPECT_FALSE(none.memberBool("set"));
  EXPECT_EQ(none.memberText("payPeriod"), "weekly");
}

}  // namespace
}  // namespace tessary::ap
