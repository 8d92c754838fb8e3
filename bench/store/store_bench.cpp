// The store's record operations against a baseline of the bare file operations the store makes
// on the disk (write a temporary file, sync it, rename it; read a file; list and read a folder),
// in the same run, as adjacent short samples over many rounds. Prints each operation's CPU and
// wall time as ratios to its baseline (median and spread of the rounds), and the disk's sync
// latency apart.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/common/adjacent.h"
#include "bench/common/freshfs.h"
#include "shared/store/records.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary::store;

const std::string kRecord =
    R"({"id":"o1","status":"new","customer":"Acme Hardware","lines":[{"qty":2,"price":1250}],"note":"rekey front door"})";
constexpr int kListSize = 1000;

// A file system made for the run: the write pairs lean on the disk's allocation of new files.
tessary::bench::FreshFS& fresh() {
  static tessary::bench::FreshFS f;
  static const bool made = f.make("bench-store", 300e6);
  (void)made;
  return f;
}

std::string& dataDir() {
  static std::string dir = [] {
    fs::path under = fresh().root().empty() ? fs::temp_directory_path() : fresh().root();
    std::string tmpl = (under / "bench-store-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
  }();
  return dir;
}

// The orders folder, made on first use: the benchmarks run in random order.
std::string ordersFolder() {
  static std::string folder = [] {
    std::string f = FolderOf(dataDir(), Orders);
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

std::string readWholeFd(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::string readWhole(const std::string& p) { return readWholeFd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }

void rawWrite(const std::string& p, const std::string& data, int64_t i) {
  std::string tmp = p + ".bench." + std::to_string(i) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (::write(fd, data.data(), data.size()) < 0) std::abort();
  ::fdatasync(fd);
  ::close(fd);
  ::rename(tmp.c_str(), p.c_str());
}

void BM_BaselinePut(benchmark::State& state) {
  std::string p = ordersFolder() + "/raw.json";
  int64_t i = 0;
  for (auto _ : state) rawWrite(p, kRecord, i++);
}

// The record id written once through the store: its revision, or "" when the run was ended.
std::string firstRev(benchmark::State& state, const char* id) {
  auto first = Put(dataDir(), Orders, id, kRecord, AnyRev);
  if (!first) state.SkipWithError(first.error().message().c_str());
  return first ? *first : "";
}

void BM_Put(benchmark::State& state) {
  std::string rev = firstRev(state, "o1");
  if (rev.empty()) return;
  for (auto _ : state) {
    auto r = Put(dataDir(), Orders, "o1", kRecord, rev);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    rev = *r;
  }
}

// A save as the dispatch program makes it: the content written ahead, then the record's lock, the
// stored record read, and the revision test and rename.
void BM_PutStaged(benchmark::State& state) {
  std::string rev = firstRev(state, "o3");
  if (rev.empty()) return;
  for (auto _ : state) {
    Staged staged = Stage(dataDir(), Orders, "o3", kRecord);
    auto lock = Lock(dataDir(), Orders, "o3");
    if (!lock) {
      state.SkipWithError(lock.error().message().c_str());
      break;
    }
    auto cur = GetRev(dataDir(), Orders, "o3");
    if (!cur || cur->second != rev) {
      state.SkipWithError("the record changed");
      break;
    }
    auto r = PutStaged(dataDir(), Orders, "o3", staged, rev);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      break;
    }
    rev = *r;
  }
}

void BM_Write(benchmark::State& state) {
  for (auto _ : state) {
    if (!Write(dataDir(), Orders, "o2", kRecord)) state.SkipWithError("write failed");
  }
}

void BM_BaselineGet(benchmark::State& state) {
  std::string p = ordersFolder() + "/raw.json";
  rawWrite(p, kRecord, -1);
  for (auto _ : state) benchmark::DoNotOptimize(readWhole(p));
}

void BM_Get(benchmark::State& state) {
  (void)Write(dataDir(), Orders, "o1", kRecord);
  for (auto _ : state) benchmark::DoNotOptimize(GetRev(dataDir(), Orders, "o1"));
}

void fillList() {
  static bool done = false;
  if (done) return;
  for (int i = 0; i < kListSize; ++i) (void)Write(dataDir(), Quotes, "q" + std::to_string(i), kRecord);
  done = true;
}

void BM_BaselineList(benchmark::State& state) {
  fillList();
  std::string folder = FolderOf(dataDir(), Quotes);
  for (auto _ : state) {
    // Each file opened relative to the open folder, as the store does.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = ::fdopendir(dfd);
    std::map<std::string, std::string> files;
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.ends_with(".json")) files.emplace(n, readWholeFd(::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC)));
    }
    ::closedir(d);
    benchmark::DoNotOptimize(files);
  }
}

void BM_List(benchmark::State& state) {
  fillList();
  for (auto _ : state) {
    auto l = List(dataDir(), Quotes);
    if (!l || l->size() != kListSize) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(l);
  }
}

void BM_BaselinePatch(benchmark::State& state) {
  std::string p = ordersFolder() + "/rawp.json";
  rawWrite(p, kRecord, -2);
  int64_t i = 0;
  for (auto _ : state) {
    std::string data = readWhole(p);
    rawWrite(p, data, i++);
  }
}

void BM_Patch(benchmark::State& state) {
  (void)Write(dataDir(), Orders, "p1", R"({"count":0})");
  for (auto _ : state) {
    auto r = Update(dataDir(), Orders, "p1", "gone", "bench", [](tessary::json::Value& rec) {
      auto count = rec.get("count").asInt();
      if (!count) return tessary::Status(std::unexpected(count.error()));
      rec.set("count", *count + 1);
      return tessary::ok();
    });
    if (!r) state.SkipWithError(r.error().message().c_str());
  }
}

// The disk's own sync latency, reported apart: the write pairs' wall ratios lean on it.
void BM_Sync(benchmark::State& state) {
  std::string p = ordersFolder() + "/sync.probe";
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  for (auto _ : state) {
    if (::pwrite(fd, kRecord.data(), kRecord.size(), 0) < 0 || ::fdatasync(fd) != 0) state.SkipWithError("sync failed");
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("bench_store: store operations against the bare file operations (target: 1.5x or less in wall time), on "
              "%s\n",
              fresh().said().c_str());
  tessary::bench::runAdjacent(argc, argv,
                              {{"put", BM_Put, BM_BaselinePut, 1.5, true},
                               {"put staged", BM_PutStaged, BM_BaselinePut, 1.5, true},
                               {"write", BM_Write, BM_BaselinePut, 1.5, true},
                               {"get", BM_Get, BM_BaselineGet, 1.5, true},
                               {"list 1000", BM_List, BM_BaselineList, 1.5, true},
                               {"patch", BM_Patch, BM_BaselinePatch, 1.5, true}},
                              BM_Sync);
  std::error_code ec;
  fs::remove_all(dataDir(), ec);
  benchmark::Shutdown();
  return tessary::bench::exitCode();
}
