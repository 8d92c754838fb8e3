#include "shared/store/mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "shared/store/disk.h"
#include "shared/store/path.h"

namespace tessary::store {

const ErrorKind ErrMoved{"this shop's data moved to the shop's database"};

namespace {

struct MountEntry {
  std::string root;
  std::shared_ptr<FS> fs;
};

struct State {
  std::shared_mutex mountMu;
  std::vector<MountEntry> mounts;              // longest root first
  std::set<std::string, std::less<>> checked;  // folders probed without result
  Opener discover;
  // Written under mountMu; read without it by route, which then needs no lock while nothing but
  // the disk is in use.
  std::atomic<bool> anyDB{false};
  // Moves on, under the write side of mountMu, whenever a mount, the probed folders or the opener
  // change: a thread's last route stands while it stays.
  std::atomic<uint64_t> routeEpoch{0};

  std::mutex rootMu;
  std::set<std::string> roots;
  // Moves on when the noted roots are forgotten (tests), so no thread trusts its last one.
  std::atomic<uint64_t> rootsEpoch{0};

  std::mutex movedMu;
  std::function<void(const std::string&)> onMoved;
};

State& st() {
  static State* s = new State;  // never destroyed: used from detached threads and at exit
  return *s;
}

const std::shared_ptr<FS>& disk() {
  static const std::shared_ptr<FS> d = makeDiskFS();
  return d;
}

// The sub-path of path inside root, or nullopt. Both are cleaned.
std::optional<std::string> under(std::string_view root, std::string_view path) {
  if (path == root) return std::string();
  const size_t cut = !root.empty() && root.back() == '/' ? root.size() : root.size() + 1;
  if (path.size() <= cut || !path.starts_with(root) || path[cut - 1] != '/') return std::nullopt;
  std::string_view rest = path.substr(cut);
  for (size_t i = 0; i <= rest.size();) {
    size_t j = std::min(rest.find('/', i), rest.size());
    if (rest.substr(i, j - i) == "..") return std::nullopt;
    i = j + 1;
  }
  return std::string(rest);
}

// The last element and the folder of a cleaned path, without copies.
std::string_view lastElement(std::string_view cleaned) {
  size_t i = cleaned.rfind('/');
  return i == std::string_view::npos ? cleaned : cleaned.substr(i + 1);
}
std::string_view folderOf(std::string_view cleaned) {
  size_t i = cleaned.rfind('/');
  if (i == std::string_view::npos) return ".";
  if (i == 0) return "/";
  return cleaned.substr(0, i);
}

// With mountMu held (either side).
std::optional<Routed> inMountLocked(const std::string& cleaned) {
  for (const auto& m : st().mounts) {
    if (auto sub = under(m.root, cleaned)) return Routed{m.fs, *sub};
  }
  return std::nullopt;
}

// With the write side held.
void addMount(const std::string& root, std::shared_ptr<FS> fsys) {
  auto& s = st();
  s.routeEpoch.fetch_add(1, std::memory_order_release);
  for (auto& m : s.mounts) {
    if (m.root == root) {
      m.fs = std::move(fsys);
      return;
    }
  }
  s.mounts.push_back({root, std::move(fsys)});
  std::stable_sort(s.mounts.begin(), s.mounts.end(),
                   [](const MountEntry& a, const MountEntry& b) { return a.root.size() > b.root.size(); });
  s.checked.clear();
  s.anyDB = true;
}

// Reads a pointer file or marker straight from the disk, ignoring one that another user could
// have planted: it must be owned by root or by us and not be writable by group or others.
Result<std::string> readTrusted(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errnoError("open", path, errno));
  struct stat sb {};
  bool trusted = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && (sb.st_mode & 022) == 0 &&
                 (sb.st_uid == 0 || sb.st_uid == ::geteuid());
  ::close(fd);
  if (!trusted)
    return fail(Error::path("open", path, Error::msg("not trusted: writable by others or foreign owner")));
  return disk()->ReadFile(path);
}

void startOnMoved(const std::string& folder) {
  std::function<void(const std::string&)> cb;
  {
    std::lock_guard lock(st().movedMu);
    cb = st().onMoved;
  }
  if (cb) std::thread([cb, folder] { cb(folder); }).detach();
}

// Walks from folder up to the top looking for a pointer file or a moved marker. Holds the write
// side of mountMu for the whole walk, the opener call included.
bool lookFor(const std::string& start) {
  auto& s = st();
  std::vector<std::string> walked;
  std::string movedFolder;
  bool found = false;
  {
    std::unique_lock lock(s.mountMu);
    std::string folder = start;
    while (true) {
      if (s.checked.contains(folder)) break;
      if (auto ptr = readTrusted(joinPath(folder, kPointerFile))) {
        std::shared_ptr<FS> fsys;
        if (!s.discover) {
          fsys = Broken(Error::msg("no database named"));
        } else if (auto opened = s.discover(folder, *ptr); !opened) {
          fsys = Broken(opened.error());
        } else if (*opened == nullptr) {
          fsys = Broken(Error::msg("no database named"));
        } else {
          fsys = *opened;
        }
        addMount(folder, std::move(fsys));
        found = true;
        break;
      }
      if (auto marker = readTrusted(joinPath(folder, kMovedFile))) {
        addMount(folder, Broken(Error(ErrMoved, movedText(*marker))));
        movedFolder = folder;
        found = true;
        break;
      }
      walked.push_back(folder);
      std::string parent = dirName(folder);
      if (parent == folder) break;
      folder = parent;
    }
    if (!found) {
      for (auto& w : walked) s.checked.insert(std::move(w));
      s.routeEpoch.fetch_add(1, std::memory_order_release);
    }
  }
  if (!movedFolder.empty()) startOnMoved(movedFolder);
  return found;
}

class BrokenFS : public FS, public BulkFS, public CasFS {
 public:
  explicit BrokenFS(Error err) : err_(std::move(err)) {}
  Status MkdirAll(const std::string& p) override { return fail(errFor("mkdir", p)); }
  Result<Opened> Open(const std::string& p) override { return fail(errFor("open", p)); }
  Result<std::vector<DirEntry>> ReadDir(const std::string& p) override { return fail(errFor("readdir", p)); }
  Result<std::string> ReadFile(const std::string& p) override { return fail(errFor("read", p)); }
  Status Remove(const std::string& p) override { return fail(errFor("remove", p)); }
  Status RemoveAll(const std::string& p) override { return fail(errFor("remove", p)); }
  Status Rename(const std::string& from, const std::string&) override { return fail(errFor("rename", from)); }
  Result<FileInfo> Stat(const std::string& p) override { return fail(errFor("stat", p)); }
  Status WriteFile(const std::string& p, std::string_view, bool) override { return fail(errFor("write", p)); }
  Result<std::vector<FileData>> ReadDirFiles(const std::string& dir, const std::string&) override {
    return fail(errFor("readdir", dir));
  }
  Result<std::string> WriteFileIfRev(const std::string& p, std::string_view, const std::string&) override {
    return fail(errFor("write", p));
  }
  Status RemoveIfRev(const std::string& p, const std::string&) override { return fail(errFor("remove", p)); }

