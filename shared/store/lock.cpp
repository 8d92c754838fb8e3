// The record lock: a lock file created exclusively, shared by every process and computer, and
// inside this process a per-path owner so that threads queue without polling and the holding
// thread may take the lock again (Put under a caller's Lock). Its existence is what counts: on
// the disk a save staged by the locking thread makes the staged file the lock file (no new file;
// its rename over the record lets go of it), otherwise it is a new empty file. On the disk the
// holder keeps the file open and flock'ed while it holds it, so a holder killed on this computer
// is told from a live one at once instead of by the file's age.

#include <unistd.h>

#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "shared/store/disk.h"
#include "shared/store/diskio.h"
#include "shared/store/lockfile.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/seams.h"

namespace tessary::store {
namespace {

// The whole wait, the queue inside this process and the file tries together.
constexpr auto kWaitLimit = std::chrono::seconds(5);
constexpr auto kRetryWait = std::chrono::milliseconds(50);
constexpr auto kStaleAge = std::chrono::seconds(20);


using Deadline = std::chrono::steady_clock::time_point;

struct LocalLock {
  explicit LocalLock(std::string k) : key(std::move(k)) {}
  const std::string key;  // its lock file: its name in localLocks
  // Owner and depth stay set until the lock file is gone again, so a thread that queues behind
  // the holder never meets the holder's file, and nobody clears a successor's ownership.
  std::thread::id owner;
  int depth = 0;
  int waiters = 0;
  // Takers are served in the order they came (a releasing thread that asks again queues behind
  // the ones already waiting): tickets, with those whose wait ran out skipped.
  uint64_t nextTicket = 0, turn = 0;
  std::set<uint64_t> gaveUp;
  std::string fileRev;  // revision of our lock file, so release never removes a successor's
  int heldFd = -1;      // on the disk: holds our lock file (diskCreateLock) until it is removed
  std::condition_variable cv;
};

std::mutex localMu;
std::map<std::string, std::shared_ptr<LocalLock>> localLocks;  // guarded by localMu

// Hands the lock to the next thread of this process (or forgets the path). With localMu held.
void nextTurnLocked(LocalLock& l) {
  ++l.turn;
  while (l.gaveUp.erase(l.turn) > 0) ++l.turn;
}

void handOnLocked(const std::string& key, const std::shared_ptr<LocalLock>& l) {
  l->owner = std::thread::id();
  l->depth = 0;
  nextTurnLocked(*l);
  if (l->waiters > 0) {
    l->cv.notify_all();  // the one whose turn it is goes on
  } else {
    localLocks.erase(key);
  }
}

void releaseLocal(const std::shared_ptr<LocalLock>& l) {
  const std::string& key = l->key;
  std::string rev;
  int heldFd = -1;
  {
    std::lock_guard g(localMu);
    if (l->depth > 1) {
      --l->depth;
      return;
    }
    rev = std::exchange(l->fileRev, "");
    heldFd = std::exchange(l->heldFd, -1);
  }
  if (!rev.empty()) {
    // Remove only our own lock file: one taken over as stale by another computer stays.
    auto r = route(key);
    if (auto* cas = dynamic_cast<CasFS*>(r.fs.get())) {
      (void)cas->RemoveIfRev(r.path, rev);
    } else if (auto info = r.fs->Stat(r.path); info && FileRev(*info) == rev) {
      (void)r.fs->Remove(r.path);
    }
  }
  if (heldFd >= 0) ::close(heldFd);
  std::lock_guard g(localMu);
  handOnLocked(key, l);
}

void (*beforeTakeOver)() = nullptr;

// Removes a crashed writer's lock file, once, and never a fresh lock that another process made
// meanwhile (another revision): by revision in one step where the backend can, else every taker
// of the same stale file first claims a marker named after that file's revision, so of several
// processes that saw it only one removes it. On the disk a revision (time and size) can be a
// fresh lock's too, made within the same clock tick: there the name must still hold the very
// file judged (judgedFd, open). True when the stale file is gone.
bool takeOverStale(const std::string& key, const FileInfo& stale, int judgedFd) {
  const std::string staleRev = FileRev(stale);
  auto r = route(key);
  if (auto* cas = dynamic_cast<CasFS*>(r.fs.get())) {
    // A backend that removes by revision does it in one step: no marker needed.
    if (cas->RemoveIfRev(r.path, staleRev)) return true;
    auto cur = r.fs->Stat(r.path);
    return !cur && cur.error().is(ErrNotFound);
  }
  const std::string marker = key + "." + staleRev + ".takeover";
  if (auto m = fsWrite(marker, "", true); !m) {
    if (m.error().is(ErrExists)) {
      // A marker lives for a moment; an old one is left by a taker that died half-way.
      auto mi = fsStat(marker);
      if (mi && now() - mi->mtime > kStaleAge) (void)fsRemove(marker);
    }
    return false;
  }
  if (auto hook = std::exchange(beforeTakeOver, nullptr)) hook();
  bool gone = false;
  if (auto again = fsStat(key); again && FileRev(*again) == staleRev) {
    if (judgedFd < 0 || diskStillNames(r.path, judgedFd)) gone = fsRemove(key).has_value();
  } else if (!again && again.error().is(ErrNotFound)) {
    gone = true;
  }
  (void)fsRemove(marker);
  return gone;
}

Error missingFolder(const std::string& folder) {
  return Error::path("lock", folder, Error(ErrNotFound, "the folder does not exist"));
}

// Takes the lock file: ErrBusy when it could not be had by the deadline, or the file system's
// own failure when it can't create files there at all. A missing folder of the lock file is
// made only when the folder above it exists: a lock never brings back a removed data folder.
Status takeFile(const std::string& key, Deadline deadline, std::string& rev, int& heldFd) {
  bool madeFolder = false;
  auto r = route(key);
  auto* cas = r.onDisk() ? nullptr : dynamic_cast<CasFS*>(r.fs.get());
  while (true) {
    // Create exclusively and learn the revision: one step on a backend that writes by revision.
    Status w;
    if (cas != nullptr) {
      auto made = cas->WriteFileIfRev(r.path, "", "");
      if (made) {
        rev = *made;
        return ok();
      }
      w = fail(made.error().is(ErrConflict) ? fileExists() : made.error());
    } else if (!r.onDisk()) {
      if (w = r.fs->WriteFile(r.path, "", true); w) {
        auto info = r.fs->Stat(r.path);
        rev = info ? FileRev(*info) : "";
        return ok();
      }
    } else {
      // A save staged by this thread lends its file as the lock file; else an empty one.
      auto made = diskLinkLock(r.path, heldFd);
      if (!made) made = diskCreateLock(r.path, heldFd);
      if (*made) {
        rev = std::move(**made);
        return ok();
      }
      w = fail(made->error());
    }
    if (w.error().is(ErrNotFound)) {
      std::string folder = dirName(key);
      // The folder is there: the miss was a passing one (a lock file removed as we looked).
      if (fsStat(folder) && std::chrono::steady_clock::now() < deadline) continue;
      if (madeFolder || !fsStat(dirName(folder))) return fail(missingFolder(folder));
      madeFolder = true;
      if (auto m = fsMkdirAll(folder); !m) return fail(m.error());
      continue;
    }
    if (!w.error().is(ErrExists)) return w;
    auto info = fsStat(key);
    if (info) {
      auto age = now() - info->mtime;
      // A holder on this computer that is gone (killed) is seen at once; others by age. One that
      // is alive keeps its lock however long it takes (a loaded disk can stall a save past the
      // age): only a crashed writer's lock is taken over.
      int judged = -1;
      const LockHolder holder = r.onDisk() ? diskLockHolder(r.path, &judged) : LockHolder::Unknown;
      Fd judgedFile(judged);
      bool stale = holder != LockHolder::Live && (age > kStaleAge || holder == LockHolder::Gone);
      if (stale && takeOverStale(key, *info, judgedFile.get())) continue;
    }
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return fail(ErrBusy);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryWait, left));
  }
}

