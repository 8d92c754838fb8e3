// The shop's pay service credentials from the shop database's info table, read on each call with
// this computer's own login, against the fake pay service over HTTPS.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shared/paylink/fakepay.h"
#include "shared/paylink/payservice.h"
#include "shared/store/pg/config.h"
#include "tests/support/db.h"
#include "tests/support/tempdir.h"

namespace tessary::paylink {
namespace {

namespace fs = std::filesystem;
using tessary::testing::query;
using tessary::testing::dsnValue;
using tessary::testing::TempDatabase;
using tessary::testing::uniqueName;

TEST(PayCredentials, ComeFromTheInfoTable) {
  tessary::testing::TempDir tmp;
  fs::create_directories(tmp.path() / "config");
  ::setenv("TESSARY_CONFIG_DIR", (tmp.path() / "config").c_str(), 1);
  ::unsetenv("TESSARY_PAY_TEST");
  testing::FakePay fake(tmp.path());
  ::setenv("TESSARY_TEST_CA", fake.caFile().c_str(), 1);

  TempDatabase tdb;
  std::string admin = tessary::testing::clusterDsn();
  std::string role = uniqueName("pay");
  query(admin, "CREATE ROLE " + role + " LOGIN PASSWORD 'pay-pw'");
  query(tdb.dsn(), "CREATE TABLE wdl_info (key text PRIMARY KEY, value text NOT NULL)");
  query(tdb.dsn(), "ALTER TABLE wdl_info OWNER TO " + role);
  fs::copy_file(dsnValue(admin, "sslrootcert"), store::pg::CertFile());
  store::pg::Config c;
  c.role = "computer";
  c.server = dsnValue(admin, "host");
  c.port = std::stoi(dsnValue(admin, "port"));
  c.database = tdb.name();
  c.user = role;
  c.password = "pay-pw";
  ASSERT_TRUE(store::pg::SaveConfig(c));

  auto call = [] {
    json::Value out;
    auto st = stCall("/v1/pay/status", json::Value(), out);
    return st ? std::string("<ok>") : st.error().message();
  };
  EXPECT_EQ(call().find("This shop's server has no Tessary Payments credentials yet"), 0u) << call();
  query(tdb.dsn(),
        "INSERT INTO wdl_info (key, value) VALUES ('pay_key', $1), ('pay_server_id', $2), ('pay_url', $3)",
        {testing::kFakeKey, testing::kFakeServerId, fake.base()});
  EXPECT_EQ(call(), "<ok>");
  ASSERT_EQ(fake.hits("/v1/pay/status").size(), 1u);
  EXPECT_EQ(fake.hits("/v1/pay/status")[0].body["key"].str(), testing::kFakeKey);

  query(tdb.dsn(), "ALTER TABLE wdl_info RENAME TO wdl_info_away");
  EXPECT_EQ(call().find("the shop's database can't be reached: "), 0u) << call();
}

}  // namespace
}  // namespace tessary::paylink
