/*
 * Checks the staff rules end to end: clock state and worked segments, pay periods with overtime
 * and holidays, the employees file, time-off requests, and changes made by several processes at
 * once. Calculation tests build cards and settings in memory and compare the results with figures
 * worked out by hand. The storage tests call the change functions on a temporary data folder and
 * then load the file again, so they see what was really written. The fixture tests rest on a
 * Chicago time zone and a fake clock, which stands at Friday noon until a test moves it. Expected
 * values therefore depend on that date, and in the table tests that share a folder also on the
 * order of the rows.
 */
#include "shared/staff/staff.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/core/timefmt.h"
#include "shared/store/disk.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::staff {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Local wall time "YYYY-MM-DDTHH:MM" in the test zone.
TimePoint local(std::string_view s) {
  // The fixed positions need zero-padded input. tm counts years from 1900 and months from 0, so
  // "2026-01-16" becomes 126, 0 and 16. mktime then reads these fields in the zone that SetUp put
  // into TZ.
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(s.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(s.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(s.substr(8, 2)));
  tm.tm_hour = std::stoi(std::string(s.substr(11, 2)));
  tm.tm_min = std::stoi(std::string(s.substr(14, 2)));
  // -1 lets mktime work out from the date whether daylight time applies. With 0, a summer time
  // would come out an hour off.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The moment is stored as UTC text, as on a real card: 12:09 in a Chicago January becomes
// 18:09:00.000Z. A test passes its own id only when it has to find the punch again.
Punch punch(std::string kind, std::string_view when, std::string id = "") {
  // The counter lives as long as the program, so generated ids (p1, p2 and so on) don't repeat
  // between cards or tests of one run.
  static int n = 0;
  return Punch{.id = id.empty() ? "p" + std::to_string(++n) : id,
               .at = timefmt::formatUtcMillis(local(when)),
               .kind = std::move(kind)};
}

Card card(std::vector<Punch> ps, std::string name = "Bob") { return Card{std::move(name), std::move(ps)}; }

// Fractional hours, so 12:30 to 17:00 gives 4.5 and not a whole number.
double hours(const Seg& s) { return std::chrono::duration<double, std::ratio<3600>>(s.to - s.from).count(); }

using tessary::testing::readFile;

// Gives each test its own data folder and a frozen clock. Code that asks for the time sees the
// fake clock, so "now" moves only when a test sets or advances it.
class Staff : public ::testing::Test {
 protected:
  // The zone must be in place before the clock is set, because local() turns the wall time into a
  // moment through TZ. The other way round, noon would be noon in the zone of the computer running
  // the tests.
  void SetUp() override {
    setenv("TZ", "America/Chicago", 1);
    tzset();
    clock.set(local("2026-01-16T12:00"));  // a Friday
    dir = tmp.path().string();
    // A failed ASSERT in SetUp keeps the test body from running. With an empty dir, paths such as
    // dir + "/zuriredu" would start at the root of the disk.
    ASSERT_FALSE(dir.empty());
  }

  FakeClock clock;
  // Must stay below clock: members are built in order and destroyed in reverse, so the clock
  // exists for as long as it is installed.
  ScopedClock scoped{clock};
  tessary::testing::TempDir tmp;
  std::string dir;
};

// The slug decides which card a name opens, so names with the same slug share one. Letters become
// lower case, a run of other characters becomes a single dash, and dashes at the ends go: "  Bob
// Smith " and "bob.smith" both give "bob-smith". Non-ASCII letters count as other characters, so
// "José" gives "jos". A name with nothing left is "unnamed", and the 63-letter name is cut to 60.
TEST_F(Staff, SlugsNameOneCardPerPerson) {
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"  Bob  Smith ", "bob-smith"},
      {"bob.smith", "bob-smith"},
      {"José", "jos"},
      {"!!!", "unnamed"},
      {"", "unnamed"},
      {"--a--b--", "a-b"},
      {"ÉMILE", "mile"},
      {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijxyz",
       "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"},
  };
  for (const auto& c : cases) EXPECT_EQ(tcSlug(c.name), c.want) << c.name;
}

TEST_F(Staff, StateAndSegmentsFollowTheActivePunches) {
  // One expected segment: its length in hours, whether it still runs, and the start of the shift
  // it belongs to. Both halves of the day with lunch carry the shift 08:00, which is how the
  // afternoon stays on the same working day as the morning.
  struct Want {
    double h;
    bool open;
    const char* shift;
  };
  // The irregular cards fix the lenient rules. A "back" without an "in" starts a shift, and an
  // "out" without one gives no segment. A second "in" doesn't split the time: 08:00 to 10:00 stays
  // one segment of 2 hours, but its shift moves to 09:00.
  struct {
    const char* name;
    std::vector<Punch> punches;
    const char* now;
    const char* state;
    std::vector<Want> segs;
  } cases[] = {
      {"no punches", {}, "2026-01-05T10:00", "off", {}},
      {"day with lunch",
       {punch("in", "2026-01-05T08:00"), punch("lunch", "2026-01-05T12:00"),
        punch("back", "2026-01-05T12:30"), punch("out", "2026-01-05T17:00")},
       "2026-01-05T18:00",
       "off",
       {{4, false, "2026-01-05T08:00"}, {4.5, false, "2026-01-05T08:00"}}},
      {"across midnight",
       {punch("in", "2026-01-05T23:00"), punch("out", "2026-01-06T02:00")},
       "2026-01-06T10:00",
       "off",
       {{3, false, "2026-01-05T23:00"}}},
      {"open shift",
       {punch("in", "2026-01-05T08:00")},
       "2026-01-05T10:00",
       "in",
       {{2, true, "2026-01-05T08:00"}}},
      {"at lunch",
       {punch("in", "2026-01-05T08:00"), punch("lunch", "2026-01-05T12:00")},
       "2026-01-05T12:10",
       "lunch",
       {{4, false, "2026-01-05T08:00"}}},
      {"back means in",
       {punch("back", "2026-01-05T13:00")},
       "2026-01-05T14:00",
       "in",
       {{1, true, "2026-01-05T13:00"}}},
      {"out without in", {punch("out", "2026-01-05T17:00")}, "2026-01-05T18:00", "off", {}},
      {"lunch before in", {punch("lunch", "2026-01-05T07:00")}, "2026-01-05T18:00", "lunch", {}},
      {"second in keeps counting, moves the shift",
       {punch("in", "2026-01-05T08:00"), punch("in", "2026-01-05T09:00"), punch("out", "2026-01-05T10:00")},
       "2026-01-05T18:00",
       "off",
       {{2, false, "2026-01-05T09:00"}}},
  };
  for (const auto& c : cases) {
    const Card k = card(c.punches);
    EXPECT_EQ(state(k).state, c.state) << c.name;
    if (!c.punches.empty()) {
      // The state dates from the last punch even when that punch changed nothing, as with an "out"
      // on an empty card.
      EXPECT_EQ(state(k).since, c.punches.back().at) << c.name;
    }
    const auto segs = segments(k, local(c.now));
    ASSERT_EQ(segs.size(), c.segs.size()) << c.name;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      EXPECT_DOUBLE_EQ(hours(segs[i]), c.segs[i].h) << c.name;
      EXPECT_EQ(segs[i].open, c.segs[i].open) << c.name;
      EXPECT_EQ(segs[i].shift, local(c.segs[i].shift)) << c.name;
    }
  }
}

