// The running account's PostgreSQL password file: where it is, the entries written for a
// connection string, and what happens to the lines already there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shared/store/pg/passfile.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::store::pg {
namespace {

namespace fs = std::filesystem;
using tessary::testing::readFile;
using tessary::testing::writeFile;

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PGPASSFILE", "PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE",
                             "PGPASSWORD", "PGSERVICE"}) {
      env_.set(name, std::nullopt);
    }
    env_.set("HOME", home_.path().string());
  }
  fs::path file() const { return home_ / ".pgpass"; }
  tessary::testing::ScopedEnv env_;
  tessary::testing::TempDir home_;
};

TEST_F(PasswordFile, EntriesAreMatchedAsTheClientMatchesThem) {
  struct Case {
    const char* dsn;
    const char* entry;  // "" when nothing is written
  } cases[] = {
      {"host=db.lan port=5433 dbname=tessary user=wdl_pc_1 password=s3cret",
       "db.lan:5433:tessary:wdl_pc_1:s3cret\n"},
      // No port, no database, the built-in socket folder for a host: the client's own defaults.
      {"host=/var/run/postgresql user=u password = 'two words'", "localhost:5432:u:u:two words\n"},
      {"host=/tmp/sockets port=5433 user=u dbname=d password=p", "/tmp/sockets:5433:d:u:p\n"},
      {"hostaddr=10.0.0.5 user=u dbname=d password=p", "10.0.0.5:5432:d:u:p\n"},
      {"postgresql://u%3Ax:p%5Cw%3A1@db.lan:6000/d?sslmode=require", "db.lan:6000:d:u\\:x:p\\\\w\\:1\n"},
      {"host=a,b port=1,2 user=u dbname=d password=p", "a:1:d:u:p\nb:2:d:u:p\n"},
      {"host=db.lan user=u dbname=d", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    fs::remove(file());
    auto path = rememberPassword(c.dsn);
    ASSERT_TRUE(path) << path.error().message();
    if (*c.entry == '\0') {
      EXPECT_EQ(*path, "");
      EXPECT_FALSE(fs::exists(file()));
      continue;
    }
    EXPECT_EQ(*path, file().string());
    EXPECT_EQ(readFile(file()), c.entry);
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(PasswordFile, ReplacesTheSameEntryFirstAndKeepsTheRest) {
  writeFile(file(),
            "# the shop's logins\n"
            "*:*:*:wdl_pc_1:wildcard\n"
            "db.lan:5432:tessary:wdl_pc_1:old\n"
            "other:5432:tessary:wdl_pc_1:kept\n"
            "db.lan:5432:tessary:someone:kept too");
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(rememberPassword("host=db.lan dbname=tessary user=wdl_pc_1 password=new"));
  EXPECT_EQ(readFile(file()),
            "db.lan:5432:tessary:wdl_pc_1:new\n"
            "# the shop's logins\n"
            "*:*:*:wdl_pc_1:wildcard\n"
            "other:5432:tessary:wdl_pc_1:kept\n"
            "db.lan:5432:tessary:someone:kept too\n");
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the client ignores a file others may read

  // $PGPASSFILE names the file when set.
  tessary::testing::TempDir elsewhere;
  env_.set("PGPASSFILE", (elsewhere / "pass.conf").string());
  EXPECT_EQ(passwordFilePath(), (elsewhere / "pass.conf").string());
  ASSERT_TRUE(rememberPassword("host=db.lan dbname=tessary user=wdl_pc_1 password=new"));
  EXPECT_EQ(readFile(elsewhere / "pass.conf"), "db.lan:5432:tessary:wdl_pc_1:new\n");

  EXPECT_FALSE(rememberPassword("host=db.lan user=u password='a\nb'"));
}

}  // namespace
}  // namespace tessary::store::pg