// The in-process part of the lock: queues behind the other threads of this process. `again`
// tells that this thread held it already (the lock file is then taken too).
Result<std::shared_ptr<LocalLock>> takeLocal(const std::string& key, Deadline deadline, bool& again) {
  std::unique_lock g(localMu);
  auto& slot = localLocks[key];
  if (!slot) slot = std::make_shared<LocalLock>(key);
  std::shared_ptr<LocalLock> l = slot;
  again = l->depth > 0 && l->owner == std::this_thread::get_id();
  if (again) {
    ++l->depth;
    return l;
  }
  const uint64_t ticket = l->nextTicket++;
  ++l->waiters;
  bool got = l->cv.wait_until(g, deadline, [&] { return l->depth == 0 && l->turn == ticket; });
  --l->waiters;
  if (!got) {
    if (l->turn == ticket) {
      nextTurnLocked(*l);  // it came to us just as the wait ran out: the next in line goes on
      l->cv.notify_all();
    } else {
      l->gaveUp.insert(ticket);
    }
    if (l->depth == 0 && l->waiters == 0) localLocks.erase(key);
    return fail(ErrBusy);
  }
  l->owner = std::this_thread::get_id();
  l->depth = 1;
  return l;
}

}  // namespace

Result<Unlock> LockPath(const std::string& path) {
  // One key per file however the path is spelled, so the holder's own writes are re-entrant.
  return lockByFile(lockFileOf(path));
}

