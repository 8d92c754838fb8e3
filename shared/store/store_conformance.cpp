#include "shared/store/store_conformance.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "shared/core/clock.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/testfs.h"

extern char** environ;

namespace tessary::store::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildDirEnv = "TESSARY_STORE_CHILD_DIR";
constexpr int kWriters = 8;
constexpr int kPatchesEach = 200;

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
    if (n.ends_with(".tmp") || n.ends_with(".upload") || n.ends_with(".lock")) out.push_back(it->path().string());
  }
  return out;
}

Status increment(json::Value& rec) {
  auto n = rec.get("count").asInt();
  rec.set("count", (n ? *n : 0) + 1);
  return ok();
}

}  // namespace

ConformanceTarget diskTarget() {
  return {"Disk", [](const std::string& scratch) { return scratch + "/data"; }, nullptr};
}

ConformanceTarget dirFSTarget() {
  auto attach = [](const std::string& dataDir) { Mount(dataDir, makeDirFS(dirName(dataDir) + "/backend")); };
  return {"DirFS",
          [attach](const std::string& scratch) {
            std::string dataDir = scratch + "/data";
            attach(dataDir);
            return dataDir;
          },
          attach};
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
  ASSERT_TRUE(WriteFile(FolderOf(dir_, Quotes) + "/b.txt", "text"));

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
}

TEST_P(StoreConformance, SameSizeWritesGetNewRevisions) {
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
  const std::string original = "{\n  \"z\": 1.50,\n  \"a\": 2e2,\n  \"big\": 12345678901234567890,\n  \"n\": 0\n}";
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

// Run only as a child of PatchFromEightProcesses.
TEST_P(StoreConformance, PatchChild) {
  if (std::getenv(kChildDirEnv) == nullptr) GTEST_SKIP() << "child of PatchFromEightProcesses";
  for (int i = 0; i < kPatchesEach; ++i) {
    while (true) {
      auto r = Update(dir_, Orders, "counter", "gone", "test", increment);
      if (r) break;
      // Busy is the one failure a caller may retry; anything else ends the child.
      ASSERT_TRUE(r.error().is(ErrBusy)) << r.error().message();
    }
  }
}

TEST_P(StoreConformance, PatchFromEightProcesses) {
  if (std::getenv(kChildDirEnv) != nullptr) GTEST_SKIP();
  ASSERT_TRUE(Put(dir_, Orders, "counter", R"({"count":0})", ""));
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info->name();  // "PatchFromEightProcesses/<n>"
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + ".PatchChild" +
                       name.substr(name.find('/'));
  std::string env = std::string(kChildDirEnv) + "=" + dir_;
  std::vector<std::string> envs{env};
  for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<pid_t> pids;
  for (int i = 0; i < kWriters; ++i) {
    char brief[] = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), brief, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, status " << status;
  }
  auto rec = GetMapExact(dir_, Orders, "counter");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->get("count").numberText(), std::to_string(kWriters * kPatchesEach));
  EXPECT_EQ(leftovers(scratch_), std::vector<std::string>{});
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