 private:
  Error errFor(const char* op, const std::string& path) const {
    if (err_.is(ErrMoved)) return err_;
    return Error::path(op, path, Error::wrap("the database could not be opened", err_));
  }
  Error err_;
};

class Guarded : public FS, public BulkFS {
 public:
  Guarded(std::shared_ptr<FS> fs, std::function<Status()> check)
      : fs_(std::move(fs)), check_(std::move(check)) {}
  Status MkdirAll(const std::string& p) override {
    if (auto c = check_(); !c) return c;
    return fs_->MkdirAll(p);
  }
  Result<Opened> Open(const std::string& p) override { return fs_->Open(p); }
  Result<std::vector<DirEntry>> ReadDir(const std::string& p) override { return fs_->ReadDir(p); }
  Result<std::string> ReadFile(const std::string& p) override { return fs_->ReadFile(p); }
  Status Remove(const std::string& p) override {
    if (auto c = check_(); !c) return c;
    return fs_->Remove(p);
  }
  Status RemoveAll(const std::string& p) override {
    if (auto c = check_(); !c) return c;
    return fs_->RemoveAll(p);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    if (auto c = check_(); !c) return c;
    return fs_->Rename(from, to);
  }
  Result<FileInfo> Stat(const std::string& p) override { return fs_->Stat(p); }
  Status WriteFile(const std::string& p, std::string_view data, bool excl) override {
    if (auto c = check_(); !c) return c;
    return fs_->WriteFile(p, data, excl);
  }
  Result<std::vector<FileData>> ReadDirFiles(const std::string& dir, const std::string& suffix) override {
    auto* bulk = dynamic_cast<BulkFS*>(fs_.get());
    if (bulk == nullptr) return failMsg("no bulk read");
    return bulk->ReadDirFiles(dir, suffix);
  }

