#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "shared/core/clock.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/disk.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/seams.h"
#include "shared/store/store_conformance.h"
#include "shared/store/testsupport.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::store::testing {

INSTANTIATE_TEST_SUITE_P(Disk, StoreConformance, ::testing::Values(diskTarget()), targetName);
INSTANTIATE_TEST_SUITE_P(Mounted, StoreConformance, ::testing::Values(dirFSTarget()), targetName);

namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "store-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    resetRoutingForTest();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};

TEST(IDRule, Table) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {std::string("a\0b", 3), false},
      {" a", false},
      {"a\t", false},
      {"a\u00a0", false},
      {"a.b", true},
      {"..a", true},
      {"Q-1001", true},
      {"o 1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(okID(c.id), c.ok) << "id [" << c.id << "]";
  for (const auto& [dir, want] : std::vector<std::pair<std::string, bool>>{{"a/b", true},
                                                                           {"", false},
                                                                           {"a//b", false},
                                                                           {"a/./b", false},
                                                                           {"a/..", false},
                                                                           {"a\\b", false},
                                                                           {"c:", false}}) {
    EXPECT_EQ(okColl(Coll{"x", dir}), want) << dir;
  }
}

TEST(Paths, CleanAndMatch) {
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"", "."}, {"a/./b//c/", "a/b/c"}, {"/a/../../b", "/b"}, {"../a/..", ".."}, {"a/b/../..", "."}}) {
    EXPECT_EQ(cleanPath(in), want) << in;
  }
  struct Case {
    const char* pattern;
    const char* name;
    int want;  // 1 match, 0 no match, -1 bad pattern
  } cases[] = {
      {"20*", "2025-01-02", 1}, {"20*", "19", 0},  {"*.json", "a.json", 1}, {"*.json", "a/b.json", 0},
      {"a?c", "abc", 1},        {"a?c", "a/c", 0}, {"[a-c]x", "bx", 1},     {"[^a-c]x", "bx", 0},
      {"\\*", "*", 1},          {"\\*", "a", 0},   {"[", "a", -1},          {"a[", "a", -1},
      {"é?", "éé", 1},
  };
  for (const auto& c : cases) {
    auto m = matchPattern(c.pattern, c.name);
    if (c.want < 0) {
      EXPECT_TRUE(!m && m.error().is(ErrBadPattern)) << c.pattern;
    } else {
      ASSERT_TRUE(m) << c.pattern;
      EXPECT_EQ(*m, c.want == 1) << c.pattern << " " << c.name;
    }
  }
}

using FileOps = TempDir;

