// Database settings, pointer files and the moved texts, without a server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "shared/core/timefmt.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/db.h"
#include "shared/store/pg/moved.h"
#include "shared/store/pg/pointer.h"
#include "tests/support/tempdir.h"

namespace tessary::store::pg {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and points both environment variables into it, so that
// LoadConfig and SaveConfig work on files there. The variables belong to the whole process; SetUp
// sets them anew before each test, so a test may change them.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    // With an empty path the folders below would be made relative to the working directory.
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "programdata");
    setenv("TESSARY_PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
    setenv("TESSARY_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    // Made here because writeConfig opens the file without creating its folder.
    fs::create_directories(dir_ / "config");
  }
  // The stream is a temporary, closed at the end of the statement, so the text is complete on disk
  // before LoadConfig reads it. Each call replaces the earlier text.
  void writeConfig(const std::string& text) { std::ofstream(dir_ / "config" / "database.json") << text; }
  std::string readConfig() {
    std::ifstream in(dir_ / "config" / "database.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  tessary::testing::TempDir tmp_;
  fs::path dir_;
};

// The fourth value puts a backslash right before a quote: each gets a backslash of its own, so two
// characters become four. An empty value still gets its pair of quotes.
TEST(ConnString, QuotesValuesBackslashFirst) {
  struct Case {
    std::string value, want;
  } cases[] = {
      {"plain", "password='plain'"},
      {"it's", R"(password='it\'s')"},
      {R"(a\b)", R"(password='a\\b')"},
      {R"(x\'y)", R"(password='x\\\'y')"},
      {"", "password=''"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv("password", c.value), c.want) << c.value;
}

TEST_F(Settings, FolderAndConnectionString) {
  EXPECT_EQ(ConfigDir(), (dir_ / "config").string());
  setenv("TESSARY_CONFIG_DIR", "", 1);  // empty counts as unset
  EXPECT_EQ(ConfigDir(), (dir_ / "programdata" / "Tessary").string());
  // Put back before DSN runs, because CertFile looks the folder up again at that moment.
  setenv("TESSARY_CONFIG_DIR", (dir_ / "config").c_str(), 1);

  Config c;
  c.server = "office-pc";
  // Not the default 5432, so a connection string that ignored the field would fail the comparison.
  c.port = 5433;
  c.database = "tessary";
  c.user = "pc1";
  c.password = "p'w";
  EXPECT_EQ(c.DSN(),
            "host='office-pc' port=5433 dbname='tessary' user='pc1' password='p\\'w' sslmode=verify-ca "
            "sslrootcert='" +
                (dir_ / "config" / "server.crt").string() + "' connect_timeout=10");
}

TEST_F(Settings, LoadConfigChecksAndFillsDefaults) {
  // Has to come before the first writeConfig: SetUp makes the folder but no file.
  auto missing = LoadConfig();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrNotFound));

  struct Case {
    std::string file, error;
  } bad[] = {
      {"{not json", "this computer's database settings can't be read (" +
                        (dir_ / "config" / "database.json").string() + "): "},
      {R"({"server": "s", "port": "x", "user": "u"})", "this computer's database settings can't be read ("},
      {R"({"server": "s"})", "this computer's database settings are incomplete - run Tessary Setup again"},
      {R"({"user": "u", "port": 1})",
       "this computer's database settings are incomplete - run Tessary Setup again"},
  };
  for (const auto& c : bad) {
    writeConfig(c.file);
    auto r = LoadConfig();
    ASSERT_FALSE(r) << c.file;
    // Only the start is compared, because the parser's own message follows it. The first case also
    // pins the path in the text; the last two lack the user and the server in turn.
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
  }

  // One file for several rules: "Server" matches despite its capital, "extra" is ignored, and the
  // absent port, database and office get their defaults.
  writeConfig(R"({"Server": "s", "user": "u", "password": "plain", "extra": [1]})");
  auto c = LoadConfig();
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->server, "s");
  EXPECT_EQ(c->port, 5432);
  EXPECT_EQ(c->database, "tessary");
  EXPECT_EQ(c->office, "main");
  EXPECT_EQ(c->password, "plain");  // files written earlier hold plain values
}

