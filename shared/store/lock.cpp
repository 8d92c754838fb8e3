// The record lock: a lock file created exclusively, shared by every process and computer, and
// inside this process a per-path owner so that threads queue without polling and the holding
// thread may take the lock again (Put under a caller's Lock).

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "shared/store/mount.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"
#include "shared/store/seams.h"

namespace tessary::store {
namespace {

constexpr int kTries = 100;
constexpr auto kRetryWait = std::chrono::milliseconds(50);
constexpr auto kStaleAge = std::chrono::seconds(20);

struct LocalLock {
  std::thread::id owner;
  int depth = 0;
  int waiters = 0;
  std::string fileRev;  // revision of our lock file, so release never removes a successor's
  std::condition_variable cv;
};

std::mutex localMu;
std::map<std::string, std::shared_ptr<LocalLock>> localLocks;  // guarded by localMu

void releaseLocal(const std::string& key, const std::shared_ptr<LocalLock>& l) {
  std::string rev;
  {
    std::lock_guard g(localMu);
    if (--l->depth > 0) return;
    rev = std::exchange(l->fileRev, "");
  }
  if (!rev.empty()) {
    // Remove only our own lock file: one taken over as stale by another computer stays.
    auto info = fsStat(key);
    if (info && FileRev(*info) == rev) (void)fsRemove(key);
  }
  std::lock_guard g(localMu);
  l->owner = std::thread::id();
  if (l->waiters > 0) {
    l->cv.notify_one();
  } else if (l->depth == 0) {
    localLocks.erase(key);
  }
}

// Takes the lock file: ErrBusy when it could not be had within the tries, or the file system's
// own failure when it can't create files there at all.
Status takeFile(const std::string& key, std::string& rev) {
  (void)fsMkdirAll(dirName(key));
  for (int i = 0; i < kTries; ++i) {
    auto w = fsWrite(key, "", true);
    if (w) {
      auto info = fsStat(key);
      rev = info ? FileRev(*info) : "";
      return ok();
    }
    if (!w.error().is(ErrExist)) return w;
    auto info = fsStat(key);
    if (info && now() - info->mtime > kStaleAge) {
      // A crashed writer's lock. Re-check right before removing, so a lock that another
      // process took over in the meantime is left alone.
      auto again = fsStat(key);
      if (again && FileRev(*again) == FileRev(*info)) (void)fsRemove(key);
      continue;
    }
    std::this_thread::sleep_for(kRetryWait);
  }
  return fail(ErrBusy);
}

}  // namespace

Result<Unlock> lockPath(const std::string& path) {
  const std::string key = path + ".lock";
  const auto deadline = std::chrono::steady_clock::now() + kTries * kRetryWait;
  std::shared_ptr<LocalLock> l;
  {
    std::unique_lock g(localMu);
    auto& slot = localLocks[key];
    if (!slot) slot = std::make_shared<LocalLock>();
    l = slot;
    if (l->depth > 0 && l->owner == std::this_thread::get_id()) {
      ++l->depth;
      return Unlock([key, l] { releaseLocal(key, l); });
    }
    ++l->waiters;
    bool got = l->cv.wait_until(g, deadline, [&] { return l->depth == 0; });
    --l->waiters;
    if (!got) {
      if (l->depth == 0 && l->waiters == 0) localLocks.erase(key);
      return fail(ErrBusy);
    }
    l->owner = std::this_thread::get_id();
    l->depth = 1;
  }
  std::string rev;
  if (auto t = takeFile(key, rev); !t) {
    releaseLocal(key, l);
    return fail(t.error());
  }
  {
    std::lock_guard g(localMu);
    l->fileRev = rev;
  }
  return Unlock([key, l] { releaseLocal(key, l); });
}

}  // namespace tessary::store
