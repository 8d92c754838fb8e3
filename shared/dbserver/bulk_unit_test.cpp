// The names that never travel and the way a database is named in messages.
#include <gtest/gtest.h>

#include "shared/dbserver/bulk.h"
#include "shared/dbserver/folder.h"

namespace tessary::dbserver {
namespace {

// Case counts for the program's own names and for the .tmp, .lock and .upload endings, but not for
// thumbs.db and desktop.ini, so "a/b.TMP" travels and "x/THUMBS.DB" does not. The isDir flag
// counts too: "thumbs.db" is skipped as a file and kept as a folder.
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
  // The message carries the folder flag as well as the path, because some paths are listed once
  // with each flag.
  for (const Case& c : cases) EXPECT_EQ(Skip(c.path, c.isDir), c.skip) << c.path << " dir=" << c.isDir;
}

// Every setting but the password, however the password is written; a string the client library
// can't read is not shown at all (its complaint may quote the password).
TEST(Describe, DropsThePassword) {
  // Settings are shown in one fixed order, user, dbname, host, port, sslmode, and one the string
  // lacks is left out. So "host=srv password = secret user=u" gives the user before the host.
  struct Case {
    const char* dsn;
    const char* shown;
  } cases[] = {
      {"host='srv' port=5432 dbname='tessary' user='wdl_pc_1' password='s3cret' sslmode=verify-ca",
       "postgres user='wdl_pc_1' dbname='tessary' host='srv' port='5432' sslmode='verify-ca'"},
      {"host=srv password = secret user=u", "postgres user='u' host='srv'"},
      {"host=srv password='two words' user=u", "postgres user='u' host='srv'"},
      {"host=srv password=\\'quoted\\ blank user=u", "postgres user='u' host='srv'"},
      {"host='it''s' user=u", "postgres (a connection string that can't be read)"},
      {"PASSWORD=x host=a", "postgres (a connection string that can't be read)"},
      {"host=a password=two words", "postgres (a connection string that can't be read)"},
      {"postgres://u:p@w@db.lan:5432/tessary?sslmode=require",
       "postgres user='u' dbname='tessary' host='w@db.lan' port='5432' sslmode='require'"},
      {"postgresql://db.lan/tessary?password=hidden&sslmode=require",
       "postgres dbname='tessary' host='db.lan' sslmode='require'"},
      {"postgresql://u:se%20cret@[::1/x", "postgres (a connection string that can't be read)"},
      {"postgresql://db.lan/tessary", "postgres dbname='tessary' host='db.lan'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.dsn), c.shown) << c.dsn;
}

TEST(Quote, EscapesQuotesAndControls) {
  EXPECT_EQ(quote("main"), "\"main\"");
  // The hex escape stands last in the input because in C++ it would take in hex digits that
  // followed it. The newline comes out as a backslash and an n, so the message stays on one line.
  EXPECT_EQ(quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\x01\"");
}

TEST(HasData, NamesTheOffice) {
  EXPECT_EQ(errHasData("north").message(),
            "the database already has data for office \"north\" - use -replace to replace it");
  // Callers can tell this error by its kind, whatever office the text names.
  EXPECT_TRUE(errHasData("north").is(ErrHasData));
}

}  // namespace
}  // namespace tessary::dbserver
