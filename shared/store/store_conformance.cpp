#include "shared/store/store_conformance.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "shared/core/clock.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/testsupport.h"

extern char** environ;

namespace tessary::store::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildDirEnv = "TESSARY_STORE_CHILD_DIR";
constexpr const char* kChildIndexEnv = "TESSARY_STORE_CHILD_INDEX";
constexpr const char* kChildRunEnv = "TESSARY_STORE_CHILD_RUN";  // a disk folder the children share
constexpr int kWriters = 8;
constexpr int kCountWriters = 10;  // two of each way of writing
constexpr int kPatchesEach = 200;
constexpr int kStaleRounds = 25;
constexpr int kCrashRounds = 20;

Status increment(json::Value& rec) {
  auto n = rec.get("count").asInt();
  rec.set("count", (n ? *n : 0) + 1);
  return ok();
}

bool isChild() { return std::getenv(kChildDirEnv) != nullptr; }

int childIndex() {
  const char* v = std::getenv(kChildIndexEnv);
  return v == nullptr ? 0 : std::atoi(v);
}

std::string childRun() {
  const char* v = std::getenv(kChildRunEnv);
  return v == nullptr ? "" : v;
}

// Starts n copies of this test binary that run only the child test of the running test's
// parameter, each with the data folder, its index and the shared run folder in its environment.
std::vector<pid_t> spawnChildren(const std::string& childTest, int n, const std::string& dataDir,
                                 const std::string& run) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info->name();  // "<test>/<param>"
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + childTest +
                       name.substr(name.find('/'));
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> envs{std::string(kChildDirEnv) + "=" + dataDir,
                                  std::string(kChildIndexEnv) + "=" + std::to_string(i),
                                  std::string(kChildRunEnv) + "=" + run};
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    char brief[] = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), brief, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      ADD_FAILURE() << "spawn failed";
      break;
    }
    pids.push_back(pid);
  }
  return pids;
}

void waitChildren(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, status " << status;
  }
}

int64_t wallNanos() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Waits for a file of the run folder to appear; false after a minute.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 300'000; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// A file that appears with its whole content (written beside, then renamed).
void publish(const std::string& path, const std::string& content) {
  std::ofstream(path + ".part") << content;
  fs::rename(path + ".part", path);
}

// Runs op until it succeeds; busy and conflict are the failures a caller may retry.
template <typename Op>
void untilDone(Op op) {
  while (true) {
    Status st = op();
    if (st) return;
    ASSERT_TRUE(st.error().is(ErrBusy) || st.error().is(ErrConflict)) << st.error().message();
  }
}

Status countUp(const std::string& dir, const std::string& id) {
  auto r = Update(dir, Orders, id, "gone", "test", increment);
  if (!r) return fail(r.error());
  return ok();
}

std::string makeScratch() {
  std::string tmpl = (fs::temp_directory_path() / "store-conf-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return "";
  return tmpl;
}

// Leftovers of interrupted writes anywhere below root.
std::vector<std::string> leftovers(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    std::string n = it->path().filename().string();
    if (n.ends_with(".tmp") || n.ends_with(".upload") || n.ends_with(".lock"))
      out.push_back(it->path().string());
  }
  return out;
}

}  // namespace

