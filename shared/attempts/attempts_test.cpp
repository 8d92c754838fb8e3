/*
 * Runs the Limiter through scripted cases on a fake clock, checks the exact waits, lets real
 * threads race for one key and fills a small table past its bound. The helper functions build the
 * rule shapes the tests share. Each begin that is let through is followed by finish, as a real
 * caller would do.
 */
#include "shared/attempts/attempts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessary::attempts {
namespace {

using namespace std::chrono_literals;
using Outcome = Limiter::Outcome;

// The rules the programs use, in their shapes.
Rule fixedLock() {  // 5 wrong: a minute's wait, then the count starts again
  return {.limit = 5, .lockFor = [](int) -> Duration { return 1min; }, .restartAfterLock = true};
}
Rule steppedLock() {  // 5th-9th: 1 min, 10th-14th: 5 min, ...
  return {.limit = 5, .lockFor = [](int n) -> Duration {
            // n from 5 to 9 gives index 0, 10 to 14 gives 1, and from 20 on the min holds it at 3,
            // an hour. begin calls this only with n at or over the limit, so the index is never
            // negative.
            static constexpr std::chrono::minutes steps[] = {1min, 5min, 15min, 60min};
            return steps[std::min((n - 5) / 5, 3)];
          }};
}
// There is no lockFor, so a full key opens again only as its failures grow older than w.
Rule window(int limit, Duration w, bool clears = true) {
  return {.limit = limit, .window = w, .successClears = clears};
}

// One step of a case: move the clock, try with the keys, say how the check went.
struct Step {
  // The clock moves once per step, before the first of its tries.
  Duration advance;
  std::vector<std::string> keys;
  // Holds for each of the step's tries, so a step can't cross from allowed to refused.
  bool allowed;
  Outcome outcome = Outcome::Wrong;
  int times = 1;
};

struct Case {
  const char* name;
  std::vector<Rule> rules;
  std::vector<Step> steps;
};

TEST(Attempts, Table) {
  // In the stepped case the fifth failure locks until 1:00. The tries at 1:00, 2:00, 3:00 and 4:00
  // are failures 6 to 9, each let in just as the last lock ends. The tenth, at 5:00, starts five
  // minutes, so 6:00 is refused and 10:00 is let in. The success at 15:00 clears the count, and
  // five new failures are needed to lock again.
  const std::vector<Case> cases = {
      {"fixed lock: the 6th waits a minute, then five more",
       {fixedLock()},
       {{0s, {"a"}, true, Outcome::Wrong, 5}, {0s, {"a"}, false}, {59s, {"a"}, false},
        {1s, {"a"}, true, Outcome::Wrong, 5}, {0s, {"a"}, false}}},
      {"a success clears only its own keys: guesses at another name keep counting",
       {fixedLock(), fixedLock()},
       {{0s, {"name:ann", "pc"}, true, Outcome::Wrong, 4}, {0s, {"name:bob", "pc"}, true, Outcome::Right},
        {0s, {"name:ann", "pc"}, true}, {0s, {"name:ann", "pc"}, false}, {0s, {"name:bob", "pc"}, true}}},
      {"stepped lock: one minute per failure from the 5th, five from the 10th",
       {steppedLock()},
       {{0s, {"c"}, true, Outcome::Wrong, 5}, {30s, {"c"}, false}, {30s, {"c"}, true},
        {1min, {"c"}, true}, {1min, {"c"}, true}, {1min, {"c"}, true}, {1min, {"c"}, true},
        {1min, {"c"}, false}, {4min, {"c"}, true}, {5min, {"c"}, true, Outcome::Right},
        {0s, {"c"}, true, Outcome::Wrong, 4}, {0s, {"c"}, true}, {0s, {"c"}, false}}},
      {"window: failures leave after it, the lock lifts as the limit-th leaves",
       {window(3, 5min)},
       {{0s, {"u"}, true}, {2min, {"u"}, true, Outcome::Wrong, 2}, {0s, {"u"}, false},
        {3min, {"u"}, false}, {1s, {"u"}, true}, {0s, {"u"}, false}}},
      {"neither takes the attempt back; a success of a non-clearing key only its own",
       {window(2, 5min), window(2, 5min, false)},
       {{0s, {"u", "ip"}, true, Outcome::Neither, 3}, {0s, {"u", "ip"}, true},
        {0s, {"v", "ip"}, true, Outcome::Right}, {0s, {"w", "ip"}, true}, {0s, {"x", "ip"}, false}}},
      {"an empty key is not counted",
       {window(1, 5min), window(1, 5min)},
       {{0s, {"u", ""}, true}, {0s, {"v", ""}, true}, {0s, {"w", "ip"}, true}, {0s, {"x", "ip"}, false}}},
      {"the lock started by an attempt taken back is lifted",
       {fixedLock()},
       {{0s, {"a"}, true, Outcome::Wrong, 4}, {0s, {"a"}, true, Outcome::Neither}, {0s, {"a"}, true},
        {0s, {"a"}, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting far from zero puts an unset TimePoint well in the past.
    FakeClock clock(TimePoint{} + 1000h);
    ScopedClock scoped(clock);
    Limiter lim(c.rules);
    int n = 0;
    for (const auto& s : c.steps) {
      clock.advance(s.advance);
      for (int i = 0; i < s.times; ++i) {
        SCOPED_TRACE("step " + std::to_string(n));
        auto a = lim.begin(s.keys);
        // ASSERT leaves the whole test, so the cases after a failing one don't run; the traces
        // name the case and the step.
        ASSERT_EQ(a.has_value(), s.allowed);
        if (a) {
          lim.finish(*a, s.outcome);
        } else {
          // In the window case, the refusal after 3 minutes falls exactly on the window's edge, so
          // this also checks the one-nanosecond minimum.
          EXPECT_GT(a.error(), Duration::zero());
        }
      }
      ++n;
    }
  }
}

TEST(Attempts, WaitIsTheLockLeft) {
  FakeClock clock(TimePoint{} + 1000h);
  ScopedClock scoped(clock);
  Limiter lim({steppedLock(), window(30, 1h)});
  for (int i = 0; i < 5; ++i) lim.finish(*lim.begin({"c", "all"}), Outcome::Wrong);
  clock.advance(20s);
  // The minute began 20 seconds ago. "all" has 5 of its 30 failures and adds no wait.
  EXPECT_EQ(lim.begin({"c", "all"}).error(), 40s);
  // Thirty failures from many clients lock everybody until the oldest is an hour old.
  for (int i = 0; i < 25; ++i) lim.finish(*lim.begin({"c" + std::to_string(i), "all"}), Outcome::Wrong);
  clock.advance(10min);
  // The refused try above wasn't counted, so "all" has 5 + 25 = 30. The oldest is 10 min 20 s old,
  // which leaves 49 min 40 s.
  EXPECT_EQ(lim.begin({"new", "all"}).error(), 1h - 10min - 20s);
}

// This runs on the real clock; the locks and the window last a minute or more, far longer than the
// 5 ms checks. If failures were counted only after the check, many more threads would get in
// during the sleep.
TEST(Attempts, ParallelGuessesNeverPassTheLimit) {
  for (const Rule& rule : {fixedLock(), steppedLock(), window(5, 15min)}) {
    Limiter lim({rule});
    std::atomic<int> checked = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 60; ++i) {
      threads.emplace_back([&] {
        if (auto a = lim.begin({"same"})) {
          checked++;
          std::this_thread::sleep_for(5ms);  // the check, while the others arrive
          lim.finish(*a, Outcome::Wrong);
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(checked.load(), 5);
  }
}

TEST(Attempts, TableIsBounded) {
  FakeClock clock(TimePoint{} + 1000h);
  ScopedClock scoped(clock);
  Limiter lim({steppedLock()}, 100);
  // This rule has no window, so its failures don't age out and only the bound can remove the key.
  for (int i = 0; i < 5; ++i) lim.finish(*lim.begin({"old"}), Outcome::Wrong);
  for (int i = 0; i < 250; ++i) {
    // Each key gets its own time, so which one is oldest is never a tie. All 250 steps take 25
    // seconds, less than the minute's lock on "old"; it can get in afterwards only because its
    // entry was dropped.
    clock.advance(100ms);
    lim.finish(*lim.begin({"flood" + std::to_string(i)}), Outcome::Wrong);
  }
  EXPECT_EQ(lim.size(), 100u);
  // The key whose latest failure was oldest went first: its lock-out with it.
  EXPECT_TRUE(lim.begin({"old"}).has_value());
  // Windowed keys that have nothing left in the window leave at the next attempt.
  Limiter win({window(5, 5min)});
  for (int i = 0; i < 50; ++i) win.finish(*win.begin({"k" + std::to_string(i)}), Outcome::Wrong);
  clock.advance(6min);
  // begin sweeps before it adds its key: the 50 old entries go, and only "one" is left.
  win.finish(*win.begin({"one"}), Outcome::Wrong);
  EXPECT_EQ(win.size(), 1u);
}

}  // namespace
}  // namespace tessary::attempts
