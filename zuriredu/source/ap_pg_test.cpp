// Bills in the shop database: two programs listing at once make a weekly series' missing bills
// once, and a payment and a memo saved at once from the two both stay.

#include <filesystem>
#include <thread>

#include "shared/ap/bill.h"
#include "tests/support/db.h"
#include "tests/support/dbpointer.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using tessary::testing::query;
using tessary::testing::TempDatabase;

// Runs the signed-in program with its data folder pointed at a temporary database, so what would
// be bill files are rows of wdl_files.
class ApInDatabase : public SignedInTest {
 protected:
  void SetUp() override {
    // RecordsTest's SetUp is called directly, because the folder must point at the database before
    // start() brings the program up.
    RecordsTest::SetUp();
    tessary::testing::pointFolderAt(data(), tdb_.dsn());
    start();
    // A fatal assertion inside a called helper ends that helper alone; this stops the set-up as
    // well.
    ASSERT_FALSE(HasFailure());
  }
  TempDatabase tdb_;
};

TEST_F(ApInDatabase, TwoProgramsListingAndChangingAtOnce) {
  auto second = startSecond();
  ASSERT_TRUE(second);
  // The program's own idea of today, so the dates worked out below agree with it.
  const std::string today = parsed(program_->send("GET", "/api/ap").body).memberText("asOf");
  auto day = ap::apDay(today);
  ASSERT_TRUE(day);
  auto saved = post("/api/ap/bill", R"({"vendor":"City Power","date":")" + ap::apDayText(*day - std::chrono::days(70)) +
                                        R"(","amount":5000,"repeat":"weekly"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string first = parsed(saved.body)["bill"].memberText("id");
  Answer x, y;
  std::thread a([&] { x = program_->send("GET", "/api/ap"); });
  std::thread b([&] { y = second->send("GET", "/api/ap"); });
  a.join();
  b.join();
  EXPECT_EQ(x.status, 200);
  EXPECT_EQ(y.status, 200);
  // The later bills' ids begin with the first one's, so the prefix counts the whole series.
  auto rows = query(tdb_.dsn(), "SELECT count(*) FROM wdl_files WHERE office = $1 AND starts_with(path, $2) AND right(path, 5) = $3",
                    {"main", "zuriredu/ap/" + first, ".json"});
  ASSERT_EQ(rows.size(), 1u);
  // From 70 days back to today a weekly bill falls due 70 / 7 = 10 more times, which with the
  // first makes 11.
  EXPECT_EQ(rows[0][0], "11");
  EXPECT_FALSE(fs::exists(data() / "zuriredu/ap")) << "nothing lands on the disk";

  for (int round = 0; round < 6; ++round) {
    Answer paid, memo;
    std::thread p([&] { paid = post("/api/ap/pay", R"({"id":")" + first + R"(","date":")" + today + R"(","method":"cash"})"); });
    std::thread m([&] {
      // The memo save sends the bill without its payment, so writing back a copy read before the
      // payment landed would lose it.
      memo = second->send("POST", "/api/ap/bill", R"({"id":")" + first + R"(","vendor":"City Power","date":")" +
                                                     ap::apDayText(*day - std::chrono::days(70)) + R"(","amount":5000,"repeat":"weekly","memo":"m)" +
                                                     std::to_string(round) + "\"}");
    });
    p.join();
    m.join();
    EXPECT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(memo.status, 200) << memo.body;
    auto list = parsed(program_->send("GET", "/api/ap").body)["bills"].array();
    for (const auto& r : list) {
      if (r.memberText("id") != first) continue;
      EXPECT_EQ(r.memberText("memo"), "m" + std::to_string(round));
      EXPECT_EQ(r["paid"].memberText("method"), "cash");
    }
    // Takes the payment off so that the next round can pay the same bill again.
    post("/api/ap/unpay", R"({"id":")" + first + R"("})");
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