// Removed punches count for nothing in state and hours, yet shiftOf still has an entry for them,
// so they can be shown on a day. Punch "b" at 02:00 on the 6th belongs to the shift begun at 23:00
// on the 5th; the removed "c" stands as a shift of its own.
TEST_F(Staff, RemovedPunchLeavesStateAndSegmentsButKeepsItsOwnShift) {
  Card k = card({punch("in", "2026-01-05T23:00", "a"), punch("out", "2026-01-06T02:00", "b"),
                 punch("in", "2026-01-06T08:00", "c")});
  k.punches[2].removed = true;
  // With the 08:00 "in" removed, the last active punch is the "out" at 02:00.
  EXPECT_EQ(state(k).state, "off");
  EXPECT_EQ(segments(k, local("2026-01-06T12:00")).size(), 1u);
  const auto shifts = shiftOf(k);
  EXPECT_EQ(shifts.at("a"), local("2026-01-05T23:00"));
  EXPECT_EQ(shifts.at("b"), local("2026-01-05T23:00"));  // the shift that ran past midnight
  EXPECT_EQ(shifts.at("c"), local("2026-01-06T08:00"));
}

// A semimonthly period runs from the 1st to the 15th or from the 16th to the month's end, whatever
// the start date. The others are counted in steps of 7 or 14 days from the start, also backwards:
// 2026-01-04 lies one day before the start and falls in the week from 2025-12-29. An unknown or
// empty kind is weekly.
TEST_F(Staff, PeriodsOfTheThreeKinds) {
  struct {
    const char* kind;
    const char* start;
    const char* day;
    const char* from;
    const char* to;
  } cases[] = {
      {"semimonthly", "2026-01-05", "2026-01-15T23:59", "2026-01-01", "2026-01-15"},
      {"semimonthly", "2026-01-05", "2026-01-16T00:00", "2026-01-16", "2026-01-31"},
      {"semimonthly", "2026-01-05", "2026-02-20T12:00", "2026-02-16", "2026-02-28"},
      {"weekly", "2026-01-05", "2026-01-04T12:00", "2025-12-29", "2026-01-04"},
      {"weekly", "2026-01-05", "2026-01-11T23:00", "2026-01-05", "2026-01-11"},
      {"biweekly", "2026-01-05", "2026-01-18T23:30", "2026-01-05", "2026-01-18"},
      {"biweekly", "2026-01-05", "2026-01-19T00:00", "2026-01-19", "2026-02-01"},
      {"monthly", "2026-01-05", "2026-01-14T12:00", "2026-01-12", "2026-01-18"},
      {"", "2026-01-05", "2026-01-14T12:00", "2026-01-12", "2026-01-18"},
      // Daylight saving time starts on 2026-03-08 and ends on 2026-11-01 here.
      {"weekly", "2026-01-05", "2026-03-08T23:30", "2026-03-02", "2026-03-08"},
      {"weekly", "2026-01-05", "2026-03-09T00:30", "2026-03-09", "2026-03-15"},
      {"biweekly", "2026-01-05", "2026-11-02T00:30", "2026-10-26", "2026-11-08"},
      {"weekly", "2026-12-28", "2026-01-14T12:00", "2026-01-12", "2026-01-18"},  // start in the future
  };
  // The daylight saving rows need days counted on the calendar. From January 5 to March 9 at 00:30
  // there are 63 days, exactly nine weeks, but only 1511.5 hours have passed; divided by 24 that
  // is 62 whole days, which would still give the week before.
  for (const auto& c : cases) {
    Settings s;
    s.payPeriod = c.kind;
    s.periodStart = c.start;
    const Range r = period(s, local(c.day));
    EXPECT_EQ(dayText(r.first), c.from) << c.kind << " " << c.day;
    EXPECT_EQ(dayText(r.last), c.to) << c.kind << " " << c.day;
  }
  // The overtime week follows the weekday of periodStart even in a semimonthly setup, where the
  // period itself ignores that date. Weeks from Wednesday the 7th begin on the 14th, and midnight
  // of the 14th already belongs to the new week.
  Settings s;
  s.payPeriod = "semimonthly";
  s.periodStart = "2026-01-07";  // a Wednesday starts the overtime week
  EXPECT_EQ(dayText(weekOf(s, local("2026-01-16T12:00"))), "2026-01-14");
  EXPECT_EQ(dayText(weekOf(s, local("2026-01-14T00:00"))), "2026-01-14");
}

// A value that has the right type but can't be used, such as an empty period, February 30 or a
// limit of 0, falls back to its own default. A wrong type is harsher: the rate 1.5 isn't a whole
// number of cents, so the whole document is dropped and the valid "biweekly" goes with it.
TEST_F(Staff, EmployeesFileReadsWithDefaults) {
  struct {
    const char* name;
    const char* file;
    const char* period;
    const char* start;
    double ot;
  } cases[] = {
      {"missing", nullptr, "weekly", "2026-01-05", 40},
      {"not json", "{oops", "weekly", "2026-01-05", 40},
      {"bad values", R"({"payPeriod":"","periodStart":"2026-02-30","otAfter":0})", "weekly", "2026-01-05",
       40},
      {"kept", R"({"payPeriod":"biweekly","periodStart":"2026-02-02","otAfter":37.5})", "biweekly",
       "2026-02-02", 37.5},
      {"wrong type gives defaults", R"({"payPeriod":"biweekly","employees":[{"rate":1.5}]})", "weekly",
       "2026-01-05", 40},
  };
  for (const auto& c : cases) {
    // Clears the file of the row before, so that the "missing" case really has none; removing a
    // file that isn't there is no error.
    fs::remove(employeesFile(dir));
    if (c.file != nullptr) {
      fs::create_directories(dir + "/zuriredu");
      // The stream is a temporary, closed at the end of the statement, so the text is on file
      // before staffLoad reads it.
      std::ofstream(employeesFile(dir)) << c.file;
    }
    const Settings s = staffLoad(dir);
    EXPECT_EQ(s.payPeriod, c.period) << c.name;
    EXPECT_EQ(s.periodStart, c.start) << c.name;
    EXPECT_EQ(s.otAfter, c.ot) << c.name;
  }
  // Here the wrong type shows up as an error. staffLoad is the one that turns it into defaults, so
  // a caller that must tell the two apart has to decode for itself.
  EXPECT_FALSE(decodeSettings(json::parse(R"({"employees":[{"salary":"x"}]})").value()));
  EXPECT_FALSE(decodeSettings(json::parse(R"({"employees":{}})").value()));
}