TEST_F(FileOps, RevisionFormsAndAtomicWrite) {
  std::string p = dir_ + "/f.bin";
  EXPECT_EQ(Rev(p), "");
  EXPECT_EQ(RevSizeTime(p), "");
  ASSERT_TRUE(WriteAtomic(p, std::string(512, 'a'), "t"));
  struct stat sb {};
  ASSERT_EQ(::stat(p.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  std::string ns = std::to_string(int64_t{sb.st_mtim.tv_sec} * 1'000'000'000 + sb.st_mtim.tv_nsec);
  EXPECT_EQ(Rev(p), ns + "-512");
  EXPECT_EQ(RevSizeTime(p), "512." + ns);
  EXPECT_EQ(names(dir_), std::vector<std::string>{"f.bin"});

  // A rename that fails (the target is a folder with content) leaves no temporary file.
  ASSERT_TRUE(MkdirAll(dir_ + "/d/x"));
  EXPECT_FALSE(WriteAtomic(dir_ + "/d", "x", "t"));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"d", "f.bin"}));

  ASSERT_TRUE(Save(dir_ + "/new/deep/g.json", "{}"));
  ASSERT_EQ(::stat((dir_ + "/new/deep").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0700u);
  // A file where a folder should be is no missing file.
  auto inTheWay = Save(dir_ + "/f.bin/g.json", "{}");
  ASSERT_FALSE(inTheWay);
  EXPECT_EQ(inTheWay.error().message(), "mkdir " + p + ": not a directory");
  EXPECT_FALSE(inTheWay.error().is(ErrNotFound));
}

TEST_F(FileOps, BackupOncePerDayAndPruning) {
  FakeClock clock(std::chrono::sys_days(std::chrono::year_month_day(
                      std::chrono::year(2025), std::chrono::month(3), std::chrono::day(5))) +
                  std::chrono::hours(12));
  ScopedClock scoped(clock);
  Backup("", dir_ + "/x", 2);
  Backup(dir_, dir_ + "/missing.json", 2);
  EXPECT_FALSE(Exists(dir_ + "/backups"));

  for (const char* day : {"2025-03-02", "2025-03-03", "2025-03-04"})
    ASSERT_TRUE(MkdirAll(dir_ + "/backups/" + day));
  ASSERT_TRUE(Save(dir_ + "/zuriredu/orders/o1.json", "v1"));
  std::string today = localDay();
  Backup(dir_, dir_ + "/zuriredu/orders/o1.json", 2);
  ASSERT_TRUE(Save(dir_ + "/zuriredu/orders/o1.json", "v2"));
  Backup(dir_, dir_ + "/zuriredu/orders/o1.json", 2);
  EXPECT_EQ(*Read(dir_ + "/backups/" + today + "/orders-o1.json"), "v1");
  EXPECT_EQ(names(dir_ + "/backups"), (std::vector<std::string>{"2025-03-04", today}));
}

TEST_F(FileOps, LockTakesOverStaleAndReportsBusy) {
  std::string rec = recPath(dir_, Orders, "o1");
  ASSERT_TRUE(MkdirAll(dirName(rec)));
  ASSERT_TRUE(WriteFile(rec + ".lock", ""));
  struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 25, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (rec + ".lock").c_str(), old, 0), 0);
  auto start = std::chrono::steady_clock::now();
  {
    auto lock = Lock(dir_, Orders, "o1");
    ASSERT_TRUE(lock);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  EXPECT_FALSE(Exists(rec + ".lock"));

  // A young lock of another computer: busy after about five seconds, and its file stays.
  ASSERT_TRUE(WriteFile(rec + ".lock", ""));
  start = std::chrono::steady_clock::now();
  auto busy = Lock(dir_, Orders, "o1");
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().is(ErrBusy));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_TRUE(Exists(rec + ".lock"));
}

// A thread that asks for the lock while the holder is letting go of it never ends up without
// its ownership: its nested Put is re-entrant, never busy.
TEST_F(FileOps, LockHandOverKeepsTheNewHolder) {
  ASSERT_TRUE(Write(dir_, Orders, "o1", "{}"));
  std::atomic<bool> stop{false};
  std::thread cycler([&] {
    while (!stop) {
      auto held = Lock(dir_, Orders, "o1");
      ASSERT_TRUE(held) << held.error().message();
    }
  });
  int busy = 0;
  for (int i = 0; i < 3000 && busy == 0; ++i) {
    auto held = Lock(dir_, Orders, "o1");
    ASSERT_TRUE(held) << held.error().message();
    auto put = Put(dir_, Orders, "o1", "{}", AnyRev);
    if (!put) {
      ASSERT_TRUE(put.error().is(ErrBusy)) << put.error().message();
      ++busy;
    }
  }
  stop = true;
  cycler.join();
  EXPECT_EQ(busy, 0);
}

// A file system whose first look at a lock file answers what was there and then, before anyone
// can act on it, lets another computer take it over: the stale file goes, a fresh lock appears.
class TakenOverFS : public FS {
 public:
  TakenOverFS(std::shared_ptr<FS> inner, bool cas) : inner_(std::move(inner)), cas_(cas) {}
  Status MkdirAll(const std::string& p) override { return inner_->MkdirAll(p); }
  Result<Opened> Open(const std::string& p) override { return inner_->Open(p); }
  Result<std::vector<DirEntry>> ReadDir(const std::string& p) override { return inner_->ReadDir(p); }
  Result<std::string> ReadFile(const std::string& p) override { return inner_->ReadFile(p); }
  Status Remove(const std::string& p) override { return inner_->Remove(p); }
  Status RemoveAll(const std::string& p) override { return inner_->RemoveAll(p); }
  Status Rename(const std::string& a, const std::string& b) override { return inner_->Rename(a, b); }
  Status WriteFile(const std::string& p, std::string_view d, bool excl) override {
    if (cas_ && excl && p.ends_with(".lock")) ADD_FAILURE() << "lock made without its revision";
    return inner_->WriteFile(p, d, excl);
  }
  Result<FileInfo> Stat(const std::string& p) override {
    auto info = inner_->Stat(p);
    if (p.ends_with(".lock") && info && !takenOver_.exchange(true)) {
      EXPECT_TRUE(inner_->Remove(p));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the fresh lock gets its own time
      EXPECT_TRUE(inner_->WriteFile(p, "", true));
    }
    return info;
  }