 protected:
  std::shared_ptr<FS> fs_;
  std::function<Status()> check_;
};

// A guard around a file system that can write by revision offers that too (and the replace that
// honours the lock file, where the file system has it).
class GuardedCas : public Guarded, public CasFS, public LockedCasFS {
 public:
  using Guarded::Guarded;
  Result<std::string> WriteFileIfRev(const std::string& p, std::string_view data,
                                     const std::string& ifRev) override {
    if (auto c = check_(); !c) return fail(c.error());
    return dynamic_cast<CasFS*>(fs_.get())->WriteFileIfRev(p, data, ifRev);
  }
  Status RemoveIfRev(const std::string& p, const std::string& rev) override {
    if (auto c = check_(); !c) return c;
    return dynamic_cast<CasFS*>(fs_.get())->RemoveIfRev(p, rev);
  }
  Result<std::optional<std::string>> ReplaceIfRevUnlocked(const std::string& p, std::string_view data,
                                                          const std::string& ifRev,
                                                          const std::string& LockPath) override {
    auto* inner = dynamic_cast<LockedCasFS*>(fs_.get());
    if (inner == nullptr) return std::nullopt;
    if (auto c = check_(); !c) return fail(c.error());
    return inner->ReplaceIfRevUnlocked(p, data, ifRev, LockPath);
  }
};

}  // namespace

bool Routed::onDisk() const { return fs == disk(); }

std::shared_ptr<FS> Disk() { return disk(); }

void Mount(const std::string& root, std::shared_ptr<FS> fsys) {
  std::unique_lock lock(st().mountMu);
  addMount(cleanPath(root), std::move(fsys));
}