// Five 9-hour shifts Monday to Friday of the week of 2026-01-12.
std::vector<Punch> fiveNines() {
  std::vector<Punch> ps;
  // The days 12 to 16 all have two digits, so they can be put into the date text without padding.
  for (int d = 12; d <= 16; ++d) {
    const std::string day = "2026-01-" + std::to_string(d);
    ps.push_back(punch("in", day + "T07:00"));
    ps.push_back(punch("out", day + "T16:00"));
  }
  return ps;
}

TEST_F(Staff, OvertimeFallsOnTheShiftThatPassesTheWeek) {
  // Saturday noon, when all five shifts are over; at the fixture's Friday noon the last one would
  // still have four hours to go.
  clock.set(local("2026-01-17T12:00"));
  Settings s;
  s.employees = {{.name = "Bob", .rate = 2000}};
  const TcPeriod p = tcPeriodOf(card(fiveNines()), 0, false, s);
  EXPECT_EQ(p.from, "2026-01-12");
  // Four shifts make 36 hours, so the fifth has room for 4 regular hours and its other 5 are
  // overtime. Pay in cents: 40 x 2000 = 80000, and 5 x 2000 x 1.5 = 15000.
  EXPECT_EQ(p.reg, 40);
  EXPECT_EQ(p.ot, 5);
  EXPECT_EQ(p.total, 45);
  ASSERT_EQ(p.days.size(), 5u);
  // Thursday ends at 36 hours, still under the limit. Overtime isn't spread over the week but
  // stays on the day that passes 40.
  EXPECT_EQ(p.days[3].ot, 0);
  EXPECT_EQ(p.days[4].date, "2026-01-16");
  EXPECT_EQ(p.days[4].hours, 9);
  EXPECT_EQ(p.days[4].ot, 5);
  EXPECT_EQ(p.regPay, 80000);
  EXPECT_EQ(p.otPay, 15000);  // time and a half
  EXPECT_EQ(p.gross, 95000);
}

TEST_F(Staff, SemimonthlyPeriodCountsTheWeekBeforeItTowardOvertime) {
  // The period starts Friday 2026-01-16; the week (from Monday, like periodStart) began on the 12th.
  clock.set(local("2026-01-20T12:00"));
  Settings s;
  s.payPeriod = "semimonthly";
  s.employees = {{.name = "Bob", .rate = 1000}};
  auto ps = fiveNines();  // 36 hours before the period, 9 on the 16th
  const TcPeriod p = tcPeriodOf(card(ps), 0, false, s);
  EXPECT_EQ(p.from, "2026-01-16");
  // The 36 hours from Monday to Thursday are paid in the earlier period but still use up the
  // limit: 36 + 9 is 5 over 40, which leaves 4 regular hours. Counted from the period's first day
  // alone, all 9 would be regular.
  EXPECT_EQ(p.reg, 4);
  EXPECT_EQ(p.ot, 5);
}

TEST_F(Staff, ShiftPastMidnightCountsOnItsFirstDayAtThePeriodEnd) {
  clock.set(local("2026-01-20T12:00"));
  Settings s;
  const Card k = card({punch("in", "2026-01-18T22:00"), punch("out", "2026-01-19T02:00")});
  // Offset 1 is the period before the current one, here January 12 to 18. The Sunday shift ends on
  // Monday the 19th, but all 4 hours stay with the day it began.
  const TcPeriod prev = tcPeriodOf(k, 1, true, s);
  EXPECT_EQ(prev.to, "2026-01-18");
  EXPECT_FALSE(prev.current);
  EXPECT_EQ(prev.total, 4);
  ASSERT_EQ(prev.days.size(), 1u);
  EXPECT_EQ(prev.days[0].date, "2026-01-18");
  EXPECT_EQ(prev.days[0].punches.size(), 2u);  // the out belongs to the shift's first day
  // The same shift must add nothing to the week from the 19th, or its two hours after midnight
  // would be paid twice.
  EXPECT_EQ(tcPeriodOf(k, 0, true, s).total, 0);
}

TEST_F(Staff, OpenShiftCountsUpToNow) {
  clock.set(local("2026-01-16T10:00"));
  const TcPeriod p = tcPeriodOf(card({punch("in", "2026-01-16T08:00")}), 0, false, Settings{});
  // A shift without an "out" is measured up to the clock, 08:00 to 10:00, and marks the period as
  // open, so the total still grows.
  EXPECT_TRUE(p.open);
  EXPECT_EQ(p.total, 2);
}

TEST_F(Staff, PayOfHourlyAndSalaried) {
  clock.set(local("2026-01-17T12:00"));
  // 40.5 regular hours with a 41-hour overtime limit.
  std::vector<Punch> ps = {punch("in", "2026-01-12T08:00"), punch("out", "2026-01-13T00:30")};
  // The first shift lasts 16.5 hours, from 08:00 to 00:30 the next day, and three of 8 hours
  // follow: 40.5 in all. That stays below the limit of 41 set further down, so no overtime enters
  // these figures.
  for (int d = 13; d <= 15; ++d) {
    ps.push_back(punch("in", "2026-01-" + std::to_string(d) + "T08:00"));
    ps.push_back(punch("out", "2026-01-" + std::to_string(d) + "T16:00"));
  }
  // A yearly salary of 5200000 cents is divided by the periods in a year: by 52 it gives 100000,
  // by 26 it gives 200000, and by 24 it gives 216666.67, rounded to 216667. Hourly pay is 40.5 x
  // 2500 = 101250. The card is Bob's, so " BOB " matches it, while a file that lists only Alice
  // leaves it with no rate and no pay.
  struct {
    const char* name;
    const char* payPeriod;
    Employee e;
    std::int64_t regPay, gross;
  } cases[] = {
      {"hourly", "weekly", {.name = "bob", .rate = 2500}, 101250, 101250},
      {"salary weekly", "weekly", {.name = "Bob", .pay = "salary", .salary = 5200000}, 0, 100000},
      {"salary of a foreign period is weekly",
       "monthly",
       {.name = "Bob", .pay = "salary", .salary = 5200000},
       0,
       100000},
      {"salary biweekly", "biweekly", {.name = "Bob", .pay = "salary", .salary = 5200000}, 0, 200000},
      {"salary semimonthly", "semimonthly", {.name = " BOB ", .pay = "salary", .salary = 5200000}, 0, 216667},
      {"no row", "weekly", {.name = "Alice", .rate = 2500}, 0, 0},
  };
  for (const auto& c : cases) {
    Settings s;
    s.otAfter = 41;
    s.payPeriod = c.payPeriod;
    s.employees = {c.e};
    const TcPeriod p = tcPeriodOf(card(ps), 0, false, s);
    // On the 17th the semimonthly period runs from the 16th, after the last of these shifts, so
    // its hours aren't 40.5. The salary is due in full all the same.
    if (std::string(c.payPeriod) == "weekly") {
      EXPECT_EQ(p.reg, 40.5) << c.name;
    }
    EXPECT_EQ(p.regPay, c.regPay) << c.name;
    EXPECT_EQ(p.gross, c.gross) << c.name;
  }
}