 protected:
  std::shared_ptr<FS> inner_;
  bool cas_;
  std::atomic<bool> takenOver_{false};
};

// The same with writes and removals by revision.
class TakenOverCasFS : public TakenOverFS, public CasFS {
 public:
  explicit TakenOverCasFS(std::shared_ptr<FS> inner) : TakenOverFS(std::move(inner), true) {}
  Result<std::string> WriteFileIfRev(const std::string& p, std::string_view d,
                                     const std::string& rev) override {
    return dynamic_cast<CasFS&>(*inner_).WriteFileIfRev(p, d, rev);
  }
  Status RemoveIfRev(const std::string& p, const std::string& rev) override {
    return dynamic_cast<CasFS&>(*inner_).RemoveIfRev(p, rev);
  }
};

// A stale lock seen by us but taken over by another computer before we act is left to its new
// holder: whether the backend removes by revision or the store claims the take-over first.
TEST_F(FileOps, StaleLockTakenOverMeanwhileIsLeftAlone) {
  for (bool cas : {true, false}) {
    std::string data = dir_ + (cas ? "/cas" : "/plain");
    auto inner = testing::makeDirFS(data + "-files");
    ASSERT_TRUE(inner->MkdirAll("zuriredu/orders"));
    ASSERT_TRUE(inner->WriteFile("zuriredu/orders/o1.json.lock", "", true));
    struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 30, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (data + "-files/zuriredu/orders/o1.json.lock").c_str(), old, 0), 0);
    std::shared_ptr<FS> racing;
    if (cas) {
      racing = std::make_shared<TakenOverCasFS>(inner);
    } else {
      racing = std::make_shared<TakenOverFS>(inner, false);
    }
    ASSERT_EQ(dynamic_cast<CasFS*>(racing.get()) != nullptr, cas);
    Mount(data, racing);
    auto held = Lock(data, Orders, "o1");
    ASSERT_FALSE(held) << (cas ? "cas" : "plain");
    EXPECT_TRUE(held.error().is(ErrBusy)) << held.error().message();
    EXPECT_TRUE(inner->Stat("zuriredu/orders/o1.json.lock")) << (cas ? "cas" : "plain");
  }
}

// The whole wait is bounded: time spent queueing behind a thread of this process counts, so a
// lock file that stays afterwards does not start a second wait.
TEST_F(FileOps, LockWaitIsBoundedInAll) {
  std::string rec = recPath(dir_, Orders, "o1");
  std::atomic<bool> locked{false};
  std::thread holder([&] {
    auto held = Lock(dir_, Orders, "o1");
    ASSERT_TRUE(held);
    locked = true;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Another computer's lock file now stands in place of ours.
    ASSERT_TRUE(WriteFile(rec + ".lock", "x"));
  });
  while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto start = std::chrono::steady_clock::now();
  auto waited = Lock(dir_, Orders, "o1");
  auto took = std::chrono::steady_clock::now() - start;
  holder.join();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(waited.error().is(ErrBusy));
  EXPECT_LT(took, std::chrono::milliseconds(6500));
  EXPECT_TRUE(Exists(rec + ".lock"));
}

