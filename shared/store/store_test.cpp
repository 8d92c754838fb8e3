#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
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
#include "shared/store/storetest.h"
#include "shared/store/testsupport.h"
#include "tests/support/forked.h"
#include "tests/support/tempdir.h"

namespace tessary::store::testing {

INSTANTIATE_TEST_SUITE_P(Disk, StoreConformance, ::testing::Values(diskTarget()), targetName);
INSTANTIATE_TEST_SUITE_P(Mounted, StoreConformance, ::testing::Values(dirFSTarget()), targetName);

namespace {

namespace fs = std::filesystem;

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
      {"\u3000a", false},
      {"a\v", false},
      {"\u00e9t\u00e9", true},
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
  // Three parts joined in one go when all are clean, else cleaned: the same path either way.
  for (const auto& [a, b, c, want] : std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"/data", "zuriredu/orders", "o1.json", "/data/zuriredu/orders/o1.json"},
           {"/", "backups", "2026-12-30/orders-o1.json", "/backups/2026-12-30/orders-o1.json"},
           {"data", "/abs", "x", "data/abs/x"},
           {"data", "a", "/x", "data/a/x"},
           {"/data/", "a/../b", "./x", "/data/b/x"},
           {"", "a", "x", "a/x"},
           {"/data", "", "x", "/data/x"},
           {"/data", "a", "", "/data/a"}}) {
    EXPECT_EQ(joinPath(a, b, c), want) << a << " " << b << " " << c;
  }
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"/d/orders/o1.json", "/d/orders/o1.json.lock"}, {"/d//orders/./o1.json", "/d/orders/o1.json.lock"}}) {
    EXPECT_EQ(lockFileOf(in), want) << in;
  }
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"/d/orders/o1.json", "/d/orders"}, {"/o1.json", "/"}, {"o1.json", "."}, {"./o1.json", "."},
           {"d//orders/o1.json", "d/orders"}, {"d/x/../o1.json", "d"}, {"//o1.json", "/"}, {"../o1.json", ".."}}) {
    EXPECT_EQ(dirName(in), want) << in;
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

// The day of the backup folder turns at local midnight, and follows a change of zone at once.
TEST(LocalDay, TurnsAtMidnightAndFollowsTheZone) {
  const char* was = std::getenv("TZ");
  const std::string before = was != nullptr ? was : "";
  auto zone = [](const char* tz) {
    if (tz != nullptr) {
      ::setenv("TZ", tz, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  };
  // 2026-03-08 05:59:59 UTC: the last second of 2026-03-07 in Chicago, the afternoon in Tokyo.
  const auto lastSecond = std::chrono::system_clock::from_time_t(1772949599);
  FakeClock clock(lastSecond);
  ScopedClock use(clock);
  struct Case {
    const char* tz;
    std::chrono::milliseconds after;
    const char* day;
  } cases[] = {
      {"America/Chicago", std::chrono::milliseconds(0), "2026-03-07"},
      {"America/Chicago", std::chrono::milliseconds(500), "2026-03-07"},
      {"America/Chicago", std::chrono::milliseconds(1000), "2026-03-08"},  // midnight
      {"America/Chicago", std::chrono::milliseconds(0), "2026-03-07"},     // the clock set back
      {"Asia/Tokyo", std::chrono::milliseconds(0), "2026-03-08"},          // same moment, other zone
      {"America/Chicago", std::chrono::milliseconds(0), "2026-03-07"},
  };
  for (const auto& c : cases) {
    zone(c.tz);
    clock.set(lastSecond + c.after);
    EXPECT_EQ(localDay(), c.day) << c.tz << " +" << c.after.count() << " ms";
  }
  zone(was != nullptr ? before.c_str() : nullptr);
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

// A child process that takes o1's lock, in a lock file of its own or lent by its staged save,
// and holds it until it is killed; took tells whether it got it.
tessary::testing::Forked lockHolder(const std::string& dir, bool staged, bool& took) {
  int ready[2];
  took = false;
  if (::pipe(ready) != 0) return tessary::testing::Forked([] { return 1; });
  tessary::testing::Forked holder([&] {
    std::optional<Staged> s;
    if (staged) s.emplace(Stage(dir, Orders, "o1", R"({"v":1})"));
    auto held = Lock(dir, Orders, "o1");
    char c = held ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::sleep(60);
    return 0;
  });
  char c = 0;
  took = holder.started() && ::read(ready[0], &c, 1) == 1 && c == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
  return holder;
}

// A lock that a killed process of this computer held, in a lock file of its own or lent by its
// staged save, is taken over at once instead of after 20 seconds; a live holder keeps it, however
// old its lock file.
TEST_F(FileOps, KilledHoldersLockIsTakenOverAtOnce) {
  const std::string folder = FolderOf(dir_, Orders);
  for (bool staged : {false, true}) {
    const char* name = staged ? "lent by a staged save" : "own lock file";
    ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
    bool took = false;
    tessary::testing::Forked holder = lockHolder(dir_, staged, took);
    ASSERT_TRUE(took) << name;
    if (!staged) {
      auto busy = Lock(dir_, Orders, "o1");
      ASSERT_FALSE(busy) << "a live holder keeps its lock";
      EXPECT_TRUE(busy.error().is(ErrBusy));
    }
    {
      // However old its lock file looks: a save stalled on a loaded disk is not a crashed one.
      struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 30, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (recPath(dir_, Orders, "o1") + ".lock").c_str(), old, 0), 0);
      auto busy = Lock(dir_, Orders, "o1");
      ASSERT_FALSE(busy) << name << ": a live holder's old lock is taken over";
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

// The lock file of a killed writer, judged gone, and in the moment before the taker removes it
// replaced by a live holder's with the same time and size (two lock files made within one tick
// of the file system's clock): the live holder keeps its lock.
std::string replacedLockPath;
int replacingHolder = -1;

void replaceWithLiveLock() {
  struct stat judged {};
  ASSERT_EQ(::stat(replacedLockPath.c_str(), &judged), 0);
  std::string mark;
  {
    std::ifstream in(replacedLockPath, std::ios::binary);
    mark.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(::unlink(replacedLockPath.c_str()), 0);
  replacingHolder = ::open(replacedLockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(replacingHolder, 0);
  ASSERT_EQ(::write(replacingHolder, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
  ASSERT_EQ(::flock(replacingHolder, LOCK_EX), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, judged.st_mtim};
  ASSERT_EQ(::futimens(replacingHolder, times), 0);
}

TEST_F(FileOps, LiveLockWithAGoneOnesTimeAndSizeStays) {
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":0})"));
  bool took = false;
  tessary::testing::Forked holder = lockHolder(dir_, false, took);
  ASSERT_TRUE(took);
  ASSERT_EQ(holder.kill(), 128 + SIGKILL);

  replacedLockPath = recPath(dir_, Orders, "o1") + ".lock";
  setBeforeTakeOverForTest(replaceWithLiveLock);
  auto held = Lock(dir_, Orders, "o1");
  setBeforeTakeOverForTest(nullptr);
  ASSERT_GE(replacingHolder, 0) << "the killed writer's lock was never judged gone";
  EXPECT_FALSE(held) << "the live holder's lock was taken over";
  if (!held) {
    EXPECT_TRUE(held.error().is(ErrBusy)) << held.error().message();
  }
  struct stat named {}, live {};
  ASSERT_EQ(::fstat(replacingHolder, &live), 0);
  EXPECT_TRUE(::stat(replacedLockPath.c_str(), &named) == 0 && named.st_ino == live.st_ino)
      << "the live holder's lock file is gone";
  held = {};
  (void)::unlink(replacedLockPath.c_str());
  ::close(std::exchange(replacingHolder, -1));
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
  // A path found on the disk, asked again, goes to a mount made over its folder afterwards.
  const std::string later = dir_ + "/Later/x.json";
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(route(later).onDisk());
  Mount(dir_ + "/Later", testing::makeDirFS(dir_ + "/b3"));
  EXPECT_EQ(route(later).path, "x.json");
  EXPECT_FALSE(route(later).onDisk());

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
