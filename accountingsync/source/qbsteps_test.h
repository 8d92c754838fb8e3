#pragma once
// In-process check-ins for the QuickBooks Desktop step families: the real plan and session over a
// real exchange folder, answered by the fake QuickBooks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "accountingsync/source/exchangejobs_test.h"
#include "accountingsync/source/fakeqb_test.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/session.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::acctsync {

class QbSteps : public ::testing::Test, protected ExchangeJobs {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::setenv("TESSARY_CONFIG_DIR", (tmp_ / "config").c_str(), 1);
    ::setenv("TESSARY_APPDATA", (tmp_ / "appdata").c_str(), 1);
    std::filesystem::create_directories(tmp_ / "home");
    std::filesystem::create_directories(tmp_ / "data" / "zuriredu");
    ::setenv("TESSARY_EXE_PATH", (tmp_ / "home" / kName).c_str(), 1);
    resetHomeForTest();
    resetFolderStateForTest();
    x_.dir = exchange::folderOf((tmp_ / "data").string());
    fresh();
  }
  static json::Value J(std::string_view s) { return json::parse(s).value(); }
  // Lists and checks just done: a check-in holds only the queued jobs' steps.
  void fresh(bool withItems = true) {
    std::string now = exchange::nowISO();
    ASSERT_TRUE(x_.status([&](json::Value& s) {
      for (const char* k : {"lastListRefresh", "lastBillCheck", "lastPaymentCheck"}) s.set(k, now);
    }));
    if (withItems) {
      ASSERT_TRUE(x_.write("items.json", J(R"({"undepositedFunds":{"listID":"A3","fullName":"Undeposited Funds"}})")));
    }
    ASSERT_TRUE(x_.write("customers.json", J("{}")));
  }
  // Queued as the office queues them, about 100 hours ago and each a second after the one before.
  void queue(std::string_view kind, std::string_view id, std::string_view job) {
    ASSERT_TRUE(exchange::queueJob(x_, kind, id, J(job)));
    static int age = 0;
    std::filesystem::last_write_time(x_.path("outbox/" + std::string(kind) + "-" + std::string(id) + ".json"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(100) +
                                         std::chrono::seconds(++age));
  }
  // One check-in: every step of the plan asked and answered, or only the first stopAfter.
  std::map<std::string, int> checkIn(fakeqb::FakeQB& qb, int stopAfter = -1) {
    session s;
    s.st = x_;
    s.started = tessary::now();
    s.steps = plan(x_, false);
    curSession() = &s;
    for (int n = 0; stopAfter < 0 || n < stopAfter; ++n) {
      std::string req = s.next();
      if (req.empty()) break;
      EXPECT_TRUE(s.receive(qb.answer(req).first));
    }
    s.finish("", "");
    curSession() = nullptr;
    return s.stats;
  }
  std::string log() const { return tessary::testing::readFile(tmp_ / "home" / (std::string(kName) + ".log")); }
  tessary::testing::TempDir tmp_;
};

}  // namespace tessary::acctsync