// A lock never makes the data folder: a removed one stays removed and the lock says so. Below an
// existing data folder the record's folders are made.
TEST_F(FileOps, LockNeedsTheDataFolder) {
  const std::string gone = dir_ + "/gone";
  struct Case {
    const char* name;
    std::function<Result<Unlock>()> lock;
  } cases[] = {
      {"record", [&] { return Lock(gone, Orders, "o1"); }},
      {"settings file", [&] { return LockPath(gone + "/zuriredu/settings.json"); }},
  };
  for (auto& c : cases) {
    auto held = c.lock();
    ASSERT_FALSE(held) << c.name;
    EXPECT_TRUE(held.error().is(ErrNotFound)) << c.name << ": " << held.error().message();
    EXPECT_FALSE(Exists(gone)) << c.name;
  }
  ASSERT_TRUE(MkdirAll(gone));
  for (auto& c : cases) EXPECT_TRUE(c.lock()) << c.name;
  EXPECT_TRUE(Exists(FolderOf(gone, Orders)));

  // The holder writes the record however its path is spelled.
  auto held = LockPath(gone + "/./zuriredu//orders/o1.json");
  ASSERT_TRUE(held);
  EXPECT_TRUE(Write(gone, Orders, "o1", "{}"));
}

// A disk that fills up during a save: a save that fails says so and keeps the old record, a
// backup copy is whole or not there, and the day's copy never costs the save its space.
TEST_F(FileOps, FullDiskLeavesNoCutCopies) {
  const std::string before = R"({"v":")" + std::string(1000, 'a') + R"("})";
  const std::string after = R"({"v":")" + std::string(300, 'b') + R"("})";
  struct Case {
    int64_t space;
    bool saved;
    bool backedUp;
  } cases[] = {
      {0, false, false},    // nothing fits
      {800, true, false},   // the backup does not fit, the smaller record does
      {1100, true, false},  // the backup fits, the record then only once the copy gives way
      {5000, true, true},   // room for both
  };
  for (const auto& c : cases) {
    std::string data = dir_ + "/d" + std::to_string(c.space);
    ASSERT_TRUE(Write(data, Orders, "o1", before));
    setDiskSpaceForTest(c.space);
    auto r = Update(data, Orders, "o1", "gone", "t", [&](json::Value& rec) {
      rec.set("v", std::string(300, 'b'));
      return ok();
    });
    setDiskSpaceForTest(-1);
    EXPECT_EQ(r.has_value(), c.saved) << c.space;
    EXPECT_EQ(*Get(data, Orders, "o1"), c.saved ? after : before) << c.space;
    std::string backup = data + "/backups/" + localDay() + "/orders-o1.json";
    EXPECT_EQ(Exists(backup), c.backedUp) << c.space;
    if (Exists(backup)) {
      EXPECT_EQ(*Read(backup), before) << c.space;
    }
    for (auto& e : fs::recursive_directory_iterator(data)) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
  // Errors name the file being saved, not a temporary name.
  setDiskSpaceForTest(0);
  auto full = WriteAtomic(dir_ + "/f.json", "{}", "t");
  setDiskSpaceForTest(-1);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), "write " + dir_ + "/f.json: " + std::strerror(ENOSPC));
  auto noFolder = WriteAtomic(dir_ + "/none/f.json", "{}", "t");
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error().message(), "write " + dir_ + "/none/f.json: no such file or directory");
}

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

// A record's state told by its revision: a revision saved (or read) here is known readable
// without a read; any change behind the program's back, a broken one of the same size included,
// is read and judged afresh.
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
  for (const auto& c : cases) {
    ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    Staged staged = Stage(dir_, Orders, "o1", R"({"v":1})");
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

// What a killed writer of this computer left (temporary files, a take-over marker) goes when the
// folder is listed, once it is old; young ones and other computers' stay.
TEST_F(FileOps, ListingSweepsOldLeftovers) {
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock scoped(clock);
  std::string folder = FolderOf(dir_, Orders);
  ASSERT_TRUE(Write(dir_, Orders, "o1", "{}"));
  const std::string host = hostName();
  ASSERT_FALSE(host.empty());
  std::vector<std::string> ours = {"o1.json." + host + ".1700000000000000000.tmp",
                                   "o1.json.lock." + host + ".1700000000000000001.tmp",
                                   "o1.json.lock.1700000000000000000-0.takeover"};
  std::vector<std::string> kept = {"o1.json.OTHER-PC.1700000000000000000.tmp", "notes.tmp"};
  for (const auto& n : ours) ASSERT_TRUE(WriteFile(folder + "/" + n, "x"));
  for (const auto& n : kept) ASSERT_TRUE(WriteFile(folder + "/" + n, "x"));
  auto all = names(folder);
  (void)Revs(dir_, Orders);
  ASSERT_TRUE(List(dir_, Orders));
  EXPECT_EQ(names(folder), all);  // young: a write may still be under way

  clock.advance(std::chrono::minutes(11));
  (void)List(dir_, Orders);
  std::vector<std::string> want = kept;
  want.push_back("o1.json");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(folder), want);
}