TEST_F(Staff, PaidHolidaysOfAPeriod) {
  clock.set(local("2026-01-14T12:00"));  // the week 2026-01-12 to 2026-01-18
  // For two holidays on one date the first wins. Dates are trimmed, those outside the range or not
  // on the calendar are dropped, and a missing name becomes "Paid holiday". Hours of 0 or 25.5
  // aren't usable and become 8.
  const std::vector<Holiday> hols = {
      {"2026-01-12", "First", 6},   {"2026-01-12", "Twice", 4},   {" 2026-01-18 ", "", 0},
      {"2026-01-19", "Later", 8},   {"2026-01-11", "Earlier", 8}, {"2026-02-30", "No day", 8},
      {"2026-01-14", "Long", 25.5},
  };
  const Holidays h = holidaysFor(hols, false, Day{date::year{2026} / 1 / 12}, Day{date::year{2026} / 1 / 18});
  // The rows come back in date order, not in the order of the settings: the 12th, 14th and 18th
  // with 6 + 8 + 8 = 22 hours.
  ASSERT_EQ(h.list.size(), 3u);
  EXPECT_EQ(h.list[0].name, "First");
  EXPECT_EQ(h.list[0].hours, 6);
  EXPECT_EQ(h.list[1].date, "2026-01-14");
  EXPECT_EQ(h.list[1].hours, 8);
  EXPECT_EQ(h.list[2].date, "2026-01-18");
  EXPECT_EQ(h.list[2].name, "Paid holiday");
  EXPECT_EQ(h.hours, 22);
  EXPECT_TRUE(
      holidaysFor(hols, true, Day{date::year{2026} / 1 / 12}, Day{date::year{2026} / 1 / 18}).list.empty());

  Settings s;
  s.holidays = {{"2026-01-14", "Day", 8}};
  s.employees = {{.name = "Bob", .rate = 2000},
                 {.name = "Sal", .pay = "salary", .salary = 5200000},
                 {.name = "Nora", .rate = 2000, .noHolidays = true}};
  // An empty card still earns the holiday: 8 x 2000 = 16000 cents. Those hours are kept apart from
  // total, which counts worked time only, and the day gets a row although it has no punches.
  const TcPeriod hourly = tcPeriodOf(card({}, "Bob"), 0, false, s);
  EXPECT_EQ(hourly.holHours, 8);
  EXPECT_EQ(hourly.holPay, 16000);
  EXPECT_EQ(hourly.gross, 16000);
  EXPECT_EQ(hourly.total, 0);
  ASSERT_EQ(hourly.days.size(), 1u);
  EXPECT_EQ(hourly.days[0].holiday, "Day");
  // A salary already covers the day, so the hours are reported but add no pay, and gross stays at
  // one week's 100000.
  const TcPeriod salaried = tcPeriodOf(card({}, "Sal"), 0, false, s);
  EXPECT_EQ(salaried.holHours, 8);
  EXPECT_EQ(salaried.holPay, 0);
  EXPECT_EQ(salaried.gross, 100000);
  json::Writer w;
  writePeriod(w, tcPeriodOf(card({}, "Nora"), 0, false, s));
  // For someone without paid holidays the written period has no holiday members at all, not zeros:
  // no name in the JSON contains "hol".
  EXPECT_EQ(w.str().find("hol"), std::string::npos) << w.str();
}

