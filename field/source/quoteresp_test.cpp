// The quote page's client id and its bad-try window on a fake clock.

#include "field/source/quoteresp.h"

#include <gtest/gtest.h>

#include <chrono>

#include "shared/core/clock.h"
#include "shared/web/request.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

TEST(QuotePageClient, IsTheRightMostEntryTheTunnelAdded) {
  struct Case {
    std::vector<std::string> headers;
    std::string want;
  } cases[] = {
      {{}, "unknown"},
      {{"203.0.113.9"}, "203.0.113.9"},
      {{"1.1.1.1, 203.0.113.9"}, "203.0.113.9"},
      {{" 1.1.1.1 ,203.0.113.9 , "}, "203.0.113.9"},
      {{"1.1.1.1", "203.0.113.9"}, "203.0.113.9"},
      {{", ,"}, "unknown"},
      {{std::string(59, 'a')}, std::string(59, 'a')},
      {{"1.1.1.1, " + std::string(60, 'a')}, "unknown"},
  };
  for (const auto& c : cases) {
    web::Request r = web::Request::make("GET", "/q/x");
    for (const auto& h : c.headers) r.headers.add("X-Forwarded-For", h);
    EXPECT_EQ(qpIP(r), c.want) << (c.headers.empty() ? "" : c.headers.back());
  }
}

TEST(QuotePageBadTries, OneFixedWindowOverThirtyThenAFreshStart) {
  // Counts outlive a single test, so each test here that fills them resets them before and after.
  qpResetForTest();
  FakeClock clock(TimePoint(std::chrono::hours(24 * 20000)));
  ScopedClock held(clock);
  for (int i = 1; i <= 31; ++i) {
    // Passing false only asks. If asking counted too, this would already fail before try 17, with
    // 16 asks and 16 tries making 32.
    EXPECT_FALSE(qpTooMany("a", false)) << "asked before try " << i;
    qpTooMany("a", true);
    clock.advance(10s);
  }
  // Only 310 seconds have passed, so all 31 tries fall in one window, and 31 is over thirty.
  EXPECT_TRUE(qpTooMany("a", false)) << "the 32nd request";
  EXPECT_FALSE(qpTooMany("b", false)) << "counted per client";
  // The window began with the first try; exactly 15 minutes later it still holds.
  clock.set(TimePoint(std::chrono::hours(24 * 20000)) + 15min);
  EXPECT_TRUE(qpTooMany("a", false));
  clock.advance(1s);
  EXPECT_FALSE(qpTooMany("a", false)) << "the window restarted";
  qpResetForTest();
}

TEST(QuotePageBadTries, AFullTableCountsNewcomersTogether) {
  qpResetForTest();
  FakeClock clock(TimePoint(std::chrono::hours(24 * 20000)));
  ScopedClock held(clock);
  for (int i = 0; i < 50000; ++i) qpTooMany("c" + std::to_string(i), true);
  // Each newcomer tries just once, so only a shared count can reach 31.
  for (int i = 0; i < 31; ++i) qpTooMany("new" + std::to_string(i), true);
  EXPECT_TRUE(qpTooMany("another", false)) << "new clients share one count once the table is full";
  // c7 has a single try of its own, far below the limit.
  EXPECT_FALSE(qpTooMany("c7", false)) << "clients already in the table keep their own";
  qpResetForTest();
}

}  // namespace
}  // namespace tessary::field
