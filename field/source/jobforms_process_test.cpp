// The maintenance report's GSA numbers written by the office and by the phones at the same time,
// the two programs as processes on one data folder: each program's write holds the list file's
// lock, so no number written by one is lost to the other's.

#include <thread>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/store/files.h"

namespace tessary::field {
namespace {

using tessary::testing::Answer;

class JobFormsProcess : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(both_.startDispatch(root_));
  }
  testing::Office both_;
};

TEST_F(JobFormsProcess, GsaNumbersFromBothProgramsAtOnceAreAllKept) {
  save("zuriredu/orders/oGov1.json", R"({"id":"oGov1","no":"25-1000","type":"Government","tech":"Ann Lee"})");
  ASSERT_NO_FATAL_FAILURE(both_.startField(root_));
  constexpr int kRounds = 30;
  int officeBad = 0, phoneBad = 0;
  std::thread office([&] {
    for (int i = 0; i < kRounds; ++i) {
      Answer a = both_.dispatch->send("POST", "/api/gsa", R"({"name":"Office )" + std::to_string(i) + R"(","gsa":"D-1"})");
      if (a.status != 200) ++officeBad;
    }
  });
  std::thread phone([&] {
    for (int i = 0; i < kRounds; ++i) {
      // A save with a technician and a number not on file yet writes the number to the list.
      Answer a = both_.phone("/api/maint", "POST",
                             R"({"id":"oGov1","tech":"Phone )" + std::to_string(i) +
                                 R"(","gsa":"F-1","items":[{"mfr":"Sargent","kind":"door"}]})");
      if (a.status != 200) ++phoneBad;
    }
  });
  office.join();
  phone.join();
  EXPECT_EQ(officeBad + phoneBad, 0);
  auto list = json::parse(store::Read(dir() + "/zuriredu/gsa.json").value_or(""));
  ASSERT_TRUE(list && list->isObject());
  int missing = 0;
  for (int i = 0; i < kRounds; ++i)
    for (std::string key : {"office " + std::to_string(i), "phone " + std::to_string(i)})
      if (!list->find(key)) ++missing;
  EXPECT_EQ(missing, 0) << "of " << 2 * kRounds;
}

}  // namespace
}  // namespace tessary::field