Result<Unlock> lockByFile(const std::string& key) {
  const Deadline deadline = std::chrono::steady_clock::now() + kWaitLimit;
  bool again = false;
  auto l = takeLocal(key, deadline, again);
  if (!l) return fail(l.error());
  if (again) return Unlock([l = *l] { releaseLocal(l); });
  std::string rev;
  int heldFd = -1;
  if (auto t = takeFile(key, deadline, rev, heldFd); !t) {
    std::lock_guard g(localMu);
    handOnLocked(key, *l);
    return fail(t.error());
  }
  {
    std::lock_guard g(localMu);
    (*l)->fileRev = rev;
    (*l)->heldFd = heldFd;
  }
  return Unlock([l = *l] { releaseLocal(l); });
}

void LockFileRevChanged(const std::string& path, const std::string& from, const std::string& to) {
  lockFileRevChanged(lockFileOf(path), from, to);
}

void lockFileRevChanged(const std::string& key, const std::string& from, const std::string& to) {
  std::lock_guard g(localMu);
  auto it = localLocks.find(key);
  if (it == localLocks.end()) return;
  LocalLock& l = *it->second;
  if (l.depth > 0 && l.owner == std::this_thread::get_id() && l.fileRev == from) l.fileRev = to;
}

void LockFileGone(const std::string& path) { lockFileGone(lockFileOf(path)); }

void lockFileGone(const std::string& key) {
  std::lock_guard g(localMu);
  auto it = localLocks.find(key);
  if (it == localLocks.end()) return;
  LocalLock& l = *it->second;
  if (l.depth > 0 && l.owner == std::this_thread::get_id()) l.fileRev.clear();
}

std::optional<Unlock> LockInProcess(const std::string& path) {
  const std::string key = lockFileOf(path);
  bool again = false;
  auto l = takeLocal(key, std::chrono::steady_clock::now() + kWaitLimit, again);
  if (!l) return std::nullopt;
  Unlock release([l = *l] { releaseLocal(l); });
  if (again) return std::nullopt;
  return release;
}

Result<Unlock> LockRecordPath(const std::string& dataDir, const std::string& path) {
  auto l = LockPath(path);
  if (l || !l.error().is(ErrNotFound) || dataDir.empty()) return l;
  // The record's folders are made below an existing data folder only (a collection that has
  // none yet); a missing data folder is reported, never made again.
  auto st = fsStat(dataDir);
  if (!st) {
    if (st.error().is(ErrNotFound)) {
      return fail(Error::path("lock", dataDir, Error(ErrNotFound, "the data folder does not exist")));
    }
    return fail(st.error());
  }
  if (!st->isDir) return fail(Error::path("lock", dataDir, Error::msg("the data folder is not a folder")));
  if (auto m = fsMkdirAll(dirName(path)); !m) return fail(m.error());
  return LockPath(path);
}

void setBeforeTakeOverForTest(void (*hook)()) { beforeTakeOver = hook; }

}  // namespace tessary::store