namespace {

void ageOnDisk(const std::string& path, int seconds) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - seconds, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

ConformanceTarget diskTarget() {
  return {"Disk", [](const std::string& scratch) { return scratch + "/data"; }, nullptr,
          [](const std::string&, const std::string& path, int seconds) { ageOnDisk(path, seconds); }};
}

ConformanceTarget dirFSTarget() {
  auto attach = [](const std::string& dataDir) { Mount(dataDir, makeDirFS(dirName(dataDir) + "/backend")); };
  return {"DirFS",
          [attach](const std::string& scratch) {
            std::string dataDir = scratch + "/data";
            attach(dataDir);
            return dataDir;
          },
          attach,
          [](const std::string& dataDir, const std::string& path, int seconds) {
            ageOnDisk(dirName(dataDir) + "/backend/" + path.substr(dataDir.size() + 1), seconds);
          }};
}

std::string targetName(const ::testing::TestParamInfo<ConformanceTarget>& info) { return info.param.name; }

void StoreConformance::SetUp() {
  if (const char* child = std::getenv(kChildDirEnv)) {
    dir_ = child;
    if (GetParam().attach) GetParam().attach(dir_);
    return;
  }
  scratch_ = makeScratch();
  ASSERT_FALSE(scratch_.empty());
  dir_ = GetParam().makeDataDir(scratch_);
}

void StoreConformance::TearDown() {
  if (!scratch_.empty()) {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
}

TEST_P(StoreConformance, RecordsAndRevisions) {
  const std::string id = "o1";
  // "" means "must not exist yet".
  auto created = Put(dir_, Orders, id, R"({"v":1})", "");
  ASSERT_TRUE(created) << created.error().message();
  auto again = Put(dir_, Orders, id, R"({"v":2})", "");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(ErrConflict));

  auto got = GetRev(dir_, Orders, id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, R"({"v":1})");
  EXPECT_EQ(got->second, *created);
  EXPECT_EQ(RevOf(dir_, Orders, id), *created);

  // The revision read lets exactly one write through.
  auto second = Put(dir_, Orders, id, R"({"v":3})", got->second);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *created);
  auto stale = Put(dir_, Orders, id, R"({"v":4})", got->second);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().is(ErrConflict));
  EXPECT_EQ(*Get(dir_, Orders, id), R"({"v":3})");
  ASSERT_TRUE(Put(dir_, Orders, id, R"({"v":5})", AnyRev));

  auto dup = Insert(dir_, Orders, id, R"({"v":6})");
  ASSERT_FALSE(dup);
  EXPECT_TRUE(dup.error().is(ErrExists));
  EXPECT_EQ(*Get(dir_, Orders, id), R"({"v":5})");
  auto fresh = Insert(dir_, Orders, "o2", "{}");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, RevOf(dir_, Orders, "o2"));

  auto bad = Put(dir_, Orders, "a/b", "{}", AnyRev);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is(ErrBadID));

  ASSERT_TRUE(Delete(dir_, Orders, id));
  EXPECT_FALSE(Has(dir_, Orders, id));
  EXPECT_EQ(RevOf(dir_, Orders, id), "");
  for (auto err : {Get(dir_, Orders, id).error(), Delete(dir_, Orders, id).error()}) {
    EXPECT_TRUE(err.is(ErrNotFound)) << err.message();
  }
}

TEST_P(StoreConformance, ListingRevsAndStamp) {
  EXPECT_TRUE(List(dir_, Quotes)->empty());
  EXPECT_TRUE(Revs(dir_, Quotes).empty());
  EXPECT_EQ(Stamp(dir_, Quotes), "");
  ASSERT_TRUE(MkdirAll(FolderOf(dir_, Quotes)));
  EXPECT_EQ(Stamp(dir_, Quotes), "0-0-0");

  ASSERT_TRUE(Write(dir_, Quotes, "a", R"({"n":"a"})"));
  ASSERT_TRUE(Write(dir_, Quotes, "a-b", R"({"n":"a-b"})"));
  ASSERT_TRUE(Write(dir_, Quotes, "bad", "{not json"));
  ASSERT_TRUE(WriteFile(FolderOf(dir_, Quotes) + "/b.txt", "[1]"));  // JSON, but not a record

  auto list = List(dir_, Quotes);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, "a-b");  // file-name order: "a-b.json" < "a.json"
  EXPECT_EQ((*list)[1].ID, "a");
  EXPECT_EQ((*list)[1].Data, R"({"n":"a"})");
  EXPECT_EQ((*list)[1].Rev, RevOf(dir_, Quotes, "a"));

  EXPECT_EQ(IDs(dir_, Quotes), (std::vector<std::string>{"a", "a-b", "bad"}));
  auto revs = Revs(dir_, Quotes);
  EXPECT_EQ(revs["bad"], RevOf(dir_, Quotes, "bad"));
  std::string stamp = Stamp(dir_, Quotes);
  int64_t total = 9 + 11 + 9;
  EXPECT_TRUE(stamp.starts_with("3-" + std::to_string(total) + "-")) << stamp;

  // A record counted by Revs is listed too: an older program's Latin-1 text shows as U+FFFD,
  // and the file stays as it is until the record is changed.
  const std::string latin = "{\"n\":\"Caf\xe9\"}";
  ASSERT_TRUE(Write(dir_, Quotes, "latin", latin));
  list = List(dir_, Quotes);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[2].ID, "latin");
  EXPECT_EQ((*list)[2].Data, "{\"n\":\"Caf\xef\xbf\xbd\"}");
  EXPECT_EQ(*Get(dir_, Quotes, "latin"), latin);
  auto changed = Update(dir_, Quotes, "latin", "gone", "t", [](json::Value& rec) {
    rec.set("m", 1);
    return ok();
  });
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(*Get(dir_, Quotes, "latin"), "{\"m\":1,\"n\":\"Caf\xef\xbf\xbd\"}");

  // A record is judged by its current revision: once it is broken it leaves the list.
  ASSERT_TRUE(Write(dir_, Quotes, "a", R"({"n":"a"x)"));
  list = List(dir_, Quotes);
  ASSERT_TRUE(list);
  std::vector<std::string> ids;
  for (const auto& r : *list) ids.push_back(r.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a-b", "latin"}));
}