// A process id that no process has any more: a child that has ended and been waited for.
pid_t goneProcess() {
  tessary::testing::Forked gone([] { return 0; });
  gone.wait();
  return gone.pid();
}

// What a killed writer of this computer left goes at once, whatever its age: when the folder is
// listed, and below a data folder at its first use. A live process's young files and other
// computers' files keep the age rule.
TEST_F(FileOps, GoneWritersLeftoversGoAtOnce) {
  const std::string host = hostName();
  ASSERT_FALSE(host.empty());
  const std::string gone = std::to_string(goneProcess()), live = std::to_string(::getpid());
  const std::vector<std::string> goneNames = {
      "o1.json.zuriredu.1700000000000000000." + gone + "." + host + ".tmp",
      "o1.json." + host + ".1700000000000000001." + gone + "." + host + ".upload"};
  const std::vector<std::string> kept = {"o1.json.zuriredu.1700000000000000002." + live + "." + host + ".tmp",
                                         "o1.json.zuriredu.1700000000000000003." + gone + ".OTHER-PC.tmp"};
  auto place = [&](const std::string& folder) {
    ASSERT_TRUE(MkdirAll(folder));
    for (const auto& n : goneNames) ASSERT_TRUE(WriteFile(folder + "/" + n, "x"));
    for (const auto& n : kept) ASSERT_TRUE(WriteFile(folder + "/" + n, "x"));
  };
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());

  const std::string folder = FolderOf(dir_, Orders);
  place(folder);
  ASSERT_TRUE(List(dir_, Orders));
  EXPECT_EQ(names(folder), want);

  const std::string other = dir_ + "/other";
  place(FolderOf(other, Orders));
  noteRoot(other);
  for (int i = 0; i < 500 && names(FolderOf(other, Orders)) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(names(FolderOf(other, Orders)), want) << "the first use sweeps the whole data folder";
}

// A lock that a killed process of this computer held, in a lock file of its own or lent by its
// staged save, is taken over at once instead of after 20 seconds; a live holder keeps it.
TEST_F(FileOps, KilledHoldersLockIsTakenOverAtOnce) {
  const std::string folder = FolderOf(dir_, Orders);
  for (bool staged : {false, true}) {
    const char* name = staged ? "lent by a staged save" : "own lock file";
    ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    tessary::testing::Forked holder([&] {
      std::optional<Staged> s;
      if (staged) s.emplace(Stage(dir_, Orders, "o1", R"({"v":1})"));
      auto held = Lock(dir_, Orders, "o1");
      char c = held ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      ::sleep(60);
      return 0;
    });
    ASSERT_TRUE(holder.started());
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, 'y') << name;
    if (!staged) {
      auto busy = Lock(dir_, Orders, "o1");
      ASSERT_FALSE(busy) << "a live holder keeps its lock";
      EXPECT_TRUE(busy.error().is(ErrBusy));
    }
    ASSERT_EQ(holder.kill(), 128 + SIGKILL);
    {
      auto held = Lock(dir_, Orders, "o1");
      ASSERT_TRUE(held) << name << ": " << held.error().message();
    }
    ASSERT_TRUE(List(dir_, Orders));
    EXPECT_EQ(names(folder), std::vector<std::string>{"o1.json"}) << name;
    EXPECT_EQ(*Get(dir_, Orders, "o1"), R"({"v":0})") << name;
  }
}

using Routing = TempDir;

