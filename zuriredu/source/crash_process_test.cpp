// The program killed (SIGKILL) under load, round after round, and started again.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shared/store/seams.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

std::string punch(const std::string& name, const std::string& kind, const std::string& at) {
  return R"({"name":")" + name + R"(","kind":")" + kind + R"(","at":")" + at + R"(","note":"x"})";
}

std::string routeSet(const std::string& tech, int n) {
  return R"({"tech":")" + tech + R"(","order":["w)" + std::to_string(n) + R"("],"by":"x"})";
}

// Files below dir whose names say that one of the processes wrote them as temporary files.
std::vector<std::string> tempFilesOf(const fs::path& dir, const std::set<pid_t>& pids) {
  std::vector<std::string> out;
  const std::string host = store::hostName();
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (pid_t pid : pids) {
      std::string mark = "." + std::to_string(pid) + "." + host + ".";
      if (name.find(mark) != std::string::npos) out.push_back(it->path().string());
    }
  }
  return out;
}

// After each kill: the program starts, and its first route save and first punch succeed at once
// (no lock file of the killed process in the way), and in the end no quote file is empty and no
// temporary file of a killed process is left.
TEST_F(RecordsTest, KilledUnderLoadLeavesNoDebrisBehind) {
  setenv("TZ", "America/Chicago", 1);
  tzset();
  writeFile(data() / "zuriredu/employees.json",
            R"({"employees":[{"name":"Bob","rate":2500,"pay":"hourly"},{"name":"Ann","rate":2500,"pay":"hourly"}]})");
  constexpr int kRounds = 12;
  std::set<pid_t> killed;
  int checks = 0;
  for (int round = 0; round <= kRounds; ++round) {
    Program& p = start();
    ASSERT_FALSE(HasFailure()) << "round " << round;
    Answer route = p.send("POST", "/api/route/set", routeSet("Ann", round));
    EXPECT_EQ(route.status, 200) << "round " << round << ": " << route.body;
    Answer card = p.send("POST", "/api/timecard/punch",
                         punch("Ann", checks % 2 ? "out" : "in", minutesAgo(3 * kRounds - 2 * checks)));
    ++checks;
    EXPECT_EQ(card.status, 200) << "round " << round << ": " << card.body;
    if (round == kRounds) break;

    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t) {
      load.emplace_back([&, t] {
        for (int i = 0; !stop; ++i) {
          switch ((t + i) % 4) {
            case 0: p.send("POST", "/api/quote", R"({"cust":{"name":"Load"}})"); break;
            case 1: p.send("POST", "/api/route/set", routeSet("Bob", i)); break;
            case 2: p.send("POST", "/api/timecard/punch", punch("Bob", i % 2 ? "out" : "in", minutesAgo(1))); break;
            default: {
              std::string id = "o" + std::to_string(t) + "-" + std::to_string(i % 5);
              p.send("PUT", "/api/order?id=" + id, R"({"rev":"","data":{"id":")" + id + R"("}})");
            }
          }
        }
      });
    }
    // Different moments of the load in each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * round));
    killed.insert(p.pid());
    ::kill(p.pid(), SIGKILL);
    EXPECT_GE(p.waitExit(std::chrono::seconds(10)), 0);
    stop = true;
    for (auto& th : load) th.join();
  }

  for (const auto& e : fs::directory_iterator(data() / "zuriredu/quotes"))
    EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
  // The started program sweeps in the background: waited for, not timed.
  std::vector<std::string> left = tempFilesOf(data(), killed);
  for (int i = 0; i < 500 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = tempFilesOf(data(), killed);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace tessary::zuriredu::testing