TEST_P(StoreConformance, SameSizeWritesGetNewRevisions) {
  // A clock that stands still: the revision must move because of the write, not of the clock.
  FakeClock clock(std::chrono::system_clock::now());
  ScopedClock frozen(clock);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto rev = Put(dir_, Orders, "o1", R"({"n":)" + std::to_string(i % 10) + "}", AnyRev);
    ASSERT_TRUE(rev);
    EXPECT_TRUE(seen.insert(*rev).second) << "revision repeated: " << *rev;
  }
  auto blobRev = [&] { return BlobRev(dir_, Documents, "x.pdf"); };
  ASSERT_TRUE(PutBlob(dir_, Documents, "x.pdf", "AAAA"));
  std::string before = blobRev();
  ASSERT_TRUE(PutBlob(dir_, Documents, "x.pdf", "BBBB"));
  EXPECT_NE(blobRev(), before);
}

TEST_P(StoreConformance, PutUnderOwnLockAndLockReportsBusy) {
  ASSERT_TRUE(MkdirAll(dir_));
  auto lock = Lock(dir_, Orders, "o1");
  ASSERT_TRUE(lock) << lock.error().message();
  // The holder may write with a revision while it holds the record's lock.
  ASSERT_TRUE(Put(dir_, Orders, "o1", "{}", ""));
  (*lock)();
  auto relock = Lock(dir_, Orders, "o1");
  ASSERT_TRUE(relock);
  EXPECT_FALSE(Lock(dir_, Orders, "x/y"));
}