TEST_F(Routing, MountsAndPaths) {
  EXPECT_EQ(route(dir_ + "/./x.json").path, dir_ + "/./x.json");  // no routing yet: as written
  std::string data = dir_ + "/Data";
  Mount(data, testing::makeDirFS(dir_ + "/b1"));
  Mount(data + "/zuriredu", testing::makeDirFS(dir_ + "/b2"));
  struct Case {
    std::string path;
    std::string sub;
    bool onDisk;
  } cases[] = {
      {data + "/orders/o1.json", "orders/o1.json", false},
      {data, "", false},
      {data + "/zuriredu/a.json", "a.json", false},
      {dir_ + "/DataX/y.json", dir_ + "/DataX/y.json", true},
      {dir_ + "/data/y.json", dir_ + "/data/y.json", true},  // letter case counts on POSIX
      {data + "/" + std::string(kPointerFile), data + "/" + std::string(kPointerFile), true},
  };
  for (const auto& c : cases) {
    auto r = route(c.path);
    EXPECT_EQ(r.path, c.sub) << c.path;
    EXPECT_EQ(r.onDisk(), c.onDisk) << c.path;
  }

  // Rename into a mount copies; a folder can't cross.
  ASSERT_TRUE(WriteFile(dir_ + "/plain.txt", "p"));
  ASSERT_TRUE(Rename(dir_ + "/plain.txt", data + "/moved.txt"));
  EXPECT_EQ(*Read(dir_ + "/b1/moved.txt"), "p");
  EXPECT_FALSE(Exists(dir_ + "/plain.txt"));
  ASSERT_TRUE(MkdirAll(dir_ + "/folder"));
  EXPECT_FALSE(Rename(dir_ + "/folder", data + "/folder"));
  EXPECT_TRUE(Exists(dir_ + "/folder"));

  // Glob inside a mount; a missing folder gives nothing.
  EXPECT_TRUE(Glob(data + "/backups/20*")->empty());
  for (const char* d : {"2025-01-01", "2024-12-31", "x2025"}) ASSERT_TRUE(MkdirAll(data + "/backups/" + d));
  EXPECT_EQ(*Glob(data + "/backups/20*"),
            (std::vector<std::string>{data + "/backups/2024-12-31", data + "/backups/2025-01-01"}));
  EXPECT_FALSE(Glob(data + "/a["));

  // Claiming a name inside a mount: the empty file appears at once; a second claim fails.
  auto f = OpenFile(data + "/claims/n1", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_FALSE(f);  // the folder does not exist yet
  ASSERT_TRUE(MkdirAll(data + "/claims"));
  f = OpenFile(data + "/claims/n1", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(f);
  auto g = OpenFile(data + "/claims/n1", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().is(ErrExists));
  ASSERT_TRUE((*f)->WriteString("42"));
  ASSERT_TRUE((*f)->Close());
  EXPECT_FALSE((*f)->Close());
  EXPECT_EQ(*Read(data + "/claims/n1"), "42");
}

TEST_F(Routing, DiscoveryOfPointerAndMovedMarker) {
  std::string shop = dir_ + "/Shop";
  std::string data = shop + "/Data";
  ASSERT_TRUE(MkdirAll(data + "/dispatch"));
  ASSERT_TRUE(WriteFile(shop + "/" + std::string(kPointerFile), R"({"database":"x"})"));
  std::atomic<int> opened{0};
  DiscoverWith([&](const std::string& folder, std::string_view) -> Result<std::shared_ptr<FS>> {
    ++opened;
    EXPECT_EQ(folder, shop);
    return fail(Error::msg("server down"));
  });
  auto st = Stat(data + "/dispatch");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "stat Data/dispatch: the database could not be opened: server down");
  EXPECT_EQ(opened, 1);

  // A marker in another folder: every read fails with the note, and OnMoved runs once.
  std::string old = dir_ + "/Old";
  ASSERT_TRUE(MkdirAll(old));
  ASSERT_TRUE(WriteFile(old + "/" + std::string(kMovedFile),
                        R"({"server":"OFFICE-PC","at":"2025-03-05T10:00:00-06:00"})"));
  std::atomic<int> moved{0};
  SetOnMoved([&](const std::string& folder) {
    EXPECT_EQ(folder, old);
    ++moved;
  });
  auto r = Read(old + "/zuriredu/x.json");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrMoved));
  EXPECT_TRUE(r.error().message().starts_with(
      "This shop's data moved to the shop's database on OFFICE-PC (Mar 5, 2025). "))
      << r.error().message();
  EXPECT_EQ(MovedNote(old), r.error().message());
  EXPECT_FALSE(Read(old + "/y.json"));
  for (int i = 0; i < 100 && moved == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(moved, 1);

  // A marker that others may write is ignored.
  std::string planted = dir_ + "/Planted";
  ASSERT_TRUE(MkdirAll(planted));
  ASSERT_TRUE(WriteFile(planted + "/" + std::string(kMovedFile), "{}"));
  ASSERT_EQ(::chmod((planted + "/" + std::string(kMovedFile)).c_str(), 0666), 0);
  resetRoutingForTest();
  DiscoverWith([](const std::string&, std::string_view) -> Result<std::shared_ptr<FS>> { return nullptr; });
  ASSERT_TRUE(WriteFile(planted + "/a.json", "{}"));
  EXPECT_EQ(*Read(planted + "/a.json"), "{}");
}