// Binary fractions lie slightly off the decimal ones. 1.005 is stored a little below 1.005, so
// plain rounding of the stored value would give 1.00 where 1.01 is expected. Halves go away from
// zero, so -1.005 gives -1.01. This needs neither clock nor folder, hence no fixture.
TEST(StaffHours, RoundedOnTheDecimalValue) {
  const std::pair<double, double> cases[] = {
      {1.005, 1.01}, {60.3 / 60, 1.01}, {2.675, 2.68}, {0.285, 0.29}, {-1.005, -1.01}, {1.0049, 1.0}, {40.5, 40.5}, {0, 0},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(round2(x), want) << x;
}

TEST_F(Staff, Weekdays) {
  // Both ends count: Friday the 16th to Monday the 19th is 2, as the weekend between them is left
  // out. A range that runs backwards gives 0 and not a negative number.
  struct {
    const char* from;
    const char* to;
    double want;
  } cases[] = {
      {"2026-01-16", "2026-01-19", 2}, {"2026-01-17", "2026-01-18", 0}, {"2026-01-14", "2026-01-14", 1},
      {"2026-01-17", "2026-01-17", 0}, {"2026-01-19", "2026-01-16", 0}, {"2026-01-05", "2026-01-18", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(vacWeekdays(c.from, c.to), c.want) << c.from << " " << c.to;
  EXPECT_TRUE(sameStaff("Bob", "  bob "));
  EXPECT_FALSE(sameStaff("Bob", "Bobby"));
}

void writeRequests(const std::string& dir, std::vector<VacReq> reqs) {
  // A failed ASSERT leaves only this helper, and it compiles here because the function returns
  // nothing; the calling test goes on.
  ASSERT_TRUE(vacSave(dir, std::move(reqs)));
}

TEST_F(Staff, TimeOffDecisions) {
  writeRequests(dir, {{.id = "v1",
                       .name = "Bob",
                       .from = "2026-02-02",
                       .to = "2026-02-03",
                       .days = 2,
                       .status = "pending",
                       .at = "2026-01-10T10:00:00.000Z"},
                      {.id = "v2",
                       .name = "Ann",
                       .from = "2026-03-02",
                       .to = "2026-03-02",
                       .days = 1,
                       .status = "pending",
                       .at = "2026-01-11T10:00:00.000Z"}});
  // The steps share one file and each starts from the state the last one left, so their order
  // matters. A row with err must be refused; the others give the stored result. An empty person is
  // the office, which may move a request between states freely, while a person can only cancel a
  // request of their own that is still pending.
  struct {
    const char* name;
    const char* id;
    const char* status;
    const char* reply;
    const char* person;
    const char* err;
    const char* wantStatus;
    const char* wantBy;
    const char* wantReply;
  } steps[] = {
      {"unknown id", "v9", "approved", "", "", "That request wasn't found.", nullptr, nullptr, nullptr},
      {"someone else's", "v2", "cancelled", "", "Bob", "That request wasn't found.", nullptr, nullptr,
       nullptr},
      {"person approves", "v1", "approved", "", "Bob", "Only dispatch can approve or deny.", nullptr, nullptr,
       nullptr},
      {"person reopens", "v1", "pending", "", "Bob", "Only dispatch can reopen a request.", nullptr, nullptr,
       nullptr},
      {"bad status", "v1", "maybe", "", "", "Unknown status.", nullptr, nullptr, nullptr},
      {"office approves", "v1", "approved", "  Enjoy  ", "", nullptr, "approved", "Dee (dispatch)", "Enjoy"},
      {"again", "v1", "approved", "", "", nullptr, "approved", "Dee (dispatch)", ""},
      {"person can't cancel once decided", "v1", "cancelled", "", " bob ",
       "This request was already approved - ask dispatch to change it.", nullptr, nullptr, nullptr},
      {"office reopens", "v1", "pending", "Sorry", "", nullptr, "pending", "", "Sorry"},
      {"person cancels", "v1", "cancelled", "ignored", "BOB", nullptr, "cancelled", "Dee (dispatch)",
       "Sorry"},
      {"twice", "v1", "cancelled", "", "Bob",
       "This request was already cancelled - ask dispatch to change it.", nullptr, nullptr, nullptr},
  };
  for (const auto& st : steps) {
    // Moves the clock so that each decision has its own moment; a decidedAt left over from an
    // earlier step would then fail the comparison below.
    clock.advance(1s);
    const std::string before = readFile(vacationFile(dir));
    auto r = vacSet(dir, st.id, st.status, st.reply, "Dee (dispatch)", st.person);
    if (st.err != nullptr) {
      ASSERT_FALSE(r) << st.name;
      EXPECT_EQ(r.error().message(), st.err) << st.name;
      // A refusal must leave the file as it was, byte for byte, not merely with the same requests.
      EXPECT_EQ(readFile(vacationFile(dir)), before) << st.name;
      continue;
    }
    ASSERT_TRUE(r) << st.name << ": " << r.error().message();
    EXPECT_EQ(r->status, st.wantStatus) << st.name;
    // Reopening wipes who decided and when, so a pending request never shows an old decision. The
    // reply isn't part of that: "Sorry" is stored on reopening and outlasts the person's own
    // cancelling, whose text is ignored.
    EXPECT_EQ(r->decidedBy, std::string(st.wantStatus) == "pending" ? "" : st.wantBy) << st.name;
    EXPECT_EQ(r->decidedAt.empty(), std::string(st.wantStatus) == "pending") << st.name;
    if (!r->decidedAt.empty()) {
      EXPECT_EQ(r->decidedAt, timefmt::formatUtcMillis(clock.now())) << st.name;
    }
    EXPECT_EQ(r->reply, st.wantReply) << st.name;
    // Reads the file again, because the returned request alone wouldn't prove that it was saved.
    // v2 comes first as it was made a day after v1.
    const auto stored = vacLoad(dir);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "v2");  // newest first
    EXPECT_EQ(stored[1].status, st.wantStatus) << st.name;
  }
}

TEST_F(Staff, TimeOffSummary) {
  // A request counts in the year of its first day: "a" runs into 2027 but gives all its 3 days to
  // 2026, and "c" belongs to 2025. Denied days count nowhere, and " bob " is the same person as
  // "Bob".
  const std::vector<VacReq> reqs = {
      {.id = "a", .name = "Bob", .from = "2026-12-30", .to = "2027-01-02", .days = 3, .status = "approved"},
      {.id = "b", .name = " bob ", .from = "2026-03-02", .days = 1.5, .status = "pending"},
      {.id = "c", .name = "Bob", .from = "2025-03-02", .days = 4, .status = "approved"},
      {.id = "d", .name = "Bob", .from = "2026-04-02", .days = 2, .status = "denied"},
      {.id = "e", .name = "Ann", .from = "2026-04-02", .days = 2, .status = "approved"},
  };
  Settings s;
  s.employees = {{.name = "BOB", .vacDays = 10}};
  const VacSummary bob = vacSummaryOf(reqs, "Bob", s);
  EXPECT_EQ(bob.year, 2026);
  EXPECT_TRUE(bob.set);
  EXPECT_EQ(bob.used, 3);
  EXPECT_EQ(bob.pending, 1.5);
  // 10 - 3 = 7. The pending 1.5 days are reported but not taken off until they are approved.
  EXPECT_EQ(bob.left, 7);
  // The list holds the person's requests of every year and status, unlike the sums, so "c" and "d"
  // are in it.
  EXPECT_EQ(bob.requests.size(), 4u);
  const VacSummary ann = vacSummaryOf(reqs, "Ann", s);
  // Without an employee row there is no allowance, and set tells that apart from an allowance of
  // 0. The approved 2 days still count, so left goes below zero.
  EXPECT_FALSE(ann.set);
  EXPECT_EQ(ann.perYear, 0);
  EXPECT_EQ(ann.left, -2);
}

TEST_F(Staff, OfficePunches) {
  clock.set(local("2026-01-16T12:00"));
  // The office may enter a time slightly ahead of the clock: 9 minutes pass and 11 don't. The
  // local time must have the exact "T" form and be a real calendar day. Unlike a phone punch, the
  // step isn't judged, so a "lunch" can go in before the "in".
  struct {
    const char* name;
    const char* who;
    const char* kind;
    const char* at;
    const char* err;
  } cases[] = {
      {"nine minutes ahead", "Bob", "in", "2026-01-16T12:09", nullptr},
      {"eleven minutes ahead", "Bob", "out", "2026-01-16T12:11", "That time hasn't happened yet."},
      {"no name", "  ", "in", "2026-01-16T08:00", "Pick the employee and what to add."},
      {"no kind", "Bob", "nap", "2026-01-16T08:00", "Pick the employee and what to add."},
      {"no time", "Bob", "in", "2026-01-16 08:00", "Enter the date and time."},
      {"no day", "Bob", "in", "2026-02-30T08:00", "Enter the date and time."},
      {"earlier", "bob", "lunch", "2026-01-16T08:00", nullptr},
  };
  for (const auto& c : cases) {
    auto r = tcOfficeAdd(dir, c.who, c.kind, c.at, "forgot", "Dee (dispatch)");
    if (c.err != nullptr) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.err) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    }
    clock.advance(1ms);
  }
  const Card k = tcLoad(dir, "BOB");
  // "Bob" and "bob" wrote to the same card that "BOB" reads, and the five refused rows left
  // nothing on it.
  ASSERT_EQ(k.punches.size(), 2u);
  EXPECT_EQ(k.punches[0].kind, "lunch");  // sorted by moment
  EXPECT_EQ(k.punches[1].at, "2026-01-16T18:09:00.000Z");
  EXPECT_TRUE(k.punches[1].office);
  EXPECT_EQ(k.punches[1].by, "Dee (dispatch)");
  EXPECT_EQ(k.punches[1].note, "forgot");

  const std::string id = k.punches[1].id;
  ASSERT_TRUE(tcOfficeRemove(dir, "Bob", id, "Dee (dispatch)"));
  // A punch already taken off counts as not found, so a second click can't replace the name and
  // time of the first removal.
  auto again = tcOfficeRemove(dir, "Bob", id, "Dee (dispatch)");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "That punch wasn't found - the time card may have changed. Refresh and try again.");
  const Card after = tcLoad(dir, "Bob");
  ASSERT_EQ(after.punches.size(), 2u);
  EXPECT_TRUE(after.punches[1].removed);
  EXPECT_EQ(after.punches[1].removedBy, "Dee (dispatch)");
  // The removed "in" at 12:09 is still listed but no longer counts, so the lunch at 08:00 is the
  // latest active punch.
  EXPECT_EQ(state(after).state, "lunch");
}