TEST_P(StoreConformance, PatchKeepsNumberTextAndBacksUpOncePerDay) {
  const std::string original =
      "{\n  \"z\": 1.50,\n  \"a\": 2e2,\n  \"big\": 12345678901234567890,\n  \"n\": 0\n}";
  ASSERT_TRUE(Write(dir_, Orders, "o7", original));
  auto setN = [](int n) {
    return [n](json::Value& rec) {
      rec.set("n", n);
      return ok();
    };
  };
  auto w = Update(dir_, Orders, "o7", "gone", "field", setN(1));
  ASSERT_TRUE(w) << w.error().message();
  const std::string compact = R"({"a":2e2,"big":12345678901234567890,"n":1,"z":1.50})";
  EXPECT_EQ(w->data, compact);
  EXPECT_EQ(*Get(dir_, Orders, "o7"), compact);
  EXPECT_EQ(w->rev, RevOf(dir_, Orders, "o7"));

  std::string backup = joinPath(dir_, "backups/" + localDay() + "/orders-o7.json");
  EXPECT_EQ(*Read(backup), original);
  ASSERT_TRUE(Update(dir_, Orders, "o7", "gone", "field", setN(2)));
  EXPECT_EQ(*Read(backup), original);  // the day's copy holds the state before the first change

  // A failed change writes nothing.
  std::string rev = RevOf(dir_, Orders, "o7");
  auto refused = Update(dir_, Orders, "o7", "gone", "field", [](json::Value&) { return failMsg("no"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no");
  EXPECT_EQ(RevOf(dir_, Orders, "o7"), rev);

  for (const std::string id : {"missing", "a/b"}) {
    auto r = Update(dir_, Orders, id, "This work order is gone.", "field", setN(3));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "This work order is gone.");
  }
  ASSERT_TRUE(Write(dir_, Orders, "junk", "[1,2]"));
  auto junk = Update(dir_, Orders, "junk", "gone", "field", setN(3));
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().message(), "the file could not be read");
}

namespace {

// A save as the dispatch program makes it: read, the new content written ahead, then (under the
// caller's Lock every other time) the revision test and the rename.
Status stagedCountUp(const std::string& dir, const std::string& id, bool callersLock) {
  auto got = GetRev(dir, Orders, id);
  if (!got) return fail(got.error());
  auto rec = DecodeMap(got->first);
  if (!rec) return fail(rec.error());
  (void)increment(*rec);
  Staged staged = Stage(dir, Orders, id, *EncodeJSON(*rec), "test");
  Result<Unlock> held = Unlock();
  if (callersLock) held = Lock(dir, Orders, id);
  if (!held) return fail(held.error());
  auto put = PutStaged(dir, Orders, id, staged, got->second);
  if (!put) return fail(put.error());
  return ok();
}

}  // namespace

// Run only as a child of WritersFromTenProcesses: each child counts up in its own way, by its
// index: Update; Patch; the caller's own Lock, read and a write without revision; a Put with the
// revision read; a staged save.
TEST_P(StoreConformance, WriterChild) {
  if (!isChild()) GTEST_SKIP() << "child of WritersFromTenProcesses";
  const std::string id = "counter";
  const std::string path = recPath(dir_, Orders, id);
  for (int i = 0; i < kPatchesEach; ++i) {
    switch (childIndex() % 5) {
      case 0:
        untilDone([&] { return countUp(dir_, id); });
        break;
      case 1:
        untilDone([&]() -> Status {
          auto r = Patch(dir_, path, "gone", "test", increment);
          if (!r) return fail(r.error());
          return ok();
        });
        break;
      case 2:
        untilDone([&]() -> Status {
          auto held = Lock(dir_, Orders, id);
          if (!held) return fail(held.error());
          auto rec = GetMapExact(dir_, Orders, id);
          if (!rec) return fail(rec.error());
          (void)increment(*rec);
          return Write(dir_, Orders, id, *EncodeJSON(*rec), "test");
        });
        break;
      case 4:
        untilDone([&] { return stagedCountUp(dir_, id, i % 2 == 0); });
        break;
      default:
        untilDone([&]() -> Status {
          auto got = GetRev(dir_, Orders, id);
          if (!got) return fail(got.error());
          auto rec = DecodeMap(got->first);
          if (!rec) return fail(rec.error());
          (void)increment(*rec);
          auto put = Put(dir_, Orders, id, *EncodeJSON(*rec), got->second, "test");
          if (!put) return fail(put.error());
          return ok();
        });
    }
  }
}

TEST_P(StoreConformance, WritersFromTenProcesses) {
  if (isChild()) GTEST_SKIP();
  ASSERT_TRUE(Put(dir_, Orders, "counter", R"({"count":0})", ""));
  waitChildren(spawnChildren("WriterChild", kCountWriters, dir_, ""));
  auto rec = GetMapExact(dir_, Orders, "counter");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->get("count").numberText(), std::to_string(kCountWriters * kPatchesEach));
  EXPECT_EQ(leftovers(scratch_), std::vector<std::string>{});
}

