// Trips on a work order: the start point, opening and restarting, the drive time on arrival, and
// several technicians on one order.

#include "field/source/trips.h"

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

json::Value parsed(std::string_view text) { return json::parse(text).value(); }
// The expected texts list members alphabetically, whatever order they were set in. A value that
// can't be encoded becomes "?", which matches none of them.
std::string encoded(const json::Value& v) { return store::EncodeJSON(v).value_or("?"); }

// Runs the limits from both sides: accuracy 1500 still passes and 2000 falls back to the typed
// address, while latitude 90.5 and longitude -180.1 with no address give no start point at all.
// The second row has no accuracy and is still taken.
TEST(Trips, StartPointIsABelievablePositionElseTheTypedPlace) {
  struct Case {
    const char* pos;
    const char* fromAddr;
    const char* want;  // "" for none
  } const cases[] = {
      {R"({"lat":29.4241234,"lng":-98.4936789,"acc":20})", "", R"({"lat":29.42412,"lng":-98.49368})"},
      {R"({"lat":-29.424125,"lng":98.493675})", "1 Main St", R"({"lat":-29.42413,"lng":98.49368})"},
      {R"({"lat":29.4,"lng":-98.5,"acc":1500})", "", R"({"lat":29.4,"lng":-98.5})"},
      {R"({"lat":29.4,"lng":-98.5,"acc":2000})", "1 Main St", R"({"addr":"1 Main St"})"},
      {R"({"lat":0,"lng":0})", "", ""},
      {R"({"lat":0,"lng":0})", "1 Main St", R"({"addr":"1 Main St"})"},
      {R"({"lat":90.5,"lng":10})", "", ""},
      {R"({"lat":10,"lng":-180.1})", "", ""},
      {"null", "", ""},
  };
  for (const auto& c : cases) {
    json::Value pos = parsed(c.pos);
    auto got = tripStart(&pos, c.fromAddr);
    EXPECT_EQ(got ? encoded(*got) : "", c.want) << c.pos << " " << c.fromAddr;
  }
}

// Each case opens a trip at 10:00, moves the clock and closes it. The trip is opened as "Ann" and
// closed as "ann ", so the match has to ignore case and outer spaces.
TEST(Trips, DriveTimeIsRoundedToTheNearestMinute) {
  const TimePoint left = timefmt::parseRfc3339("2026-03-02T10:00:00Z").value();
  struct Case {
    std::chrono::seconds after;
    const char* text;
    int64_t minutes;
  } const cases[] = {
      {24min + 31s, "25 min", 25},
      {24min + 29s, "24 min", 24},
      {-5min, "0 min", 0},
      {60min, "1 hr", 60},
      {75min, "1 hr 15 min", 75},
      {59min, "59 min", 59},
  };
  for (const auto& c : cases) {
    // Declared before the ScopedClock that uses it, so it is destroyed after it.
    FakeClock clock(left);
    ScopedClock fixed(clock);
    json::Value order = parsed(R"({"id":"o26-1"})");
    recordTrip(order, "Ann", "enroute", parsed(R"({"addr":"Shop"})"), {});
    clock.set(left + c.after);
    EXPECT_EQ(recordTrip(order, "ann ", "onsite", std::nullopt, {}), c.text);
    const json::Value& trip = order["trips"].at(0);
    EXPECT_EQ(trip["minutes"].asInt().value(), c.minutes);
    EXPECT_EQ(trip.find("from"), nullptr);
    EXPECT_EQ(trip["arrived"].str(), timefmt::formatUtcMillis(left + c.after));
    EXPECT_EQ(trip.find("miles"), nullptr);
  }
}

TEST(Trips, EachTechnicianOpensAndClosesTheirOwn) {
  FakeClock clock(timefmt::parseRfc3339("2026-03-02T10:00:00Z").value());
  ScopedClock fixed(clock);
  // Ann's finished drive from the day before stays at index 0; the new ones land at 1 for Ann and
  // 2 for Bob.
  json::Value order = parsed(R"({"trips":[{"tech":"Ann","left":"2026-03-01T09:00:00.000Z","arrived":"2026-03-01T09:30:00.000Z","minutes":30}]})");
  recordTrip(order, "Ann", "enroute", parsed(R"({"lat":1,"lng":2})"), {});
  recordTrip(order, "Bob", "enroute", std::nullopt, {});
  clock.advance(5min);
  // On the way again restarts Ann's trip: a new leaving time, the old start point gone.
  recordTrip(order, "ANN", "enroute", std::nullopt, {});
  // One old trip and two new ones: the restart reused Ann's open entry and added none.
  ASSERT_EQ(order["trips"].size(), 3u);
  EXPECT_EQ(encoded(order["trips"].at(1)), R"({"left":"2026-03-02T10:05:00.000Z","tech":"Ann"})");
  clock.advance(12min);
  // Counted from the restart at 10:05 to 10:17, so 12 minutes and not 17.
  EXPECT_EQ(recordTrip(order, "Ann", "onsite", std::nullopt, {9.9, "road", true}), "12 min, 9.9 mi");
  EXPECT_EQ(encoded(order["trips"].at(1)),
            R"({"arrived":"2026-03-02T10:17:00.000Z","left":"2026-03-02T10:05:00.000Z","miles":9.9,"milesHow":"road","minutes":12,"tech":"Ann"})");
  // Bob's trip is still open; Ann has none left to close.
  EXPECT_EQ(encoded(order["trips"].at(2)), R"({"left":"2026-03-02T10:00:00.000Z","tech":"Bob"})");
  EXPECT_EQ(recordTrip(order, "Ann", "onsite", std::nullopt, {}), "");
  // Bob left at 10:00, so his drive is 17 minutes. The text shows 12.4 miles as 12, while 9.9
  // above kept its tenth.
  EXPECT_EQ(recordTrip(order, "Bob", "onsite", std::nullopt, {12.4, "gps", true}), "17 min, 12 mi");
  EXPECT_EQ(order["trips"].size(), 3u);
}

// Miles are passed as found, yet neither they nor an arrival may be written: the leaving time is
// read before the first change to the trip, so the order must encode the same before and after.
TEST(Trips, ALeavingTimeThatIsNoTimeLeavesTheTripOpen) {
  json::Value order = parsed(R"({"trips":[{"tech":"Ann","left":"soon","from":{"addr":"Shop"}}]})");
  std::string before = encoded(order);
  EXPECT_EQ(recordTrip(order, "Ann", "onsite", std::nullopt, {3, "road", true}), "");
  EXPECT_EQ(encoded(order), before);
}

}  // namespace
}  // namespace tessary::field
