/*
 * Tests loading, restoring, editing and caching of the operators file in a temporary data folder,
 * and the codec and helper functions in memory. The OpsStore tests prepare files on disk, call
 * opsLoad, OpsEdit or opsLoadCached, and then compare both the returned list and the bytes left
 * behind. The fixture changes settings of the whole process, namely an environment variable and
 * the retry step.
 */
#include "shared/operators/operators.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/operators/opstore.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::operators {
namespace {

namespace fs = std::filesystem;

using tessary::testing::readFile;

using tessary::testing::writeFile;

// Gives each test a folder of its own and a first-start password, so that an untouched folder can
// be loaded straight away.
class OpsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    ASSERT_FALSE(dir_.empty());
    // The load reads up to five times and waits longer after each miss: at the default step of 150
    // ms that is 150 + 300 + 450 + 600, or 1.5 seconds per missing file. Zero removes the wait but
    // keeps the five reads.
    setLoadRetryStep(std::chrono::milliseconds(0));
    ::setenv("TESSARY_ADMIN_PASSWORD", "first-start-pw", 1);
  }
  // The environment belongs to the process, so the password would otherwise reach later tests.
  void TearDown() override { ::unsetenv("TESSARY_ADMIN_PASSWORD"); }
  std::string data() const { return dir_.string(); }
  fs::path ops() const { return dir_ / "zuriredu/operators.json"; }
  fs::path copy() const { return dir_ / "zuriredu/operators-copy.json"; }

  // A file with a single operator, told apart by name only. It needs that one entry, since a
  // restore refuses a list without users.
  static std::string fileWith(std::string_view name) {
    OpFile f;
    Operator op;
    op.id = "u1";
    op.name = std::string(name);
    f.users.push_back(op);
    return encodeFile(f);
  }

  tessary::testing::TempDir tmp_;
  fs::path dir_;
};

TEST_F(OpsStore, FreshFolderGetsTheFirstStartAdmin) {
  auto f = opsLoad(data());
  ASSERT_TRUE(f) << f.error().message();
  ASSERT_EQ(f->users.size(), 1u);
  const Operator& admin = f->users[0];
  EXPECT_EQ(admin.id, "admin");
  EXPECT_EQ(admin.user, "admin");
  EXPECT_TRUE(admin.admin && admin.pwDefault);
  EXPECT_EQ(admin.by, "first start");
  EXPECT_TRUE(opCheck("first-start-pw", admin.pwSalt, admin.pwHash));
  EXPECT_EQ(readFile(ops()), readFile(copy()));
  EXPECT_FALSE(fs::exists(dir_ / "backups")) << "there was nothing to back up";
  // These twelve characters pin the layout on disk: a line break and one blank per level, not the
  // compact form used for the cache.
  EXPECT_EQ(readFile(ops()).substr(0, 12), "{\n \"users\": ");
}

TEST_F(OpsStore, FreshFolderWithoutAPasswordSettingStaysEmpty) {
  ::unsetenv("TESSARY_ADMIN_PASSWORD");
  auto f = opsLoad(data());
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message(), kNoFirstStartPassword);
  EXPECT_FALSE(fs::exists(ops()));

  // The password variable is still unset here; it would take precedence over the file. The line
  // break at the end must not become part of the password.
  writeFile(dir_ / "pw.txt", "from-a-file\n");
  ::setenv("TESSARY_ADMIN_PASSWORD_FILE", (dir_ / "pw.txt").c_str(), 1);
  EXPECT_EQ(firstStartPassword(), "from-a-file");
  ::unsetenv("TESSARY_ADMIN_PASSWORD_FILE");
}