// The caller's Lock keeps every other writer out until it lets go: a write that another thread
// starts meanwhile waits and then applies to what the holder wrote, or fails as stale.
TEST_P(StoreConformance, HeldLockKeepsOtherWritersOut) {
  const std::string start = R"({"a":0,"b":0})";
  struct Case {
    const char* name;
    std::function<Status(const std::string& revBefore)> write;
    const ErrorKind* fails;  // nullptr: the write succeeds
    std::string after;       // "" when the record is gone
  } cases[] = {
      {"update",
       [&](const std::string&) -> Status {
         auto r = Update(dir_, Orders, "o1", "gone", "t", [](json::Value& rec) {
           rec.set("b", 1);
           return ok();
         });
         if (!r) return fail(r.error());
         return ok();
       },
       nullptr, R"({"a":1,"b":1})"},
      {"put with the revision read before",
       [&](const std::string& rev) -> Status {
         auto r = Put(dir_, Orders, "o1", R"({"a":0,"b":1})", rev);
         if (!r) return fail(r.error());
         return ok();
       },
       &ErrConflict, R"({"a":1,"b":0})"},
      {"write", [&](const std::string&) { return Write(dir_, Orders, "o1", R"({"w":1})"); }, nullptr,
       R"({"w":1})"},
      {"delete", [&](const std::string&) { return Delete(dir_, Orders, "o1"); }, nullptr, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Write(dir_, Orders, "o1", start));
    const std::string revBefore = RevOf(dir_, Orders, "o1");
    std::atomic<bool> locked{false};
    std::thread holder([&] {
      auto held = Lock(dir_, Orders, "o1");
      ASSERT_TRUE(held) << held.error().message();
      locked = true;
      auto rec = GetMapExact(dir_, Orders, "o1");
      ASSERT_TRUE(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      rec->set("a", 1);
      ASSERT_TRUE(Write(dir_, Orders, "o1", *EncodeJSON(*rec)));
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Status st = c.write(revBefore);
    holder.join();
    if (c.fails == nullptr) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().message();
    } else {
      EXPECT_TRUE(!st && st.error().is(*c.fails)) << c.name;
    }
    auto stored = Get(dir_, Orders, "o1");
    EXPECT_EQ(stored ? *stored : "", c.after) << c.name;
  }
}

// Of several Puts with the same revision at the same moment, exactly one is written.
TEST_P(StoreConformance, PutsWithOneRevisionOneWins) {
  constexpr int kThreads = 6;
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"v":-1})"));
  for (int round = 0; round < 20; ++round) {
    const std::string rev = RevOf(dir_, Orders, "o1");
    std::atomic<int> ready{0}, wins{0}, conflicts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        auto r = Put(dir_, Orders, "o1", R"({"v":)" + std::to_string(t) + "}", rev);
        if (r) {
          ++wins;
        } else if (r.error().is(ErrConflict)) {
          ++conflicts;
        }
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(wins, 1) << "round " << round;
    ASSERT_EQ(conflicts, kThreads - 1) << "round " << round;
  }
}

// A record that keeps changing under a patch (a writer that takes no lock): four tries with a
// wait after each, then busy; nothing of the patch is written and no backup is made for it.
TEST_P(StoreConformance, PatchGivesUpBusyAfterFourTries) {
  ASSERT_TRUE(Write(dir_, Orders, "o1", R"({"n":0})"));
  const std::string path = recPath(dir_, Orders, "o1");
  int runs = 0;
  auto start = std::chrono::steady_clock::now();
  auto r = Update(dir_, Orders, "o1", "gone", "t", [&](json::Value& rec) {
    ++runs;
    EXPECT_TRUE(WriteAtomic(path, R"({"n":)" + std::to_string(runs) + "}", "other"));
    rec.set("n", 100);
    return ok();
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrBusy)) << r.error().message();
  EXPECT_EQ(runs, 4);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * 150));
  EXPECT_EQ(*Get(dir_, Orders, "o1"), R"({"n":4})");
  EXPECT_FALSE(Exists(joinPath(dir_, "backups/" + localDay() + "/orders-o1.json")));
}

// Run only as a child of StaleLockTakenOverOnce: one Update per round, all children starting at
// the moment the parent names.
TEST_P(StoreConformance, StaleLockChild) {
  if (!isChild()) GTEST_SKIP() << "child of StaleLockTakenOverOnce";
  const std::string run = childRun();
  for (int round = 0; round < kStaleRounds; ++round) {
    std::string go = run + "/go-" + std::to_string(round);
    ASSERT_TRUE(waitForFile(go));
    int64_t at = 0;
    std::ifstream(go) >> at;
    while (wallNanos() < at) {
    }
    if (childIndex() % 2 == 0) {
      untilDone([&] { return countUp(dir_, "stale"); });
    } else {
      untilDone([&] { return stagedCountUp(dir_, "stale", true); });
    }
    publish(run + "/done-" + std::to_string(round) + "-" + std::to_string(childIndex()), "");
  }
}