// What the computer failed at (a full disk, a card another computer holds) is never a refusal of
// what was sent, which the office answers with 400.
TEST_F(Staff, ComputerFailuresAreNoRefusals) {
  store::setDiskSpaceForTest(0);
  auto full = tcOfficeAdd(dir, "Bob", "in", "2026-01-16T08:00", "", "Ann");
  // Put back before the ASSERT, which leaves the test at once when it fails; otherwise later tests
  // would also find a full disk.
  store::setDiskSpaceForTest(-1);
  ASSERT_FALSE(full);
  EXPECT_FALSE(full.error().is(ErrRefused)) << full.error().message();

  // held tells this thread that the lock is taken, and done tells the holder to let go. Without
  // the wait on held, the add could run first and succeed.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    auto lock = store::Lock(dir, store::TimeCards, tcSlug("Bob"));
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto busy = tcOfficeAdd(dir, "Bob", "in", "2026-01-16T08:00", "", "Ann");
  // The thread is released and joined before anything is asserted. Leaving the test with a
  // joinable std::thread would end the whole program.
  done = true;
  holder.join();
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().is(ErrBusy)) << busy.error().message();
  EXPECT_FALSE(busy.error().is(ErrRefused));

  // The counterpart: here the input itself is wrong, so the error is ErrRefused, unlike the two
  // above.
  auto refused = tcOfficeAdd(dir, "Bob", "nap", "2026-01-16T08:00", "", "Ann");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrRefused));
}

// Reading and changing treat a damaged file differently. A load shows it as empty so that pages
// still work, but a change must stop: saving on top of that empty reading would wipe whatever
// could still be recovered from the file.
TEST_F(Staff, UnreadableFilesAreRefusedAndKept) {
  fs::create_directories(dir + "/zuriredu/timeclock");
  const std::string cardPath = dir + "/zuriredu/timeclock/bob.json";
  std::ofstream(cardPath) << "{\"name\":\"Bob\",\"punches\":[";
  std::ofstream(vacationFile(dir)) << "[not json";
  EXPECT_TRUE(tcLoad(dir, "Bob").punches.empty());
  EXPECT_TRUE(vacLoad(dir).empty());

  auto add = tcOfficeAdd(dir, "Bob", "in", "2026-01-16T08:00", "", "Dee");
  ASSERT_FALSE(add);
  EXPECT_NE(add.error().message().find("can't be read"), std::string::npos);
  EXPECT_FALSE(tcOfficeRemove(dir, "Bob", "p1", "Dee"));
  // Neither the add nor the removal may have touched the broken text.
  EXPECT_EQ(readFile(cardPath), "{\"name\":\"Bob\",\"punches\":[");

  auto set = vacSet(dir, "v1", "approved", "", "Dee", "");
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().message().find("can't be read"), std::string::npos);
  EXPECT_EQ(readFile(vacationFile(dir)), "[not json");
}

TEST_F(Staff, OverviewListsEmployeesAndCardsOncePerPerson) {
  fs::create_directories(dir + "/zuriredu");
  // Two rows name the same person in different spellings, and Cy will have a card but no row. The
  // overview must merge the first two and still list Cy, which makes three people.
  std::ofstream(employeesFile(dir))
      << R"({"employees":[{"name":"bob","rate":100},{"name":" BOB ","rate":2000},)"
         R"({"name":"Ann","vacDays":5}]})";
  ASSERT_TRUE(tcOfficeAdd(dir, "Bob", "in", "2026-01-16T08:00", "", "Dee"));
  ASSERT_TRUE(tcOfficeAdd(dir, "Cy", "in", "2026-01-16T09:00", "", "Dee"));
  const std::string before = staffRevAll(dir);
  const json::Value o = json::parse(staffOverview(dir)).value();
  const json::Value& people = o["people"];
  ASSERT_EQ(people.size(), 3u) << staffOverview(dir);
  // The key is the name as the later row has it, spaces included, while the card is found by slug.
  EXPECT_EQ(people[" BOB "]["state"].str(), "in");  // the later row's name
  EXPECT_EQ(people["Ann"]["state"].str(), "off");
  EXPECT_EQ(people["Ann"]["vacation"]["left"].numberText(), "5");
  EXPECT_EQ(people["Cy"]["period"]["gross"].numberText(), "0");  // a card without an employee row
  // The overview carries the same revision staffRevAll gives, so a client can compare the two to
  // see whether its copy is out of date.
  EXPECT_EQ(o["rev"].str(), before);
  // The part before the first bar is the revision of the person's card, and "0" stands for having
  // no card.
  EXPECT_NE(staffRevFor(dir, "bob").substr(0, 2), "0|");
  EXPECT_EQ(staffRevFor(dir, "Nobody").substr(0, 2), "0|");
  ASSERT_TRUE(tcOfficeAdd(dir, "Cy", "out", "2026-01-16T10:00", "", "Dee"));
  EXPECT_NE(staffRevAll(dir), before);
}

// Several processes add punches to one card at once: the store's lock keeps every punch.
TEST_F(Staff, ConcurrentPunchesFromSeveralProcessesAreAllKept) {
  constexpr int kProcs = 4, kEach = 15;
  EXPECT_TRUE(testing::inProcesses(kProcs, [&](int i) {
    int bad = 0;
    for (int j = 0; j < kEach; ++j) {
      // Every process has its own copy of the fake clock, and steps that depend on i move the
      // copies apart; otherwise all would punch at the same frozen moment.
      clock.advance(std::chrono::microseconds(1 + i * 100 + j));
      if (!tcOfficeAdd(dir, "Bob", "in", "2026-01-16T08:00", std::to_string(i), "Dee")) ++bad;
    }
    // The count of failures lives in the child process, so the returned verdict is the only thing
    // that gets back to the test.
    return bad == 0;
  }));
  // 4 x 15 = 60. A call can report success and its punch still be overwritten by another process
  // that read the card earlier, so the number on the card is what proves the lock.
  EXPECT_EQ(tcLoad(dir, "Bob").punches.size(), static_cast<std::size_t>(kProcs * kEach));
}

