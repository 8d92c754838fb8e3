// The names that never travel and the way a database is named in messages.
#include <gtest/gtest.h>

#include "shared/dbserver/bulk.h"
#include "shared/dbserver/folder.h"

namespace tessary::dbserver {
namespace {

TEST(Skip, NamesThatNeverTravel) {
  struct Case {
    const char* path;
    bool isDir;
    bool skip;
  } cases[] = {
      {"tessary-database.json", false, true},
      {"zuriredu/tessary-database.json", false, true},
      {"tessary-moved.json", true, true},
      {"Tessary-Database.json", false, false},  // only as spelled
      {"a/b.tmp", false, true},
      {"a/b.lock", false, true},
      {"a/b.upload", false, true},
      {"a/b.TMP", false, false},
      {"a/b.tmp", true, false},  // folders keep such names
      {"thumbs.db", false, true},
      {"x/THUMBS.DB", false, true},
      {"Desktop.INI", false, true},
      {".DS_Store", false, true},
      {"thumbs.db", true, false},
      {"orders/o1.json", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Skip(c.path, c.isDir), c.skip) << c.path << " dir=" << c.isDir;
}

TEST(Describe, DropsThePassword) {
  struct Case {
    const char* dsn;
    const char* shown;
  } cases[] = {
      {"host='srv' port=5432 dbname='tessary' user='wdl_pc_1' password='s3cret' sslmode=verify-ca",
       "postgres host='srv' port=5432 dbname='tessary' user='wdl_pc_1' sslmode=verify-ca"},
      {"PASSWORD=x host=a", "postgres host=a"},
      {"postgres://u:p@w@db.lan:5432/tessary?sslmode=require",
       "postgres db.lan:5432/tessary?sslmode=require"},
      {"postgresql://db.lan/tessary?password=hidden&sslmode=require",
       "postgres db.lan/tessary?sslmode=require"},
      {"postgresql://db.lan/tessary?sslmode=require&Password=hidden",
       "postgres db.lan/tessary?sslmode=require"},
      {"postgresql://db.lan/tessary", "postgres db.lan/tessary"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.dsn), c.shown) << c.dsn;
}

TEST(Quote, EscapesQuotesAndControls) {
  EXPECT_EQ(quote("main"), "\"main\"");
  EXPECT_EQ(quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\x01\"");
}

TEST(HasData, NamesTheOffice) {
  EXPECT_EQ(errHasData("north").message(),
            "the database already has data for office \"north\" - use -replace to replace it");
  EXPECT_TRUE(errHasData("north").is(ErrHasData));
}

}  // namespace
}  // namespace tessary::dbserver
