// Reading a vendor's invoice by the program whose data folder lives in the shop database: the
// scan is kept there (nothing on the disk), shown back whole, and an upload over the cap is not.

#include <filesystem>

#include "shared/ap/ocr.h"
#include "shared/ap/scan.h"
#include "shared/ap/testinvoices.h"
#include "tests/support/db.h"
#include "tests/support/dbpointer.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using tessary::testing::query;
using tessary::testing::TempDatabase;

TEST_F(RecordsTest, InvoiceScansInTheDatabase) {
  TempDatabase tdb;
  tessary::testing::pointFolderAt(data(), tdb.dsn());
  Program& p = start();
  auto upload = [&](const std::string& body) {
    return p.call(p.withSession({.method = "POST", .target = "/api/ap/scan",
                                 .headers = {{"X-WDL", "1"}, {"Content-Type", "application/pdf"}}, .body = body}));
  };

  const std::string pdf = ap::testing::invoicePdf(1);
  Answer a = upload(pdf);
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value v = parsed(a.body);
  EXPECT_EQ(v["fields"]["amount"].numberText(), "10825");
  const std::string token = v["scan"].str();
  ASSERT_TRUE(ap::apScanTokOK(token)) << token;
  EXPECT_EQ(p.get("/api/ap/scanfile?t=" + token).body, pdf);
  auto rows = query(tdb.dsn(), "SELECT length(data) FROM wdl_files WHERE office = $1 AND path = $2",
                    {"main", "zuriredu/ap/files/_scan/" + token});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], std::to_string(pdf.size()));
  EXPECT_FALSE(fs::exists(data() / "zuriredu/ap/files/_scan" / token)) << "nothing lands on the disk";

  Answer big = upload("%PDF-1.4\n" + std::string(ap::kScanMax - 8, ' '));
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(parsed(big.body)["error"].str(), "That file is too big (25 MB at most).");
  auto count = query(tdb.dsn(), "SELECT count(*) FROM wdl_files WHERE office = $1 AND starts_with(path, $2)",
                     {"main", "zuriredu/ap/files/_scan/"});
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0][0], "1");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