TEST_F(Settings, PasswordsAreStoredProtected) {
  Config c;
  c.role = "server";
  c.server = "localhost";
  c.user = "pc1";
  c.password = "secret-one";
  c.ownerPassword = "secret-two";
  c.setUp = "2025-03-05T10:00:00Z";
  ASSERT_TRUE(SaveConfig(c));
  std::string file = readConfig();
  // Both passwords begin with "secret-", so one search covers the two of them.
  EXPECT_EQ(file.find("secret-"), std::string::npos);
  // Pins the two-blank indent and the order of the first two members.
  EXPECT_NE(file.find("\n  \"role\": \"server\",\n  \"server\": \"localhost\""), std::string::npos) << file;
  EXPECT_EQ(file.find("\"shop\""), std::string::npos);  // empty optional fields are left out
  // The mask keeps the permission bits of owner, group and others; equality means 0600, with
  // nothing for group or others.
  EXPECT_EQ(fs::status(dir_ / "config" / "database.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The round trip shows that what SaveConfig protected, LoadConfig can unprotect.
  auto back = LoadConfig();
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->password, "secret-one");
  EXPECT_EQ(back->ownerPassword, "secret-two");
}

TEST(PointerFile, Reading) {
  struct Case {
    std::string file;
    std::string error;  // "" when it reads
    std::string office;
  } cases[] = {
      {R"({"database": "host=db port=5432 dbname=tessary user=pc1 sslmode=verify-ca", "office": "north"})",
       "", "north"},
      {R"({"database": "postgresql://pc1@db:5432/tessary?sslmode=verify-ca&connect_timeout=10"})", "",
       "main"},
      {R"({"database": "host=db", "office": ""})", "", "main"},
      {R"({"database": "   "})", "tessary-database.json doesn't name a database", ""},
      {R"({"database": "\u000b"})", "tessary-database.json doesn't name a database", ""},
      {R"({"database": "\f "})", "tessary-database.json doesn't name a database", ""},
      {R"({"database": "\u00a0\u2028\u3000"})", "tessary-database.json doesn't name a database", ""},
      {R"({"database": "\u0000\u001f\u0085"})", "tessary-database.json doesn't name a database", ""},
      {R"({"office": "x"})", "tessary-database.json doesn't name a database", ""},
      {"[1", "tessary-database.json can't be read: ", ""},
      {R"({"database": 5})", "tessary-database.json can't be read: ", ""},
      {R"({"database": "host=db service=other"})",
       "tessary-database.json: the connection setting \"service\"", ""},
      {R"({"database": "host=db sslkey=/tmp/k"})", "tessary-database.json: the connection setting \"sslkey\"",
       ""},
      {R"({"database": "postgresql://db/x?options=-c%20search_path%3Devil"})",
       "tessary-database.json: the connection setting \"options\"", ""},
      {R"({"database": "host='unterminated"})", "tessary-database.json: the connection string can't be read",
       ""},
  };
  for (const auto& c : cases) {
    auto p = ReadPointer(c.file);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, since the next line uses the value, which a failed read doesn't
      // have.
      ASSERT_TRUE(p) << c.file << ": " << p.error().message();
      EXPECT_EQ(p->office, c.office);
    } else {
      ASSERT_FALSE(p) << c.file;
      EXPECT_TRUE(p.error().message().starts_with(c.error)) << p.error().message();
    }
  }
  // An empty connection string never reaches the client library (its defaults name some other
  // database).
  for (const char* dsn : {"", " \v\f\t"}) {
    // No server is needed: both texts count as empty, and the exact message shows that Open itself
    // refused them.
    auto db = Open(dsn, "main");
    ASSERT_FALSE(db) << "[" << dsn << "]";
    EXPECT_EQ(db.error().message(), "no database named");
  }
  // The connection string is kept exactly as written.
  auto p = ReadPointer(R"({"database": " host=db  "})");
  ASSERT_TRUE(p);
  // Blanks count as empty only when nothing else is there; around a real setting they stay, one
  // before and two after.
  EXPECT_EQ(p->database, " host=db  ");
}

// The password stands in three places in turn: as a keyword setting, in the user part of a URL and
// in a URL's query.
TEST(PointerFile, WritingLeavesThePasswordOut) {
  for (std::string dsn : {"host=db user=pc1 password=s3cret dbname=tessary",
                          "postgresql://pc1:s3cret@db/tessary?sslmode=verify-ca",
                          "postgresql://pc1@db/tessary?password=s3cret"}) {
    auto text = encodePointer(Pointer{dsn, "north"});
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(text->find("s3cret"), std::string::npos) << *text;
    // Reading the text back shows that it's still a valid pointer without the password.
    auto back = ReadPointer(*text);
    ASSERT_TRUE(back) << *text;
    EXPECT_EQ(back->office, "north");
    // The URLs come back as quoted key='value' settings too, so the same search fits all three
    // forms.
    EXPECT_NE(back->database.find("host='db'"), std::string::npos) << back->database;
  }
}

TEST(Moved, Texts) {
  // The expected times are local, so the zone is fixed here, and tzset makes the C library take it
  // up. Chicago is six hours behind UTC in winter and five in summer: 21:04Z in March gives 3:04
  // PM, 06:07Z in December gives 12:07 AM, and 17:00Z in July gives 12:00 PM.
  setenv("TZ", "America/Chicago", 1);
  tzset();
  struct Case {
    std::string at, when;
  } cases[] = {
      {"2025-03-05T21:04:00Z", "Mar 5 3:04 PM"},
      {"2025-12-01T06:07:00Z", "Dec 1 12:07 AM"},
      {"2025-07-04T17:00:00Z", "Jul 4 12:00 PM"},
  };
  for (const auto& c : cases) {
    MovedInfo m;
    m.at = *timefmt::parseRfc3339(c.at);
    EXPECT_EQ(MovedMessage(m),
              "the shop's server moved to a new computer (" + c.when +
                  ") - nothing can be saved here any more. Open Tessary Setup on this computer "
                  "and connect it to the new server.");
  }
  Error e = ReadOnlyError("why");
  // The kind is checked apart from the text, so callers can test for ErrReadOnly whatever the
  // reason says.
  EXPECT_TRUE(e.is(ErrReadOnly));
  EXPECT_EQ(e.message(), "Tessary is read-only: why");
}

}  // namespace
}  // namespace tessary::store::pg
