// Saves written ahead of their lock: the revision test at the save, the staged file lent to the
// record's lock, a lock taken over meanwhile, the replaced version freed after the caller's locks,
// and a staged saver killed after its save.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "shared/store/coll.h"
#include "shared/store/disk.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/seams.h"
#include "shared/store/storetest.h"
#include "tests/support/forked.h"

namespace tessary::store::testing {
namespace {

namespace fs = std::filesystem;

// A save written ahead: the revision test and the lock still decide at the save; whatever the
// outcome, only the record is left in its folder.
TEST_F(FileOps, StagedSaveChecksAtTheSaveAndLeavesNothingBehind) {
  const std::string other = dir_ + "/other";
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  ASSERT_TRUE(Write(other, Orders, "o1", R"({"v":0})"));
  const std::string rev = RevOf(dir_, Orders, "o1");
  struct Case {
    const char* name;
    std::string savedIn;  // the data folder at the save (the staging is in dir_)
    bool staleRev;
    bool save;  // false: the staged content is dropped unsaved
    const ErrorKind* fails;
  } cases[] = {
      {"saved", dir_, false, true, nullptr},
      {"stale revision", dir_, true, true, &ErrConflict},
      {"dropped", dir_, false, false, nullptr},
      {"data folder changed meanwhile", other, false, true, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    ASSERT_TRUE(Write(other, Orders, "o1", R"({"v":0})"));
    const std::string before = RevOf(c.savedIn, Orders, "o1");
    {
      Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
      if (c.save) {
        auto r = PutStaged(c.savedIn, Orders, "o1", staged, c.staleRev ? rev : before);
        if (c.fails == nullptr) {
          ASSERT_TRUE(r) << c.name << ": " << r.error().message();
          EXPECT_EQ(*r, RevOf(c.savedIn, Orders, "o1")) << c.name;
        } else {
          EXPECT_TRUE(!r && r.error().is(*c.fails)) << c.name;
        }
      }
    }
    bool written = c.save && c.fails == nullptr;
    EXPECT_EQ(*Get(c.savedIn, Orders, "o1"), written ? R"({"v":1})" : R"({"v":0})") << c.name;
    for (const auto& folder : {dir_, other})
      EXPECT_EQ(names(FolderOf(folder, Orders)), std::vector<std::string>{"o1.json"}) << c.name;
  }
}

// A save written ahead lends its file to the record's lock: the lock file is the staged file (no
// new file), marked as its maker's, and the save renames it over the record (which keeps no mark);
// unsaved, letting go removes it. Where links fail, the lock is the usual empty file. Either way
// only the record stays.
TEST_F(FileOps, StagedSaveLendsItsFileToTheLock) {
  const std::string rec = recPath(dir_, Orders, "o1");
  struct Case {
    const char* name;
    int linkError;  // link(2) fails with this
    bool staleRev;
  } cases[] = {
      {"linked", 0, false},
      {"linked, stale revision", 0, true},
      {"no hard links", EPERM, false},
      {"not supported", ENOTSUP, false},
      {"another device", EXDEV, false},
      {"too many links", EMLINK, false},
  };
  struct LinksAgain {
    ~LinksAgain() { setLinkErrorForTest(0); }
  } linksAgain;
  for (const auto& c : cases) {
    ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    const std::string rev = RevOf(dir_, Orders, "o1");
    const bool linked = c.linkError == 0, saved = !c.staleRev;
    setLinkErrorForTest(c.linkError);
    {
      Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
      auto held = Lock(dir_, Orders, "o1");
      ASSERT_TRUE(held) << c.name << ": " << held.error().message();
      struct stat lock {};
      ASSERT_EQ(::stat((rec + ".lock").c_str(), &lock), 0) << c.name;
      // Unlinked, it is a lock file of its own with its maker's mark.
      EXPECT_EQ(lock.st_size, linked ? 7 : static_cast<off_t>(ownerMark().size())) << c.name;
      if (linked) {
        char mark[128];
        ssize_t n = ::getxattr((rec + ".lock").c_str(), "user.tessary.owner", mark, sizeof mark);
        EXPECT_EQ(std::string(mark, n > 0 ? n : 0), ownerMark()) << c.name;
      }
      auto put = PutStaged(dir_, Orders, "o1", staged, c.staleRev ? "1-7" : rev);
      ASSERT_EQ(put.has_value(), saved) << c.name;
      if (saved) {
        EXPECT_EQ(*put, RevOf(dir_, Orders, "o1")) << c.name;
        struct stat record {};
        ASSERT_EQ(::stat(rec.c_str(), &record), 0);
        EXPECT_EQ(record.st_ino == lock.st_ino, linked) << c.name;
      }
      (*held)();
    }
    setLinkErrorForTest(0);
    EXPECT_EQ(names(FolderOf(dir_, Orders)), std::vector<std::string>{"o1.json"}) << c.name;
    EXPECT_EQ(*Get(dir_, Orders, "o1"), saved ? R"({"v":1})" : R"({"v":0})") << c.name;
    struct stat record {};
    ASSERT_EQ(::stat(rec.c_str(), &record), 0);
    EXPECT_EQ(record.st_nlink, 1u) << c.name;
    EXPECT_LT(::getxattr(rec.c_str(), "user.tessary.owner", nullptr, 0), 0) << c.name;
  }
}

// Where the kernel won't name a file by its descriptor, the way through /proc does: the save's
// file is still the lock file, then the record, and nothing else stays.
TEST_F(FileOps, StagedSaveNamesItsFileThroughProcWhereItMust) {
  const std::string rec = recPath(dir_, Orders, "o1");
  struct ByDescriptorAgain {
    ~ByDescriptorAgain() { setNamedThroughProcForTest(false); }
  } again;
  setNamedThroughProcForTest(true);
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  for (int round = 1; round <= 3; ++round) {
    Staged staged = Stage(dir_, Orders, "o1", R"({"v":)" + std::to_string(round) + "}");
    auto held = Lock(dir_, Orders, "o1");
    ASSERT_TRUE(held) << held.error().message();
    struct stat lock {}, record {};
    ASSERT_EQ(::stat((rec + ".lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_size, 7);  // the staged file itself, not an empty lock file
    ASSERT_TRUE(PutStaged(dir_, Orders, "o1", staged, RevOf(dir_, Orders, "o1")));
    ASSERT_EQ(::stat(rec.c_str(), &record), 0);
    EXPECT_EQ(record.st_ino, lock.st_ino);
    (*held)();
  }
  EXPECT_EQ(names(FolderOf(dir_, Orders)), std::vector<std::string>{"o1.json"});
  EXPECT_EQ(*Get(dir_, Orders, "o1"), R"({"v":3})");
}

// A save whose lock file was taken over as stale meanwhile (held far too long) saves nothing:
// the lock's name is the taker's file now, never to be renamed over the record by this save.
TEST_F(FileOps, StagedSaveWhoseLockWasTakenOverSavesNothing) {
  const std::string rec = recPath(dir_, Orders, "o1");
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  const std::string rev = RevOf(dir_, Orders, "o1");
  Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
  auto held = Lock(dir_, Orders, "o1");
  ASSERT_TRUE(held);
  // The taker's own staged file under the lock's name.
  ASSERT_EQ(::unlink((rec + ".lock").c_str()), 0);
  {
    std::ofstream out(rec + ".lock", std::ios::binary);
    out << R"({"v":2})";
  }
  auto put = PutStaged(dir_, Orders, "o1", staged, rev);
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().is(ErrBusy)) << put.error().message();
  (*held)();
  EXPECT_EQ(*Get(dir_, Orders, "o1"), R"({"v":0})");
  EXPECT_EQ(*Read(rec + ".lock"), R"({"v":2})") << "the taker's lock stays";
}

// A save whose caller read the record under its lock tests against that revision and moves the
// mtime past it, without looking at the record once more.
TEST_F(FileOps, StagedSaveTrustsTheRevisionReadUnderTheLock) {
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  const std::string rev = RevOf(dir_, Orders, "o1");
  const int64_t ns = std::stoll(rev.substr(0, rev.find('-')));
  // As read under the lock: a revision ten seconds on (so the new mtime must pass it), or the
  // file's own with a test against another one.
  const std::string later = std::to_string(ns + 10'000'000'000) + "-7";
  struct Case {
    const char* name;
    std::string read, ifRev;
    bool saved;
  } cases[] = {{"read revision passed", later, later, true}, {"read revision differs", rev, later, false}};
  for (const auto& c : cases) {
    auto held = Lock(dir_, Orders, "o1");
    ASSERT_TRUE(held) << c.name;
    Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
    staged.ReadUnderLock(c.read);
    auto put = PutStaged(dir_, Orders, "o1", staged, c.ifRev);
    (*held)();
    ASSERT_EQ(put.has_value(), c.saved) << c.name;
    if (c.saved) {
      EXPECT_GT(std::stoll(*put), ns + 10'000'000'000) << c.name << ": the mtime passed the read one";
    }
  }
}

// A record's state told by its revision: a revision saved, read or listed here is known readable
// without a read, also when the saver had checked the bytes itself; any change behind the
// program's back, a broken one of the same size included, is read and judged afresh.
TEST_F(FileOps, RecordStateIsReadAgainOnceItsRevisionMoves) {
  const std::string rec = recPath(dir_, Orders, "o1");
  struct Case {
    const char* name;
    std::optional<std::string> behind;  // written over the record by another program; none: removed
    bool listed;                        // a listing saw the change first
    Found::State state;
  } cases[] = {
      {"broken, same size", R"({"v":1,)", false, Found::Unreadable},
      {"broken, same size, listed", R"({"v":1,)", true, Found::Unreadable},
      {"broken, shorter", R"({"v")", false, Found::Unreadable},
      {"another valid one", R"({"v":22})", false, Found::Readable},
      {"another valid one, listed", R"({"v":22})", true, Found::Readable},
      {"removed", std::nullopt, false, Found::Missing},
  };
  for (bool checked : {false, true}) {
    for (const auto& c : cases) {
      ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
      Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
      if (checked) staged.CheckedJSON();
      auto put = PutStaged(dir_, Orders, "o1", staged, RevOf(dir_, Orders, "o1"));
      ASSERT_TRUE(put) << c.name;
      Found saved = FindRecState(dir_, Orders, "o1");
      EXPECT_EQ(saved.state, Found::Readable) << c.name;
      EXPECT_EQ(saved.rev, *put) << c.name;
      EXPECT_EQ(saved.bytes, "") << c.name << ": known by its revision, not read";
      if (c.behind) {
        // In place, with an mtime surely past the saved one.
        {
          std::ofstream out(rec, std::ios::binary | std::ios::trunc);
          out << *c.behind;
        }
        const int64_t ns = std::stoll(put->substr(0, put->find('-'))) + 1'000'000;
        struct timespec t[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, rec.c_str(), t, 0), 0);
      } else {
        ASSERT_TRUE(Delete(dir_, Orders, "o1"));
      }
      if (c.listed) {
        ASSERT_TRUE(List(dir_, Orders)) << c.name;
      }
      Found now = FindRecState(dir_, Orders, "o1");
      EXPECT_EQ(now.state, c.state) << c.name;
      EXPECT_EQ(now.rev, RevOf(dir_, Orders, "o1")) << c.name;
      EXPECT_EQ(now.state, FindRec(dir_, Orders, "o1").state) << c.name;
      // A revision the listing found readable is known to the save's look too.
      if (c.listed && c.state == Found::Readable) {
        EXPECT_EQ(now.bytes, "") << c.name << ": known from the listing";
      }
    }
  }
}

// Asked to, a save written ahead keeps the version it replaced open until the Staged goes, so
// that freeing it (which can wait on the disk) comes after the caller's locks. Nothing is kept
// when it isn't asked, when there was no version before, or when nothing was saved; no name is
// left behind either way.
TEST_F(FileOps, StagedSaveFreesTheReplacedVersionWhenItGoes) {
  const std::string rec = recPath(dir_, Orders, "o1");
  // This process's descriptors on a removed file once named rec.
  auto heldRemoved = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      auto to = std::filesystem::read_symlink(e.path(), ec).string();
      if (!ec && to == rec + " (deleted)") ++n;
    }
    return n;
  };
  struct Case {
    const char* name;
    bool before, keep, staleRev;
    int kept;
  } cases[] = {
      {"kept", true, true, false, 1},
      {"not asked", true, false, false, 0},
      {"first save", false, true, false, 0},
      {"stale revision", true, true, true, 0},
  };
  for (const auto& c : cases) {
    (void)Delete(dir_, Orders, "o1");
    if (c.before) {
      ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    }
    const std::string rev = RevOf(dir_, Orders, "o1");
    {
      Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
      if (c.keep) staged.KeepReplaced();
      auto put = PutStaged(dir_, Orders, "o1", staged, c.staleRev ? "1-7" : rev);
      ASSERT_EQ(put.has_value(), !c.staleRev) << c.name;
      EXPECT_EQ(heldRemoved(), c.kept) << c.name;
    }
    EXPECT_EQ(heldRemoved(), 0) << c.name;
    EXPECT_EQ(*Get(dir_, Orders, "o1"), c.staleRev ? R"({"v":0})" : R"({"v":1})") << c.name;
    EXPECT_EQ(names(FolderOf(dir_, Orders)), std::vector<std::string>{"o1.json"}) << c.name;
  }
}

// A staged file that waited long (a slow disk, a long queue for the lock) becomes a lock as fresh
// as a new one: another computer must not take it for a crashed writer's.
TEST_F(FileOps, StagedLockIsFreshWhenTaken) {
  const std::string rec = recPath(dir_, Orders, "o1");
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
  // It has no name yet: reached through this process's descriptor of it.
  std::string tmp;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto to = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && to.starts_with(FolderOf(dir_, Orders) + "/#")) tmp = e.path().string();
  }
  ASSERT_FALSE(tmp.empty());
  struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 30, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tmp.c_str(), old, 0), 0);
  auto held = Lock(dir_, Orders, "o1");
  ASSERT_TRUE(held);
  struct stat lock {};
  ASSERT_EQ(::stat((rec + ".lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_size, 7);  // the staged file it is
  EXPECT_GT(lock.st_mtim.tv_sec, ::time(nullptr) - 5);
}

// A staged saver killed after its save leaves no lock file behind (its lock file became the
// record): the next saver has the lock at once, and the record is the one saved.
TEST_F(FileOps, StagedSaverKilledAfterItsSaveLeavesNoLock) {
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  const std::string rev = RevOf(dir_, Orders, "o1");
  int status = tessary::testing::inProcess([&] {
    Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
    auto held = Lock(dir_, Orders, "o1");
    bool savedHere = held && PutStaged(dir_, Orders, "o1", staged, rev);
    std::_Exit(savedHere ? 0 : 1);  // killed before it lets go of the lock
    return 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(names(FolderOf(dir_, Orders)), std::vector<std::string>{"o1.json"});
  EXPECT_EQ(*Get(dir_, Orders, "o1"), R"({"v":1})");
  auto again = Lock(dir_, Orders, "o1");
  ASSERT_TRUE(again) << again.error().message();
}

}  // namespace
}  // namespace tessary::store::testing
