// A save's staged file, the lock files (a staged file offered as one, or a marked empty one)
// and the commit that renames the staged file over the record.
#include "shared/store/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <expected>
#include <mutex>
#include <thread>

#include "shared/store/diskio.h"
#include "shared/store/localfs.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {

namespace {

// Removes a temporary file that never became the record (one without a name goes with its
// descriptor); the space it took is free again (the test limit follows suit).
void dropTemp(int fd, const std::string& tmpPath) {
  struct stat st {};
  int64_t size = fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : 0;
  if (fd >= 0) ::close(fd);
  if ((tmpPath.empty() || ::unlink(tmpPath.c_str()) == 0) && spaceLeft.load() >= 0) spaceLeft += size;
}

// Whether linkat names a file by its descriptor alone (AT_EMPTY_PATH): 0 not known yet, 1 yes,
// -1 no (an older kernel allows it only to the privileged), then the way through /proc does.
std::atomic<int> emptyPathLinks{0};

// Gives the open file without a name (O_TMPFILE) the name `name`: 0, or the errno of the try.
// By the descriptor itself where the kernel allows: no walk through /proc on every save.
int linkUnnamed(int fd, const std::string& name) {
  const int way = emptyPathLinks.load(std::memory_order_relaxed);
  if (way >= 0) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      if (way == 0) emptyPathLinks.store(1, std::memory_order_relaxed);
      return 0;
    }
    const int err = errno;
    // Refused by the descriptor (ENOENT, as a kernel says that won't link so), once: the way
    // through /proc tells whether the name is at fault.
    if (way == 1 || (err != ENOENT && err != EPERM && err != EINVAL)) return err;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  if (way == 0) emptyPathLinks.store(-1, std::memory_order_relaxed);
  return 0;
}

// Staged files offered as lock files, each to the thread that staged it.
struct LockOffer {
  DiskStaged* staged;
  std::thread::id by;
};
std::mutex offersMu;
std::vector<LockOffer> offers;  // guarded by offersMu

std::atomic<int> linkErrorForTest{0};

void withdrawOffer(DiskStaged& s) {
  if (s.LockPath.empty()) return;  // never offered: no lock taken
  std::lock_guard g(offersMu);
  std::erase_if(offers, [&](const LockOffer& o) { return o.staged == &s; });
}

int64_t realNanos() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// How old a staged file may be and still be taken as a fresh lock: the lock goes stale after
// 20 seconds by its mtime, which is the time of the staged write.
constexpr int64_t kFreshLockNanos = 1'000'000'000;

}  // namespace

DiskStaged::~DiskStaged() {
  withdrawOffer(*this);
  if (!tmp.empty() || unnamed) {
    dropTemp(fd, tmp);
  } else if (fd >= 0) {
    ::close(fd);  // the lock file, which its release removes
  }
  if (replacedFd >= 0) ::close(replacedFd);
}

void diskStageAsLock(DiskStaged& s, const std::string& LockPath) {
  std::lock_guard g(offersMu);
  s.LockPath = LockPath;
  offers.push_back(LockOffer{&s, std::this_thread::get_id()});
}

namespace {

// Holds fd's file for the process (flock) where others on this computer look at that (its own
// disk): the holder being gone is then seen at once. It may wait a moment for one that is just
// looking (diskLockHolder). False when that is needed and failed.
bool holdOpen(int fd) {
  int r;
  while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return r == 0 || !localFileSystemOf(fd);
}

}  // namespace

std::optional<Result<std::string>> diskLinkLock(const std::string& LockPath, int& heldFd) {
  std::lock_guard g(offersMu);
  const auto me = std::this_thread::get_id();
  auto it = std::find_if(offers.begin(), offers.end(),
                         [&](const LockOffer& o) { return o.by == me && o.staged->LockPath == LockPath; });
  if (it == offers.end()) return std::nullopt;
  DiskStaged& s = *it->staged;
  struct stat st {};
  if ((s.tmp.empty() && !s.unnamed) || ::fstat(s.fd, &st) != 0) {
    offers.erase(it);
    return std::nullopt;
  }
  if (realNanos() - (int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec) > kFreshLockNanos) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::futimens(s.fd, times) != 0 || ::fstat(s.fd, &st) != 0) {
      offers.erase(it);
      return std::nullopt;
    }
  }
  // Held and marked before it gets the lock's name, so nobody finds the lock file without its
  // holder, nor a killed holder's without its mark.
  Fd held(::fcntl(s.fd, F_DUPFD_CLOEXEC, 0));
  const std::string mark = s.unnamed ? ownerMark() : "";
  if (held.get() < 0 || !holdOpen(held.get()) ||
      (s.unnamed && ::fsetxattr(s.fd, kOwnerAttr, mark.data(), mark.size(), 0) != 0)) {
    offers.erase(it);
    return std::nullopt;
  }
  int err = linkErrorForTest.load();
  if (err == 0 && s.unnamed) {
    err = linkUnnamed(s.fd, LockPath);
  } else if (err == 0) {
    err = ::link(s.tmp.c_str(), LockPath.c_str()) == 0 ? 0 : errno;
  }
  if (err == EEXIST) return Result<std::string>(fail(errnoError("open", LockPath, err)));
  // One lock per staged file; and where links fail (no hard links on this file system, too many
  // links, the file gone), the usual empty lock file does.
  offers.erase(it);
  if (err != 0) {
    if (s.unnamed) (void)::fremovexattr(s.fd, kOwnerAttr);
    return std::nullopt;
  }
  if (s.unnamed) {
    s.unnamed = false;
    s.isLock = true;
  }
  s.lockRev = revOf(st);
  heldFd = held.release();
  return Result<std::string>(s.lockRev);
}

