#pragma once
// The data folder of the quote, survey and document route tests: the key systems of
// custapp_fixture.h, another customer's system sysZ, the account's session, a fixed clock, and the
// files a folder holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "portal/source/custapp_fixture.h"
#include "portal/source/sites.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::portal::testing {

// One line, so that a quote is shown.
inline constexpr const char* kQuoteLines = R"("lines":[{"text":"Rekey","qty":2,"price":1250},"x"])";

class CustRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    resetExpansionsForTest();
    writeABC(dir_);
    writeSystem(dir_, "sysZ", R"(,"customer":"Zed Co")");
  }
  void TearDown() override { resetExpansionsForTest(); }
  void quote(const std::string& id, const std::string& members) {
    ASSERT_TRUE(store::Write(dir_, store::Quotes, id, R"({"id":")" + id + R"(")" + members + "}"));
  }
  // The files of a folder under the data folder ending in ext ("" for all).
  std::vector<std::filesystem::path> files(const std::string& rel, const std::string& ext = "") const {
    std::vector<std::filesystem::path> out;
    std::filesystem::path at = std::filesystem::path(dir_) / rel;
    if (std::filesystem::exists(at))
      for (const auto& e : std::filesystem::directory_iterator(at))
        if (ext.empty() || e.path().extension() == ext) out.push_back(e.path());
    return out;
  }

  tessary::testing::TempDir tmp_;
  std::string dir_;
  FakeClock clock_{timefmt::parseRfc3339("2027-03-05T12:00:00Z").value()};
  ScopedClock fixed_{clock_};
  Session session_ = sessionFor({"sysA"});
};

}  // namespace tessary::portal::testing