// Several processes decide different requests at once: every decision is kept.
TEST_F(Staff, ConcurrentDecisionsFromSeveralProcessesAreAllKept) {
  constexpr int kProcs = 4, kReqs = 32;
  std::vector<VacReq> reqs;
  for (int i = 0; i < kReqs; ++i)
    reqs.push_back({.id = "v" + std::to_string(i),
                    .name = "Bob",
                    .from = "2026-02-02",
                    .to = "2026-02-02",
                    .days = 1,
                    .status = "pending",
                    .at = "2026-01-10T10:00:00.000Z"});
  writeRequests(dir, reqs);
  EXPECT_TRUE(testing::inProcesses(kProcs, [&](int p) {
    int bad = 0;
    // The processes take every fourth request, process 1 for instance v1, v5 and so on to v29, so
    // no two decide the same one. They still share one file, which each decision rewrites.
    for (int i = p; i < kReqs; i += kProcs)
      if (!vacSet(dir, "v" + std::to_string(i), "approved", "", "Dee", "")) ++bad;
    return bad == 0;
  }));
  int approved = 0;
  for (const auto& r : vacLoad(dir)) approved += r.status == "approved";
  EXPECT_EQ(approved, kReqs);
}

// Punches from the phone on a card: the clock at 12:00 on Friday 2026-01-16 (Chicago).
TEST_F(Staff, PhonePunchesFollowTheClockSteps) {
  auto at = [](std::string_view when) { return timefmt::formatUtcMillis(local(when)); };
  ASSERT_TRUE(tcPunchAdd(dir, "Bob", "in", at("2026-01-16T08:00"), "Bob (iPhone)", "r1"));
  ASSERT_TRUE(tcPunchAdd(dir, "Bob", "lunch", at("2026-01-16T11:00"), "Bob (iPhone)", "r2"));
  // An empty time means now, so this punch is stored at 12:00. It is allowed because the punch
  // before it is the lunch.
  ASSERT_TRUE(tcPunchAdd(dir, "Bob", "back", "", "Bob (iPhone)", "r3"));
  auto again = tcPunchAdd(dir, "Bob", "back", "", "Bob (iPhone)", "r4");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(ErrRefused));
  EXPECT_EQ(again.error().message(),
            "You're already clocked in, so \"Clock in from lunch\" can't be done right now. Ask dispatch to fix "
            "your time card if something was missed.");
  // The same rid again: done, nothing added.
  ASSERT_TRUE(tcPunchAdd(dir, "Bob", "out", "", "Bob (iPhone)", " r3 "));
  Card c = tcLoad(dir, "Bob");
  ASSERT_EQ(c.punches.size(), 3u);
  EXPECT_EQ(c.punches[2].at, at("2026-01-16T12:00"));
  EXPECT_EQ(c.punches[2].by, "Bob (iPhone)");
  EXPECT_EQ(c.punches[2].rid, "r3");
  EXPECT_FALSE(c.punches[2].sent.empty());
  EXPECT_FALSE(c.punches[2].office);

  struct Case {
    const char* name;
    std::string kind, at, want;
  };
  const Case refusals[] = {
      {"nobody", "in", "", "Sign in first."},
      {"unknown", "nap", "", "Unknown time clock button."},
  };
  for (const auto& r : refusals) {
    auto got = tcPunchAdd(dir, std::string(r.name) == std::string("nobody") ? "  " : "Bob", r.kind, r.at, "", "");
    ASSERT_FALSE(got) << r.name;
    EXPECT_EQ(got.error().message(), r.want);
  }
}

TEST_F(Staff, PhonePunchTimeIsKeptOnlyNearNow) {
  const TimePoint now = local("2026-01-16T12:00");
  struct Case {
    const char* name;
    std::string at;
    TimePoint want;
  };
  // The first two rows end at the same value by different rules: 3 minutes ahead is within the
  // margin but held back to now, while 10 minutes ahead is discarded and replaced by now. A time
  // too old or unreadable is replaced as well; only the hour back is kept as sent.
  const Case cases[] = {
      {"3 minutes ahead", timefmt::formatUtcMillis(now + 3min), now},
      {"10 minutes ahead", timefmt::formatUtcMillis(now + 10min), now},
      {"40 days back", timefmt::formatUtcMillis(now - std::chrono::days(40)), now},
      {"not a time", "yesterday", now},
      {"an hour back", timefmt::formatUtcMillis(now - 1h), now - 1h},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh person for each row, because a second "in" on the same card would be refused as
    // already clocked in.
    const std::string who = "P" + std::to_string(++n);
    ASSERT_TRUE(tcPunchAdd(dir, who, "in", c.at, "", "")) << c.name;
    EXPECT_EQ(tcLoad(dir, who).punches.at(0).at, timefmt::formatUtcMillis(c.want)) << c.name;
  }
  // A late "out" tapped at 11:00 is judged by the punches before 11:00 only.
  auto at = [](std::string_view when) { return timefmt::formatUtcMillis(local(when)); };
  // The lunch at 11:30 is already on the card when the "out" for 11:00 arrives, but only the "in"
  // at 08:00 lies before it, so the step is valid and is sorted in between. An empty rid never
  // counts as a repeat, or the second and third punch would be dropped.
  ASSERT_TRUE(tcPunchAdd(dir, "Cy", "in", at("2026-01-16T08:00"), "", ""));
  ASSERT_TRUE(tcPunchAdd(dir, "Cy", "lunch", at("2026-01-16T11:30"), "", ""));
  ASSERT_TRUE(tcPunchAdd(dir, "Cy", "out", at("2026-01-16T11:00"), "", ""));
  EXPECT_EQ(tcLoad(dir, "Cy").punches.at(1).kind, "out");
  // At 07:00 nothing has been punched yet, so the person counts as clocked out and can't come back
  // from lunch.
  auto early = tcPunchAdd(dir, "Cy", "back", at("2026-01-16T07:00"), "", "");
  ASSERT_FALSE(early);
  EXPECT_TRUE(early.error().message().starts_with("You're not clocked in, so \"Clock in from lunch\""));
}