void setLinkErrorForTest(int err) { linkErrorForTest.store(err); }

void setNamedThroughProcForTest(bool on) { emptyPathLinks.store(on ? -1 : 0); }

namespace {

// Holds and marks a new lock file's open file; its revision.
Result<std::string> holdAndMark(int fd, const std::string& path) {
  const std::string mark = ownerMark();
  struct stat st {};
  if (!holdOpen(fd) || ::write(fd, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()) ||
      ::fstat(fd, &st) != 0) {
    return fail(errnoError("lock", path, errno));
  }
  return revOf(st);
}

}  // namespace

Result<std::string> diskCreateLock(const std::string& path, int& heldFd) {
  // Made under a temporary name, held and marked, then given the lock's name: nobody finds the
  // lock file unmarked or not yet held, not even after a kill in between.
  auto made = createTemp(path, "", "tmp");
  if (!made) return fail(made.error());
  auto& [fd, tmp] = *made;
  auto rev = holdAndMark(fd.get(), path);
  int err = rev ? linkErrorForTest.load() : 0;
  if (rev && err == 0) err = ::link(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
  ::unlink(tmp.c_str());
  if (!rev) return fail(rev.error());
  if (err == 0) {
    heldFd = fd.release();
    return rev;
  }
  if (err == EEXIST) return fail(errnoError("open", path, err));
  // No hard links on this file system: created in place (a kill between its making and its mark
  // leaves it to the age rule).
  Fd own(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (own.get() < 0) return fail(errnoError("open", path, errno));
  auto ownRev = holdAndMark(own.get(), path);
  if (!ownRev) {
    ::unlink(path.c_str());
    return fail(ownRev.error());
  }
  heldFd = own.release();
  return ownRev;
}

namespace {

// Gives the open file without a name (O_TMPFILE) a fresh temporary name for target, as createTemp
// names one; nullopt where it can't be named so (no /proc, no links).
std::optional<std::string> nameUnnamed(int fd, const std::string& target, const std::string& tag) {
  // linkat's errno is left as it set it, as makeUnderTempName reads it.
  auto made = makeUnderTempName(target, tag, "tmp", [&](const std::string& tmp) { return linkUnnamed(fd, tmp) == 0; });
  if (!made) return std::nullopt;
  return std::move(*made);
}

// Written and synced while the file has no name: the sync then has no new name in the folder to
// write out as well, and a write cut short leaves nothing behind. It is named only as the
// record's lock file (its one name until the rename makes it the record) or, failing that, at the
// commit. nullopt where the file system makes no such files (or they can't be named); the caller
// then makes it under its name first.
std::optional<Result<std::unique_ptr<DiskStaged>>> stageUnnamed(const std::string& path, std::string_view data) {
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  if (!canName) return std::nullopt;
  Fd fd(::open(dirName(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::nullopt;
  // Dropped, the space it took is free again (the test limit follows suit).
  auto giveBack = [&] {
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && spaceLeft.load() >= 0) spaceLeft += st.st_size;
  };
  using Staged = Result<std::unique_ptr<DiskStaged>>;
  if (auto r = writeAll(fd.get(), data, path); !r) return giveBack(), Staged(fail(r.error()));
  // Durable before it becomes visible: a crash can't leave an empty record behind the rename.
  if (::fdatasync(fd.get()) != 0) return giveBack(), Staged(fail(errnoError("sync", path, errno)));
  auto s = std::make_unique<DiskStaged>();
  s->fd = fd.release();
  s->unnamed = true;
  s->target = path;
  return Staged(std::move(s));
}

}  // namespace

Result<std::unique_ptr<DiskStaged>> diskStage(const std::string& path, std::string_view data,
                                              const std::string& tag) {
  if (auto unnamed = stageUnnamed(path, data)) {
    if (*unnamed) (**unnamed)->tag = tag;
    return std::move(*unnamed);
  }
  auto made = createTemp(path, tag, "tmp");
  if (!made) return fail(made.error());
  auto s = std::make_unique<DiskStaged>();
  s->fd = made->first.release();
  s->tmp = std::move(made->second);
  s->target = path;
  // Failures name the target; the temporary file goes with s.
  if (auto r = writeAll(s->fd, data, path); !r) return fail(r.error());
  // Durable before it becomes visible: a crash can't leave an empty record behind the rename.
  if (::fdatasync(s->fd) != 0) return fail(errnoError("sync", path, errno));
  return s;
}

namespace {

// The commit of a staged file that is the lock file (stat st, its mtime moved): the lock file
// itself is renamed over the record, while its name is still this file's. Taken over as stale
// meanwhile (held far too long), the name is another taker's file: nothing is saved.
Result<std::string> commitLock(DiskStaged& s, const struct stat& st, bool keep) {
  const std::string& path = s.target;
  struct stat now {};
  if (::stat(s.LockPath.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
    return fail(Error::path("write", path, Error(ErrBusy, "the record's lock was taken over meanwhile")));
  }
  Fd replaced(keep ? ::open(path.c_str(), O_PATH | O_CLOEXEC) : -1);
  if (::rename(s.LockPath.c_str(), path.c_str()) != 0) return fail(errnoError("rename", path, errno));
  s.isLock = false;
  s.lockBecameRecord = true;
  // The mark was the lock's; the record doesn't keep it.
  (void)::fremovexattr(s.fd, kOwnerAttr);
  ::close(std::exchange(s.fd, -1));
  s.replacedFd = replaced.release();
  return s.rev;
}

}  // namespace

Result<std::string> diskCommit(DiskStaged& s, const Result<FileInfo>* target) {
  const std::string& path = s.target;
  auto failWith = [&](Error e) {
    if (s.isLock) {
      ::close(std::exchange(s.fd, -1));  // the lock file, which its release removes
    } else {
      dropTemp(std::exchange(s.fd, -1), s.tmp);
      s.tmp.clear();
    }
    return fail(std::move(e));
  };
  withdrawOffer(s);  // its temporary name is about to go
  if (s.tmp.empty() && !s.unnamed && !s.isLock) {
    return fail(Error::path("write", path, Error::msg("already written")));
  }
  Status bumped = target == nullptr
                      ? bumpMtime(s.fd, path, path)
                      : bumpMtimeFrom(s.fd, *target ? std::optional((*target)->mtime) : std::nullopt, path);
  if (!bumped) return failWith(bumped.error());
  // The revision of this very file (a rename keeps its time and size), not of whatever holds the
  // name a moment after. The same look names its mount, which tells below whether it is on this
  // computer's disk without asking the file system again on every save.
  struct statx sx {};
  if (!statxOf(s.fd, sx)) return failWith(errnoError("stat", path, errno));
  struct stat st {};
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  st.st_ino = sx.stx_ino;
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  std::string rev = revOf(st);
  s.rev = rev;
  // Held open, the replaced version isn't freed by the rename, which runs under the caller's
  // locks, but when it is closed: freeing a file can wait on this computer's disk (online
  // discard), and other saves wait for those locks. A path-only descriptor: nothing is read, no
  // event is raised. Not on a network share, where the server frees it and a client may rename
  // a file still open aside instead.
  const bool keep = s.KeepReplaced && (target == nullptr || target->has_value()) && localFileSystemOf(s.fd, sx);
  if (s.isLock) return commitLock(s, st, keep);
  if (s.unnamed) {
    auto named = nameUnnamed(s.fd, path, s.tag);
    if (!named) return failWith(errnoError("link", path, errno));
    s.unnamed = false;
    s.tmp = std::move(*named);
  }
  if (::close(std::exchange(s.fd, -1)) != 0) return failWith(errnoError("close", path, errno));
  std::string tmp = std::exchange(s.tmp, "");
  Fd replaced(keep ? ::open(path.c_str(), O_PATH | O_CLOEXEC) : -1);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail(errnoError("rename", path, err));
  }
  s.replacedFd = replaced.release();
  return rev;
}

Status diskWriteAtomic(const std::string& path, std::string_view data, const std::string& tag,
                       std::string* rev) {
  auto staged = diskStage(path, data, tag);
  if (!staged) return fail(staged.error());
  auto done = diskCommit(**staged);
  if (!done) return fail(done.error());
  if (rev != nullptr) *rev = std::move(*done);
  return ok();
}
}  // namespace tessary::store