// Each case lacks operators.json but holds an order, which marks the folder as used. The
// first-start password is set throughout, so a load that wrongly started afresh would show up as
// an operator named Admin.
TEST_F(OpsStore, UsedFolderIsRestoredNeverStartedAfresh) {
  struct Case {
    const char* name;
    const char* copy;                                          // null: no copy
    std::vector<std::pair<const char*, std::string>> backups;  // day, content
    std::string want;                                          // operator name restored, or the error
  };
  const std::string noCopy =
      "operators.json can't be found in the data folder right now, and there is no copy to put back.";
  // The copy is preferred to backups, and backups count only when the copy is missing or is not
  // valid JSON. A copy that parses but lists nobody ends the search, even with a good backup at
  // hand.
  const Case cases[] = {
      {"copy", "Carla", {{"2025-03-01", fileWith("Old")}}, "Carla"},
      {"newest backup",
       nullptr,
       {{"2025-03-01", fileWith("March 1")}, {"2025-03-04", fileWith("March 4")}},
       "March 4"},
      {"broken copy falls back", "{broken", {{"2025-03-02", fileWith("Backup")}}, "Backup"},
      {"empty copy ends it", "", {{"2025-03-02", fileWith("Backup")}}, noCopy},
      {"nothing left", nullptr, {}, noCopy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case restored, which would otherwise be loaded as an ordinary file.
    fs::remove_all(dir_);
    writeFile(dir_ / "zuriredu/orders/o1.json", "{}");
    if (c.copy != nullptr) {
      std::string text = c.copy;
      // Three kinds of copy: an empty text stands for a valid file without users, the broken text
      // is written as it is, and anything else is an operator name.
      writeFile(copy(), text.empty() ? R"({"users":[]})" : (text == "{broken" ? text : fileWith(text)));
    }
    for (const auto& [day, content] : c.backups)
      writeFile(dir_ / "backups" / day / "zuriredu-operators.json", content);
    auto f = opsLoad(data());
    if (!f) {
      EXPECT_EQ(f.error().message(), c.want);
      EXPECT_FALSE(fs::exists(ops()));
      continue;
    }
    ASSERT_EQ(f->users.size(), 1u);
    EXPECT_EQ(f->users[0].name, c.want);
    // Reads the disk again to show that the restored list was written back, not merely returned.
    auto again = decodeFile(readFile(ops()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->users[0].name, c.want);
  }
}

// A file that exists but fails to decode ends the load with an error before the copy, the backups
// or a first start are considered.
TEST_F(OpsStore, BrokenFileIsReportedAndLeftAlone) {
  writeFile(ops(), "{\"users\": [");
  auto f = opsLoad(data());
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().message().starts_with("operators.json can't be read: ")) << f.error().message();
  EXPECT_EQ(readFile(ops()), "{\"users\": [");
}

TEST_F(OpsStore, EditWritesCopyBacksUpOnceAndRefusesALostRace) {
  ASSERT_TRUE(opsLoad(data()));
  std::string original = readFile(ops());
  for (const char* name : {"First", "Second"}) {
    // The edit holds the process-wide mutex until it is destroyed at the end of each pass; a
    // second begin() while it lives would wait forever.
    auto e = OpsEdit::begin(data());
    ASSERT_TRUE(e) << e.error().message();
    e->file().users[0].name = name;
    ASSERT_TRUE(e->commit());
  }
  auto backups = store::Glob(data() + "/backups/*/zuriredu-operators.json");
  ASSERT_TRUE(backups && backups->size() == 1);
  EXPECT_EQ(readFile(backups->front()), original) << "the day's backup is the file before the first save";
  EXPECT_EQ(readFile(copy()), readFile(ops()));
  EXPECT_NE(readFile(ops()).find("\"Second\""), std::string::npos);

  // Remembers the revision found now, which commit() later hands to the store as the one it
  // expects. No opsLoad may follow in this test while the edit is alive, as it needs the same
  // mutex.
  auto e = OpsEdit::begin(data());
  ASSERT_TRUE(e);
  // Another writer that ignores the lock (an older program) changes the file meanwhile.
  ASSERT_TRUE(store::WriteAtomic(ops().string(), fileWith("Elsewhere"), "other"));
  e->file().users[0].name = "Mine";
  auto st = e->commit();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrConflict));
  // The refused commit must leave the other writer's content in place.
  EXPECT_NE(readFile(ops()).find("Elsewhere"), std::string::npos);
}