TEST_F(Staff, PhoneTimeOffRequests) {
  // Friday 2026-01-16 is today.
  struct Case {
    const char* name;
    std::string from, to;
    double days;
    std::string want;  // "" accepted
    double stored = 0;
  };
  // Days 0 asks for every weekday in the range, and other values are rounded to half days: 1.3 to
  // 1.5, 1.2 to 1, and 0.2 to nothing, which is refused. June 1 to August 30 is 13 full weeks,
  // hence 65. Accepted rows stay in the file, so their dates must not overlap, or a later row
  // would be refused for the wrong reason.
  const Case cases[] = {
      {"Friday to Monday", "2026-01-23", "2026-01-26", 0, "", 2},
      {"more days than weekdays", "2026-01-30", "2026-02-02", 3,
       "Those dates have 2 work day(s) - the days off can't be more than that."},
      {"weekend", "2026-01-31", "2026-02-01", 0, "Those dates are a weekend - no vacation days needed."},
      {"1.3 rounds up", "2026-02-09", "2026-02-10", 1.3, "", 1.5},
      {"1.2 rounds down", "2026-02-16", "2026-02-17", 1.2, "", 1},
      {"0.2 rounds to none", "2026-02-23", "2026-02-24", 0.2,
       "Those dates have 2 work day(s) - the days off can't be more than that."},
      {"not a day", "2026-2-3", "2026-02-03", 0, "Pick the first and last day off."},
      {"backwards", "2026-03-03", "2026-03-02", 0, "The last day off is before the first day."},
      {"31 days ago", "2025-12-16", "2025-12-16", 0, "That date has passed - ask dispatch."},
      {"30 days ago", "2025-12-17", "2025-12-17", 0, "", 1},
      {"91 days", "2026-06-01", "2026-08-31", 0, "That's more than 90 days - ask dispatch."},
      {"90 days", "2026-06-01", "2026-08-30", 0, "", 65},
      // The clocks go back on 2026-11-01: 90 calendar days span 2,161 hours.
      {"90 days over the clock change", "2026-09-15", "2026-12-14", 0, "That's more than 90 days - ask dispatch."},
  };
  for (const auto& c : cases) {
    // Gives each request a later moment than the one before, as the list is ordered by time with
    // the newest first.
    clock.advance(1ms);
    Status got = vacAdd(dir, "Bob", c.from, c.to, c.days, " see you ", "Bob (iPhone)", "");
    if (c.want.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      const VacReq& r = vacLoad(dir).front();  // the newest first
      EXPECT_EQ(r.from, c.from) << c.name;
      EXPECT_EQ(r.days, c.stored) << c.name;
      EXPECT_EQ(r.status, "pending");
      EXPECT_EQ(r.note, "see you");
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_TRUE(got.error().is(ErrRefused)) << c.name;
      EXPECT_EQ(got.error().message(), c.want) << c.name;
    }
  }
}

// The phone's punches (this program) and the office's (other processes) on one card at once.
TEST_F(Staff, PhoneAndOfficePunchingOneCardLoseNothing) {
  constexpr int kOffice = 3, kEach = 12;
  // The second function runs in this process, unlike the office's, so it can count its failures in
  // a plain variable.
  int phoneBad = 0;
  EXPECT_TRUE(testing::inProcesses(
      kOffice,
      [&](int i) {
        int bad = 0;
        for (int j = 0; j < kEach; ++j) {
          clock.advance(std::chrono::microseconds(1 + i * 100 + j));
          // The office's punches are all an "out" six days before the phone's. However the writes
          // mix, the phone's first "in" finds the person clocked out and its steps keep
          // alternating; an "in" from the office could make that first step invalid.
          if (!tcOfficeAdd(dir, "Bob", "out", "2026-01-10T08:00", std::to_string(i), "Dee")) ++bad;
        }
        return bad == 0;
      },
      [&] {
        for (int j = 0; j < kEach; ++j) {
          clock.advance(1us);
          const std::string at = timefmt::formatUtcMillis(local("2026-01-16T08:00") + std::chrono::minutes(j));
          if (!tcPunchAdd(dir, "Bob", j % 2 == 0 ? "in" : "out", at, "Bob (iPhone)", "r" + std::to_string(j)))
            ++phoneBad;
        }
      }));
  EXPECT_EQ(phoneBad, 0);
  // Three office processes and the phone with 12 punches each make 48.
  EXPECT_EQ(tcLoad(dir, "Bob").punches.size(), static_cast<std::size_t>((kOffice + 1) * kEach));
}

TEST_F(Staff, PhoneTimeOffOverlapsAndRepeats) {
  writeRequests(dir, {{.id = "v1", .name = "bob ", .from = "2026-02-02", .to = "2026-02-04", .days = 3,
                       .status = "approved", .at = "2026-01-10T10:00:00.000Z"},
                      {.id = "v2", .name = "Bob", .from = "2026-03-02", .to = "2026-03-03", .days = 2,
                       .status = "denied", .at = "2026-01-11T10:00:00.000Z"},
                      {.id = "v3", .name = "Ann", .from = "2026-04-06", .to = "2026-04-06", .days = 1,
                       .status = "pending", .at = "2026-01-12T10:00:00.000Z"}});
  // One shared day is enough: February 4 ends the approved request and begins the new one. The
  // stored name "bob " still counts as Bob.
  Status over = vacAdd(dir, "Bob", "2026-02-04", "2026-02-05", 0, "", "", "");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "You already have a request for 2026-02-02 - 2026-02-04 (approved).");
  EXPECT_TRUE(vacAdd(dir, "Bob", "2026-03-02", "2026-03-02", 0, "", "", "a"));  // over a denied one
  EXPECT_TRUE(vacAdd(dir, "Bob", "2026-04-06", "2026-04-06", 0, "", "", "b"));  // Ann's days
  EXPECT_TRUE(vacAdd(dir, "Bob", "2026-05-04", "2026-05-04", 0, "", "", "b"));  // the same rid: done
  // Three from the start plus "a" and the first "b". The second "b" reported success without being
  // stored, although its dates were different.
  EXPECT_EQ(vacLoad(dir).size(), 5u);
  // Withdrawing: another person's is not found, a decided one is said.
  auto others = vacSet(dir, "v3", "cancelled", "", "Bob (iPhone)", "Bob");
  ASSERT_FALSE(others);
  EXPECT_EQ(others.error().message(), "That request wasn't found.");
  auto decided = vacSet(dir, "v1", "cancelled", "", "Bob (iPhone)", "Bob");
  ASSERT_FALSE(decided);
  EXPECT_EQ(decided.error().message(), "This request was already approved - ask dispatch to change it.");
  // An unreadable file is refused and kept.
  std::ofstream(vacationFile(dir)) << "[not json";
  Status kept = vacAdd(dir, "Bob", "2026-06-01", "2026-06-01", 0, "", "", "");
  ASSERT_FALSE(kept);
  EXPECT_EQ(readFile(vacationFile(dir)), "[not json");
}

}  // namespace
}  // namespace tessary::staff