// A data folder is looked at for a pointer file once, however often it is noted, and again once
// the routing is forgotten (as between tests).
TEST_F(Routing, NotedRootLookedAtOnce) {
  const std::string shop = dir_ + "/Shop";
  ASSERT_TRUE(MkdirAll(shop));
  ASSERT_TRUE(WriteFile(shop + "/" + std::string(kPointerFile), "{}"));
  int opened = 0;
  for (int round = 1; round <= 2; ++round) {
    resetRoutingForTest();
    DiscoverWith([&](const std::string&, std::string_view) -> Result<std::shared_ptr<FS>> {
      ++opened;
      return testing::makeDirFS(dir_ + "/backend");
    });
    for (int i = 0; i < 3; ++i) noteRoot(shop);
    EXPECT_EQ(opened, round);
  }
}

TEST(MovedNote, Texts) {
  const std::string tail =
      ". This computer is still set to the old data folder, which is no longer kept up to date - run Tessary "
      "Setup "
      "on this computer and choose \"User computer\" to use the database.";
  EXPECT_EQ(movedText("not json"), "This shop's data moved to the shop's database" + tail);
  EXPECT_EQ(movedText(R"({"server":"S1","at":"0001-01-01T00:00:00Z"})"),
            "This shop's data moved to the shop's database on S1" + tail);
  EXPECT_EQ(movedText(R"({"at":"2024-12-31T23:30:00-06:00"})"),
            "This shop's data moved to the shop's database (Dec 31, 2024)" + tail);
}

TEST(BrokenAndGuard, Errors) {
  auto broken = Broken(Error::msg("bad"));
  EXPECT_EQ(broken->ReadFile("a/b").error().message(), "read a/b: the database could not be opened: bad");
  EXPECT_EQ(broken->Rename("x", "y").error().message(), "rename x: the database could not be opened: bad");
  auto moved = Broken(Error(ErrMoved, "note"));
  EXPECT_EQ(moved->Stat("x").error().message(), "note");

  tessary::testing::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string tmpl = tmp.path().string();
  bool refuse = true;
  auto guarded = Guard(testing::makeDirFS(tmpl), [&]() -> Status {
    if (refuse) return fail(ErrReadOnly);
    return ok();
  });
  EXPECT_TRUE(guarded->WriteFile("a", "x", false).error().is(ErrReadOnly));
  EXPECT_TRUE(guarded->ReadFile("a").error().is(ErrNotFound));
  EXPECT_EQ(dynamic_cast<BulkFS*>(guarded.get())->ReadDirFiles("", "").error().message(), "no bulk read");
  refuse = false;
  EXPECT_TRUE(guarded->WriteFile("a", "x", false));
}

// A read-modify-write tells a missing record (the caller's sentence) from a data folder it can't
// reach (what failed).
TEST(BrokenAndGuard, UpdateSaysWhatFailed) {
  tessary::testing::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string tmpl = tmp.path().string();
  auto setB = [](json::Value& rec) {
    rec.set("b", 1);
    return ok();
  };
  auto missing = Update(tmpl, Orders, "o1", "This work order is gone.", "t", setB);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "This work order is gone.");
  EXPECT_TRUE(missing.error().is(ErrNotFound));

  Mount(tmpl, Broken(Error::msg("connection refused")));
  auto offline = Update(tmpl, Orders, "o1", "This work order is gone.", "t", setB);
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().message(),
            "stat zuriredu/orders/o1.json: the database could not be opened: connection refused");
  resetRoutingForTest();
}

}  // namespace
}  // namespace tessary::store::testing