// A lock file left by a crashed writer, met by eight processes at once, round after round: it is
// taken over by one of them only, and no increment is lost. Every other round the lock file is
// what a crashed staged save leaves: not empty, and on the disk a second name of the record.
TEST_P(StoreConformance, StaleLockTakenOverOnce) {
  if (isChild()) GTEST_SKIP();
  if (!GetParam().age) GTEST_SKIP() << "the backend can't age a file";
  ASSERT_TRUE(Put(dir_, Orders, "stale", R"({"count":0})", ""));
  const std::string lockFile = recPath(dir_, Orders, "stale") + ".lock";
  const std::string run = scratch_ + "/run";
  fs::create_directories(run);
  auto pids = spawnChildren("StaleLockChild", kWriters, dir_, run);
  bool lost = false;
  for (int round = 0; round < kStaleRounds && !lost; ++round) {
    const std::string record = recPath(dir_, Orders, "stale");
    if (round % 2 == 0) {
      ASSERT_TRUE(WriteFile(lockFile, ""));
    } else if (route(lockFile).onDisk()) {
      ASSERT_EQ(::link(record.c_str(), lockFile.c_str()), 0) << std::strerror(errno);
    } else {
      ASSERT_TRUE(WriteFile(lockFile, *Read(record)));
    }
    GetParam().age(dir_, lockFile, 30);
    publish(run + "/go-" + std::to_string(round), std::to_string(wallNanos() + 20'000'000));
    for (int c = 0; c < kWriters; ++c) {
      ASSERT_TRUE(waitForFile(run + "/done-" + std::to_string(round) + "-" + std::to_string(c)));
    }
    auto rec = GetMapExact(dir_, Orders, "stale");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->get("count").numberText(), std::to_string(kWriters * (round + 1))) << "round " << round;
    lost = rec->get("count").numberText() != std::to_string(kWriters * (round + 1));
  }
  if (lost) {
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
  }
  for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
}

// Run only as a child of KilledWriterLeavesWholeRecords: counts up for ever (a write, a staged
// save, an update in turn), noting each value before it writes it ("t") and once the write is
// acknowledged ("a"), until it is killed.
TEST_P(StoreConformance, CrashChild) {
  if (!isChild()) GTEST_SKIP() << "child of KilledWriterLeavesWholeRecords";
  const std::string pad(20000, 'p');
  int fd = ::open((childRun() + "/acks").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  while (true) {
    auto rec = GetMapExact(dir_, Orders, "crash");
    ASSERT_TRUE(rec);
    int64_t n = *rec->get("n").asInt() + 1;
    std::string intent = "t " + std::to_string(n) + "\n";
    ASSERT_EQ(::write(fd, intent.data(), intent.size()), static_cast<ssize_t>(intent.size()));
    const std::string next = R"({"n":)" + std::to_string(n) + R"(,"pad":")" + pad + R"("})";
    if (n % 3 == 0) {
      ASSERT_TRUE(Write(dir_, Orders, "crash", next));
    } else if (n % 3 == 1) {
      Staged staged = Stage(dir_, Orders, "crash", next, "test");
      auto held = Lock(dir_, Orders, "crash");
      ASSERT_TRUE(held) << held.error().message();
      auto put = PutStaged(dir_, Orders, "crash", staged, AnyRev);
      ASSERT_TRUE(put) << put.error().message();
    } else {
      auto r = Update(dir_, Orders, "crash", "gone", "test", [&](json::Value& v) {
        v.set("n", n);
        return ok();
      });
      ASSERT_TRUE(r) << r.error().message();
    }
    std::string line = "a " + std::to_string(n) + "\n";
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
}

// A writer killed at any moment leaves every record whole: the last acknowledged value or one
// that was being written, never a part.
TEST_P(StoreConformance, KilledWriterLeavesWholeRecords) {
  if (isChild()) GTEST_SKIP();
  const std::string pad(20000, 'p');
  ASSERT_TRUE(Put(dir_, Orders, "crash", R"({"n":0,"pad":")" + pad + R"("})", ""));
  const std::string run = scratch_ + "/run";
  fs::create_directories(run);
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < kCrashRounds; ++round) {
    auto pids = spawnChildren("CrashChild", 1, dir_, run);
    ASSERT_EQ(pids.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 80));
    ::kill(pids[0], SIGKILL);
    ::waitpid(pids[0], nullptr, 0);
    // A database finishes a statement that a killed client sent: let it land first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int64_t acked = 0, tried = 0;
    std::ifstream acks(run + "/acks");
    for (std::string line; std::getline(acks, line);) {
      if (line.size() < 3) continue;
      (line[0] == 'a' ? acked : tried) = std::stoll(line.substr(2));
    }
    auto rec = GetMapExact(dir_, Orders, "crash");
    ASSERT_TRUE(rec) << "round " << round << ": " << rec.error().message();
    int64_t n = *rec->get("n").asInt();
    EXPECT_TRUE(n >= acked && n <= std::max(acked, tried))
        << "round " << round << ": stored " << n << ", acknowledged " << acked << ", tried " << tried;
    EXPECT_EQ(rec->get("pad").str(), pad);
    // The killed writer's lock would hold the next round up for the stale age.
    (void)Remove(recPath(dir_, Orders, "crash") + ".lock");
  }
}