TEST_F(OpsStore, CacheAnswersWhileTheDataFolderIsAway) {
  std::string cache = (dir_ / "local/operators-cache.json").string();
  ASSERT_TRUE(opsLoadCached(data(), cache));
  // The cache contains password hashes, so only its owner may read or write it.
  EXPECT_EQ(fs::status(dir_ / "local/operators-cache.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // This path differs from the folder loaded above, so the list decoded in memory does not apply
  // and the answer has to come from the cache file.
  auto away = opsLoadCached(data() + "/missing", cache);
  ASSERT_TRUE(away) << away.error().message();
  EXPECT_EQ(away->users[0].id, "admin");
  // Without a cache file either, the error of the load itself is passed on.
  auto none = opsLoadCached(data() + "/missing", cache + ".none");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "The data folder can't be reached right now.");
}

// The cache follows every change of the file, and is not rewritten while its bytes stay the same
// (a signed-in request must not cost a file write).
TEST_F(OpsStore, CacheIsRewrittenOnlyWhenItsBytesChange) {
  fs::path cache = dir_ / "local/operators-cache.json";
  // Detects a rewrite by inode number: the cache is replaced through a new temporary file and a
  // rename, while the old file still exists, so a rewrite changes the number even if the bytes are
  // equal.
  auto ino = [&] {
    struct stat st {};
    return ::stat(cache.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  writeFile(ops(), fileWith("Ann"));
  // A cache left by an earlier run with the same content stays as it is.
  auto first = opsLoad(data());
  ASSERT_TRUE(first);
  // Uses indent 0 as the cache writer does; any other layout would differ in bytes and cause a
  // rewrite.
  writeFile(cache, encodeFile(*first, 0));
  auto before = ino();
  // The first pass compares the bytes and notes the revision; the next two stop at that revision
  // without encoding anything.
  for (int i = 0; i < 3; ++i) {
    auto f = opsLoadCached(data(), cache.string());
    ASSERT_TRUE(f) << f.error().message();
    EXPECT_EQ(f->users[0].name, "Ann");
  }
  EXPECT_EQ(ino(), before) << "unchanged bytes were written again";

  ASSERT_TRUE(store::WriteAtomic(ops().string(), fileWith("Bea"), "t"));
  auto f = opsLoadCached(data(), cache.string());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->users[0].name, "Bea") << "a changed file must be decoded again";
  EXPECT_NE(readFile(cache).find("\"Bea\""), std::string::npos);
  EXPECT_NE(ino(), before);
  before = ino();
  ASSERT_TRUE(opsLoadCached(data(), cache.string()));
  EXPECT_EQ(ino(), before);
}

// The text is laid out exactly as the encoder writes it, so a plain comparison covers order,
// indentation and omitted false flags. It also holds an unknown member, future, and a section
// without rights, orders, both of which must survive.
TEST(Operators, CodecKeepsOrderAndUnknownMembers) {
  const std::string text = R"({
 "users": [
  {
   "id": "u0123456789ab",
   "name": "Bob",
   "user": "bob",
   "admin": true,
   "perm": {
    "call": {
     "see": true,
     "edit": true
    }
   },
   "bw": {
    "on": true,
    "feat": {
     "accounting": true
    },
    "perm": {
     "orders": {}
    },
    "admin": true
   },
   "changed": "2025-03-01T14:22:33Z",
   "future": [
    1
   ]
  }
 ],
 "rvDefaults": {
  "claimWOs": true
 },
 "rvImported": "2025-01-01T00:00:00Z"
})";
  auto f = decodeFile(text);
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(encodeFile(*f), text);
  // A text where true or false belongs is rejected, not converted.
  EXPECT_FALSE(decodeFile(R"({"users":[{"id":"x","admin":"yes"}]})"));
}

TEST(Operators, SecretsAndNames) {
  std::string salt = opRandHex(16);
  // 16 random bytes give 32 hex digits.
  EXPECT_EQ(salt.size(), 32u);
  std::string hash = opHash("123456", salt);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_TRUE(opCheck("123456", salt, hash));
  EXPECT_FALSE(opCheck("1234567", salt, hash));
  EXPECT_FALSE(opCheck("", "", ""));
  EXPECT_FALSE(opCheck("x", salt, ""));

  EXPECT_TRUE(opSame(" Bob ", "bob"));
  // The first letters are the UTF-8 bytes of a capital and a small e with acute accent, so folding
  // ASCII letters alone would not pass.
  EXPECT_TRUE(opSame("\xC3\x89MILE", "\xC3\xA9mile"));
  EXPECT_FALSE(opSame("Bob", "Bobby"));
  EXPECT_TRUE(opUserOK("j.doe@shop-1"));
  // One character is below the minimum of two.
  EXPECT_FALSE(opUserOK("a"));
  EXPECT_FALSE(opUserOK("has space"));
}

}  // namespace
}  // namespace tessary::operators