void DiscoverWith(Opener open) {
  auto& s = st();
  std::unique_lock lock(s.mountMu);
  s.discover = std::move(open);
  s.anyDB = true;
  s.checked.clear();
  s.routeEpoch.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<FS> Broken(Error err) { return std::make_shared<BrokenFS>(std::move(err)); }

std::shared_ptr<FS> Guard(std::shared_ptr<FS> fsys, std::function<Status()> check) {
  if (dynamic_cast<CasFS*>(fsys.get()) != nullptr)
    return std::make_shared<GuardedCas>(std::move(fsys), std::move(check));
  return std::make_shared<Guarded>(std::move(fsys), std::move(check));
}

void SetOnMoved(std::function<void(const std::string& folder)> onMoved) {
  std::lock_guard lock(st().movedMu);
  st().onMoved = std::move(onMoved);
}

std::string MovedNote(const std::string& dataDir) {
  if (dataDir.empty()) return "";
  auto content = readTrusted(joinPath(dataDir, kMovedFile));
  if (!content) return "";
  return movedText(*content);
}

std::string unreachableText(const std::string& dataDir, std::string_view folderText) {
  if (dataDir.empty()) return std::string(folderText);
  noteRoot(dataDir);
  // A shop that moved to the database answers as its folder does, with the moved note.
  if (route(dataDir).onDisk() || !MovedNote(dataDir).empty()) return std::string(folderText);
  return std::string(kDatabaseUnreachable);
}

namespace {

Routed routeNow(const std::string& path) {
  auto& s = st();
  std::string cleaned = cleanPath(path);
  std::string_view base = lastElement(cleaned);
  if (base == kPointerFile || base == kMovedFile) return Routed{disk(), std::move(cleaned)};
  bool probe = false;
  {
    std::shared_lock lock(s.mountMu);
    if (auto r = inMountLocked(cleaned)) return std::move(*r);
    probe = s.discover && !s.checked.contains(folderOf(cleaned));
  }
  if (probe && lookFor(std::string(folderOf(cleaned)))) {
    std::shared_lock lock(s.mountMu);
    if (auto r = inMountLocked(cleaned)) return std::move(*r);
  }
  return Routed{disk(), std::move(cleaned)};
}

}  // namespace

Routed route(const std::string& path) {
  auto& s = st();
  if (!s.anyDB.load(std::memory_order_acquire) || path.empty()) return Routed{disk(), path};
  // A save routes its record's, its lock's, its backup's and its folder's paths, some more than
  // once, and a feed's stamps route its fourteen folders and the folders above those missing:
  // each thread keeps the last few dozen found on the disk while the routing stays as it was (a
  // database's file system is never kept alive here).
  struct Known {
    std::string path, cleaned;
  };
  struct Last {
    uint64_t epoch = 0;
    std::array<Known, 32> known;
    size_t next = 0;
  };
  thread_local Last last;
  const uint64_t epoch = s.routeEpoch.load(std::memory_order_acquire);
  if (last.epoch != epoch) {
    for (auto& k : last.known) k.path.clear();
    last.epoch = epoch;
  }
  for (const auto& k : last.known)
    if (!k.path.empty() && k.path == path) return Routed{disk(), k.cleaned};
  Routed r = routeNow(path);
  if (r.onDisk()) {
    Known& k = last.known[last.next];
    last.next = (last.next + 1) % last.known.size();
    k.path.assign(path);
    k.cleaned.assign(r.path);
  }
  return r;
}

void noteRoot(const std::string& dataDir) {
  if (dataDir.empty()) return;
  auto& s = st();
  // Each thread keeps the root it noted last: the same data folder again needs no lock.
  struct Last {
    uint64_t epoch = 0;
    std::string dir;
  };
  thread_local Last last;
  const uint64_t epoch = s.rootsEpoch.load(std::memory_order_acquire);
  if (last.epoch == epoch && !last.dir.empty() && last.dir == dataDir) return;
  std::string folder = cleanPath(dataDir);
  {
    std::lock_guard lock(s.rootMu);
    bool added = s.roots.insert(folder).second;
    last = Last{epoch, dataDir};
    if (!added) return;
  }
  bool probe = false;
  {
    std::shared_lock lock(s.mountMu);
    probe = s.discover && !s.checked.contains(folder) && !inMountLocked(folder);
  }
  if (probe) lookFor(folder);
  // What this computer's processes that were killed left there goes at the first use.
  if (route(folder).onDisk()) sweepGoneWritersBelow(folder);
}

bool samePath(std::string_view a, std::string_view b) { return cleanPath(a) == cleanPath(b); }

void resetRoutingForTest() {
  auto& s = st();
  {
    std::unique_lock lock(s.mountMu);
    s.mounts.clear();
    s.checked.clear();
    s.discover = nullptr;
    s.anyDB = false;
    s.routeEpoch.fetch_add(1, std::memory_order_release);
  }
  {
    std::lock_guard lock(s.rootMu);
    s.roots.clear();
    s.rootsEpoch.fetch_add(1, std::memory_order_release);
  }
  SetOnMoved(nullptr);
}

}  // namespace tessary::store