TEST_P(StoreConformance, BlobUploads) {
  const int64_t limit = 100;
  std::string exact(limit, 'x');
  std::string over(limit + 1, 'y');
  StringReader empty("");
  EXPECT_TRUE(PutBlobFrom(dir_, Documents, "e.pdf", empty, limit).second.error().is(ErrEmpty));
  StringReader big(over);
  auto [taken, st] = PutBlobFrom(dir_, Documents, "d.pdf", big, limit);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrTooBig));
  EXPECT_EQ(taken, limit + 1);
  EXPECT_FALSE(HasBlob(dir_, Documents, "d.pdf"));
  EXPECT_FALSE(HasBlob(dir_, Documents, "e.pdf"));

  StringReader fits(exact);
  auto stored = PutBlobFrom(dir_, Documents, "d.pdf", fits, limit);
  ASSERT_TRUE(stored.second);
  EXPECT_EQ(stored.first, limit);
  StringReader big2(over);
  EXPECT_FALSE(PutBlobFrom(dir_, Documents, "d.pdf", big2, limit).second);
  EXPECT_EQ(*GetBlob(dir_, Documents, "d.pdf"), exact);  // a refused upload keeps the old blob
  EXPECT_EQ(leftovers(scratch_), std::vector<std::string>{});

  // Listing: every file whatever its ending, folders left out, sorted by name.
  ASSERT_TRUE(PutBlob(dir_, Documents, "x.jpg", "j"));
  ASSERT_TRUE(Write(dir_, Documents, "r", "{}"));
  ASSERT_TRUE(MkdirAll(FolderOf(dir_, Documents) + "/sub"));
  auto list = ListBlobs(dir_, Documents);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (auto& b : *list) names.push_back(b.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"d.pdf", "r.json", "x.jpg"}));
  EXPECT_TRUE(StatBlob(dir_, Documents, "sub"));
  EXPECT_TRUE(OpenBlob(dir_, Documents, "sub").error().is(ErrNotFound));

  auto opened = OpenBlob(dir_, Documents, "d.pdf");
  ASSERT_TRUE(opened);
  std::string head(10, '\0');
  EXPECT_EQ(*opened->file->Read(std::span<char>(head.data(), head.size())), 10u);
  EXPECT_EQ(head, exact.substr(0, 10));
  EXPECT_EQ(opened->info.Size, limit);
  ASSERT_TRUE(opened->file->Close());

  ASSERT_TRUE(MoveBlob(dir_, Documents, "x.jpg", SurveyPhotos.Sub("s1"), "x.jpg"));
  EXPECT_EQ(*GetBlob(dir_, SurveyPhotos.Sub("s1"), "x.jpg"), "j");
  EXPECT_FALSE(HasBlob(dir_, Documents, "x.jpg"));
  EXPECT_FALSE(HasColl(dir_, CheckPhotos));
  EXPECT_TRUE(ListBlobs(dir_, CheckPhotos).error().is(ErrNotFound));
  EXPECT_TRUE(GetBlob(dir_, Coll{"bad", "a/../b"}, "x").error().is(ErrBadID));
}

}  // namespace tessary::store::testing
