// A key-system save by the program whose data folder lives in the shop database.

#include <filesystem>

#include "tests/support/db.h"
#include "tests/support/dbpointer.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using tessary::testing::query;
using tessary::testing::TempDatabase;

// Runs create, merge and conflict in turn on one record. The folder must be pointed at the
// temporary database before start(), so the program comes up with its data there.
TEST_F(RecordsTest, KeySystemSaveInTheDatabase) {
  TempDatabase tdb;
  tessary::testing::pointFolderAt(data(), tdb.dsn());
  Program& p = start();

  Answer made = p.send(
      "PUT", "/api/system?id=pgsys1",
      R"({"rev":"","data":{"keySetup":"none","customer":"Deli","platform":"sc1","cfg":{"tmk":["A"]}}})");
  ASSERT_EQ(made.status, 200) << made.body;
  // Kept for two uses: it is current for the merge and out of date for the save after that.
  std::string rev = parsed(made.body)["rev"].str();
  Answer merged =
      p.send("PUT", "/api/system?id=pgsys1",
             R"({"rev":")" + rev + R"(","data":{"customer":" ","site":"Dock","cfg":{"tmk":["B"]}}})");
  ASSERT_EQ(merged.status, 200) << merged.body;
  auto rec = parsed(merged.body)["data"];
  // The blank customer in the save was skipped, while site was taken.
  EXPECT_EQ(rec["customer"].str(), "Deli");
  EXPECT_EQ(rec["site"].str(), "Dock");
  // "A" was dropped when the record was made, and "B" never got in because a merge doesn't take
  // cfg.
  EXPECT_EQ(rec["cfg"]["tmk"].size(), 0u);

  Answer stale = p.send("PUT", "/api/system?id=pgsys1", R"({"rev":")" + rev + R"(","data":{"site":"Old"}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(parsed(stale.body)["data"], rec);
  EXPECT_EQ(parsed(stale.body)["rev"], parsed(merged.body)["rev"]);
  // An empty rev asks for a new record, but this id exists, so it conflicts too.
  EXPECT_EQ(p.send("PUT", "/api/system?id=pgsys1",
                   R"({"rev":"","data":{"keySetup":"none","customer":"X","platform":"sc1","cfg":{}}})")
                .status,
            409);

  auto rows =
      query(tdb.dsn(), "SELECT convert_from(data, 'UTF8') FROM wdl_files WHERE office = $1 AND path = $2",
            {"main", "systems/pgsys1.json"});
  ASSERT_EQ(rows.size(), 1u);
  // The stored row equals the merged answer, so neither refused save left a trace.
  EXPECT_EQ(parsed(rows[0][0]), rec);
  EXPECT_FALSE(fs::exists(data() / "systems/pgsys1.json")) << "nothing lands on the disk";
}

}  // namespace
}  // namespace tessary::zuriredu::testing
