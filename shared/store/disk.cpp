#include "shared/store/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <mutex>
#include <thread>

#include "shared/store/localfs.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {
namespace {

Time mtimeOf(const struct stat& st) {
  return fromUnixNanos(int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);
}

FileInfo infoOf(const std::string& path, const struct stat& st) {
  FileInfo fi;
  fi.name = baseName(path);
  fi.size = st.st_size;
  fi.mtime = mtimeOf(st);
  fi.isDir = S_ISDIR(st.st_mode);
  fi.mode = st.st_mode & 07777;
  return fi;
}

// The revision of a stat (FileRev without the name).
std::string revOf(const struct stat& st) {
  FileInfo fi;
  fi.size = st.st_size;
  fi.mtime = mtimeOf(st);
  return FileRev(fi);
}

// Reads the open file to its end into out; 0 or the errno of the failed read. The buffer is one
// byte larger than the size fstat gave, so a regular file whose first read brings exactly that
// size, fewer bytes than asked, is at its end without another read: files are replaced by
// rename, and the content then matches the size and time of the revision.
int readOpen(int fd, const struct stat& st, std::string& out) {
  const size_t size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  const bool regular = S_ISREG(st.st_mode);
  out.resize(size + 1);
  size_t used = 0;
  while (true) {
    if (used == out.size()) out.resize(out.size() * 2);
    const size_t want = out.size() - used;
    ssize_t got = ::read(fd, out.data() + used, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (regular && used == size && static_cast<size_t>(got) < want) break;
  }
  out.resize(used);
  return 0;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  int reset() {
    int r = 0;
    if (fd_ >= 0) r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// Closes fd; a second close is an error that names path.
Status closeOnce(Fd& fd, const std::string& path) {
  if (fd.get() < 0) return fail(Error::path("close", path, Error::msg("file already closed")));
  if (fd.reset() != 0) return fail(errnoError("close", path, errno));
  return ok();
}

// Bytes the disk still takes before it reports itself full; negative: no limit (tests only).
std::atomic<int64_t> spaceLeft{-1};

// write(2), unless the test limit of free space is used up: then as much as fits, then ENOSPC,
// the way a full disk behaves.
ssize_t writeSome(int fd, const char* data, size_t size) {
  int64_t left = spaceLeft.load();
  while (left >= 0) {
    if (left == 0) {
      errno = ENOSPC;
      return -1;
    }
    size_t n = std::min<size_t>(size, static_cast<size_t>(left));
    if (spaceLeft.compare_exchange_weak(left, left - static_cast<int64_t>(n))) {
      size = n;
      break;
    }
  }
  return ::write(fd, data, size);
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = writeSome(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errnoError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

// Sets the open file's mtime to max(now, prev + 1 ns), prev being the mtime of the file that is
// about to be replaced (none when it is new).
Status bumpMtimeFrom(int fd, std::optional<Time> prev, const std::string& pathForError) {
  Time t = now();
  if (prev && t <= *prev) t = *prev + std::chrono::nanoseconds(1);
  int64_t ns = unixNanos(t);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ns / 1'000'000'000;
  times[1].tv_nsec = ns % 1'000'000'000;
  if (::futimens(fd, times) != 0) return fail(errnoError("chtimes", pathForError, errno));
  return ok();
}

// The same with the mtime of target as it is now.
Status bumpMtime(int fd, const std::string& target, const std::string& pathForError) {
  struct stat st {};
  std::optional<Time> prev;
  if (::stat(target.c_str(), &st) == 0) prev = mtimeOf(st);
  return bumpMtimeFrom(fd, prev, pathForError);
}

// Creates a fresh temporary file for target exclusively; a name already taken moves on by 1 ns
// (also under a clock that stands still). A failure names the target: the temporary name means
// nothing to whoever reads the message.
// Makes a file under a fresh temporary name for target (<target>.<tag or host>.<ns>.<owner>.<suffix>)
// with make(name), which is false with errno set when it couldn't; names in use are passed over.
// The name made, or the errno of the try that failed.
template <class Make>
std::expected<std::string, int> makeUnderTempName(const std::string& target, const std::string& tag,
                                                  const char* suffix, Make&& make) {
  const std::string base = target + "." + (tag.empty() ? hostName() : tag) + ".";
  const std::string owner = "." + ownerMark() + "." + suffix;
  int64_t ns = unixNanos(now());
  for (int tries = 0; tries < 100; ++tries, ++ns) {
    std::string tmp = base + std::to_string(ns) + owner;
    if (make(tmp)) return tmp;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

Result<std::pair<Fd, std::string>> createTemp(const std::string& target, const std::string& tag,
                                              const char* suffix) {
  int fd = -1;
  auto made = makeUnderTempName(target, tag, suffix, [&](const std::string& tmp) {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (!made) return fail(errnoError("write", target, made.error()));
  return std::pair<Fd, std::string>(Fd(fd), std::move(*made));
}

class DiskReader : public ReadSeekCloser {
 public:
  DiskReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<size_t> Read(std::span<char> buf) override {
    if (fd_.get() < 0) return fail(Error::path("read", path_, Error::msg("file already closed")));
    while (true) {
      ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return fail(errnoError("read", path_, errno));
    }
  }
  Result<int64_t> Seek(int64_t offset, Whence whence) override {
    int w = whence == Whence::Set ? SEEK_SET : whence == Whence::Cur ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_.get(), offset, w);
    if (r < 0) return fail(errnoError("seek", path_, errno));
    return static_cast<int64_t>(r);
  }
  Status Close() override { return closeOnce(fd_, path_); }

 private:
  Fd fd_;
  std::string path_;
};

class DiskFile : public File {
 public:
  DiskFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<size_t> Write(std::string_view data) override {
    if (fd_.get() < 0) return fail(Error::path("write", path_, Error::msg("file already closed")));
    if (auto st = writeAll(fd_.get(), data, path_); !st) return fail(st.error());
    return data.size();
  }
  Status Close() override { return closeOnce(fd_, path_); }

 private:
  Fd fd_;
  std::string path_;
};

Status removeAllAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ok();
    return fail(errnoError("unlinkat", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(errnoError("unlinkat", path, errno));
    return ok();
  }
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return fail(errnoError("open", path, errno));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  for (const auto& n : names) {
    if (auto r = removeAllAt(path + "/" + n); !r) return r;
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail(errnoError("unlinkat", path, errno));
  return ok();
}

class DiskFS : public FS {
 public:
  Status MkdirAll(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return ok();
      // Not errnoError: that counts ENOTDIR as a missing file, and this path is not missing.
      return fail(Error::path("mkdir", path, Error::msg("not a directory")));
    }
    std::string parent = dirName(path);
    if (parent != path && parent != "." && parent != "/") {
      if (auto r = MkdirAll(parent); !r) return r;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
      int err = errno;
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
      return fail(errnoError("mkdir", path, err));
    }
    return ok();
  }

  Result<Opened> Open(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errnoError("open", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      int err = errno;
      ::close(fd);
      return fail(errnoError("stat", path, err));
    }
    return Opened{std::make_unique<DiskReader>(fd, path), infoOf(path, st)};
  }

  Result<std::vector<DirEntry>> ReadDir(const std::string& path) override {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return fail(errnoError("open", path, errno));
    std::vector<DirEntry> out;
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      DirEntry de;
      de.name = std::string(n);
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        de.isDir = ::lstat((path + "/" + de.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      } else {
        de.isDir = e->d_type == DT_DIR;
      }
      out.push_back(std::move(de));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
  }

  Result<std::string> ReadFile(const std::string& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(errnoError("open", path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(errnoError("stat", path, errno));
    if (S_ISDIR(st.st_mode)) return fail(errnoError("read", path, EISDIR));
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errnoError("read", path, errno));
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  Status Remove(const std::string& path) override {
    struct stat st {};
    int64_t size = spaceLeft.load() >= 0 && ::lstat(path.c_str(), &st) == 0 ? st.st_size : 0;
    if (::unlink(path.c_str()) == 0) {
      if (size > 0) spaceLeft += size;  // the test limit of free space follows the removal
      return ok();
    }
    int err = errno;
    if (::rmdir(path.c_str()) == 0) return ok();
    // rmdir of a file says ENOTDIR; then unlink's error is the real one.
    if (errno != ENOTDIR) err = errno;
    return fail(errnoError("remove", path, err));
  }

  Status RemoveAll(const std::string& path) override {
    if (path.empty()) return ok();
    return removeAllAt(path);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(errnoError("rename", from + " " + to, errno));
    return ok();
  }

  Result<FileInfo> Stat(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(errnoError("stat", path, errno));
    return infoOf(path, st);
  }

  Status WriteFile(const std::string& path, std::string_view data, bool excl) override {
    if (excl) return writeExclusive(path, data);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail(errnoError("open", path, errno));
    if (auto r = writeAll(fd.get(), data, path); !r) return r;
    if (auto r = bumpMtime(fd.get(), path, path); !r) return r;
    if (fd.reset() != 0) return fail(errnoError("close", path, errno));
    return ok();
  }

 private:
  // The content is written to a temporary file first and then linked to the name, so the name
  // appears only with its whole content, and only when nobody else has it.
  static Status writeExclusive(const std::string& path, std::string_view data) {
    // Empty content is whole the moment the name exists (lock files): one plain exclusive create.
    if (data.empty()) {
      Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (fd.get() < 0) return fail(errnoError("open", path, errno));
      if (fd.reset() != 0) return fail(errnoError("close", path, errno));
      return ok();
    }
    auto tmp = createTemp(path, "", "tmp");
    if (!tmp) return fail(tmp.error());
    auto& [fd, tmpPath] = *tmp;
    auto cleanup = [&] { ::unlink(tmpPath.c_str()); };
    if (auto r = writeAll(fd.get(), data, tmpPath); !r) {
      cleanup();
      return r;
    }
    if (fd.reset() != 0) {
      int err = errno;
      cleanup();
      return fail(errnoError("close", tmpPath, err));
    }
    if (::link(tmpPath.c_str(), path.c_str()) == 0) {
      cleanup();
      return ok();
    }
    int err = errno;
    cleanup();
    if (err != EPERM && err != ENOTSUP && err != EXDEV) return fail(errnoError("open", path, err));
    // A file system without hard links: a plain exclusive create.
    Fd direct(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (direct.get() < 0) return fail(errnoError("open", path, errno));
    auto w = writeAll(direct.get(), data, path);
    if (!w || direct.reset() != 0) {
      Error e = w ? errnoError("close", path, errno) : w.error();
      ::unlink(path.c_str());
      return fail(e);
    }
    return ok();
  }
};

}  // namespace

std::shared_ptr<FS> makeDiskFS() { return std::make_shared<DiskFS>(); }

std::string tempName(const std::string& path, const std::string& tag, const char* suffix) {
  return path + "." + (tag.empty() ? hostName() : tag) + "." + std::to_string(unixNanos(now())) + "." +
         ownerMark() + "." + suffix;
}

std::string ownerMark() { return std::to_string(::getpid()) + "." + hostName(); }

void setDiskSpaceForTest(int64_t bytes) { spaceLeft.store(bytes); }

namespace {

constexpr auto kLeftoverAge = std::chrono::minutes(10);
// How deep below a data folder the start's sweep looks (backups/<day>/ and zuriredu/<collection>/
// are two levels down).
constexpr int kSweepDepth = 4;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts ".<digits>" off the end of s; false when s doesn't end so.
bool cutNumber(std::string_view& s, std::string_view& number) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || !allDigits(s.substr(dot + 1))) return false;
  number = s.substr(dot + 1);
  s = s.substr(0, dot);
  return true;
}

}  // namespace

Leftover leftoverOf(std::string_view n, const std::string& host) {
  if (n.ends_with(".takeover")) return {n.find(".lock.") != std::string_view::npos, 0};
  std::string_view rest;
  if (n.ends_with(".tmp")) {
    rest = n.substr(0, n.size() - 4);
  } else if (n.ends_with(".upload")) {
    rest = n.substr(0, n.size() - 7);
  } else {
    return {};
  }
  if (host.empty()) return {};
  const std::string dotHost = "." + host;
  std::string_view number, pid;
  // "<name>.<tag or host>.<ns>.<pid>.<host>": any writer tag, the process named.
  if (rest.ends_with(dotHost)) {
    std::string_view r = rest.substr(0, rest.size() - dotHost.size());
    if (cutNumber(r, pid) && cutNumber(r, number) && !r.empty() && pid.size() <= 9) {
      return {true, static_cast<pid_t>(std::stol(std::string(pid)))};
    }
  }
  // Older names "<name>.<host>.<ns>": this computer's, by a process not named.
  if (!cutNumber(rest, number)) return {};
  return {rest.size() > dotHost.size() && rest.ends_with(dotHost), 0};
}

bool processGone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

namespace {

bool leftoverName(std::string_view n) { return leftoverOf(n, hostName()).ours; }

// The maker's mark of a staged file that became a lock file under no other name.
constexpr const char* kOwnerAttr = "user.tessary.owner";

// "<pid>.<host>" with this computer's host.
bool ownMark(std::string_view mark, const std::string& host) {
  return mark.size() > host.size() + 1 && mark.ends_with("." + host) &&
         allDigits(mark.substr(0, mark.size() - host.size() - 1));
}

// True when the lock file open as fd was made by a process of this computer: a lock file of its
// own holds its maker's mark (diskCreateLock); a staged save's lock file carries it as an
// attribute, or is a second name of its maker's temporary file, whose name carries it. A lock
// file of another computer that writes to this disk over a share has none of them.
bool madeHere(const std::string& LockPath, int fd, const struct stat& st) {
  const std::string& host = hostName();
  if (host.empty()) return false;
  char buf[128];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  if (ownMark(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0), host)) return true;
  n = ::fgetxattr(fd, kOwnerAttr, buf, sizeof buf);
  if (ownMark(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0), host)) return true;
  if (st.st_nlink < 2) return false;
  const std::string base = baseName(LockPath.substr(0, LockPath.size() - 5)) + ".";  // "<record>."
  DIR* d = ::opendir(dirName(LockPath).c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (e->d_ino == st.st_ino && name.starts_with(base) && leftoverOf(name, host).pid > 0) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Removes the lock file that is a second name of a gone writer's staged file (tmp, stat st).
void dropLinkedLock(const std::string& tmp, const struct stat& st) {
  if (st.st_nlink < 2) return;
  for (size_t dot = tmp.find('.', tmp.rfind('/') + 1); dot != std::string::npos; dot = tmp.find('.', dot + 1)) {
    std::string lock = tmp.substr(0, dot) + ".lock";
    struct stat ls {};
    if (::lstat(lock.c_str(), &ls) == 0 && ls.st_ino == st.st_ino && ls.st_dev == st.st_dev) {
      ::unlink(lock.c_str());
      return;
    }
  }
}

// Removes a temporary file of a gone writer, and the lock file it lent.
void dropGoneWriters(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  dropLinkedLock(path, st);
  ::unlink(path.c_str());
}

}  // namespace

std::optional<FileData> diskReadAt(int dirFd, const char* name) {
  Fd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  FileData f;
  f.Name = name;
  if (readOpen(fd.get(), st, f.Data) != 0) return std::nullopt;
  f.Info.name = f.Name;
  f.Info.size = st.st_size;
  f.Info.mtime = mtimeOf(st);
  f.Info.mode = st.st_mode & 07777;
  return f;
}

Result<std::vector<FileData>> diskReadDirFiles(const std::string& dir, const std::string& suffix) {
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() < 0) return fail(errnoError("open", dir, errno));
  DIR* d = ::fdopendir(dfd.get());
  if (d == nullptr) return fail(errnoError("open", dir, errno));
  (void)dfd.release();  // closedir closes it
  std::vector<FileData> out;
  std::vector<DirEntry> leftovers;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || e->d_type == DT_DIR) continue;
    if (leftoverName(n)) leftovers.push_back(DirEntry{std::string(n), false, std::nullopt});
    if (!n.ends_with(suffix)) continue;
    // Each file opened relative to the open folder: no walk of the whole path per file.
    if (auto f = diskReadAt(::dirfd(d), e->d_name)) out.push_back(std::move(*f));
  }
  ::closedir(d);
  if (!leftovers.empty()) sweepLeftovers(dir, leftovers);
  std::sort(out.begin(), out.end(), [](const FileData& a, const FileData& b) { return a.Name < b.Name; });
  return out;
}

void sweepLeftovers(const std::string& folder, const std::vector<DirEntry>& entries) {
  const std::string& host = hostName();
  for (const auto& e : entries) {
    if (e.isDir) continue;
    Leftover lo = leftoverOf(e.name, host);
    if (!lo.ours) continue;
    std::string p = folder + "/" + e.name;
    // A process of this computer that is gone writes no more; else only old ones go: a write in
    // progress lasts moments, not minutes.
    if (processGone(lo.pid)) {
      dropGoneWriters(p);
      continue;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now() - mtimeOf(st) > kLeftoverAge) ::unlink(p.c_str());
  }
}

void sweepGoneWritersBelow(const std::string& dataDir) {
  // In a thread of its own: a big folder on a share must not hold up the first request. It uses
  // nothing of the process but its arguments, so it may still run when the process ends.
  std::thread([dir = dataDir, host = hostName()] {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it.depth() >= kSweepDepth) it.disable_recursion_pending();
      std::error_code typeErr;
      if (!it->is_regular_file(typeErr) || it->is_symlink(typeErr)) continue;
      Leftover lo = leftoverOf(it->path().filename().string(), host);
      if (lo.ours && processGone(lo.pid)) dropGoneWriters(it->path().string());
    }
  }).detach();
}

bool diskHolderGone(const std::string& LockPath) {
  Fd fd(::open(LockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0 || !localFileSystemOf(fd.get())) return false;
  // Held is the common case (a live holder), told without looking further; closing the file lets
  // go of it again.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return false;
  struct stat st {};
  return ::fstat(fd.get(), &st) == 0 && madeHere(LockPath, fd.get(), st);
}

namespace {

// Removes a temporary file that never became the record (one without a name goes with its
// descriptor); the space it took is free again (the test limit follows suit).
void dropTemp(int fd, const std::string& tmpPath) {
  struct stat st {};
  int64_t size = fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : 0;
  if (fd >= 0) ::close(fd);
  if ((tmpPath.empty() || ::unlink(tmpPath.c_str()) == 0) && spaceLeft.load() >= 0) spaceLeft += size;
}

// Gives the open file without a name (O_TMPFILE) the name `name`: 0, or the errno of the try.
int linkUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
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
// looking (diskHolderGone). False when that is needed and failed.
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

Result<std::pair<std::string, std::string>> diskReadRev(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(errnoError("open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errnoError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return fail(Error::path("read", path, Error(ErrNotFound, "is a folder")));
  std::string data;
  if (int err = readOpen(fd.get(), st, data); err != 0) return fail(errnoError("read", path, err));
  return std::pair{std::move(data), revOf(st)};
}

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
  // name a moment after.
  struct stat st {};
  if (::fstat(s.fd, &st) != 0) return failWith(errnoError("stat", path, errno));
  std::string rev = revOf(st);
  s.rev = rev;
  // Held open, the replaced version isn't freed by the rename, which runs under the caller's
  // locks, but when it is closed: freeing a file can wait on this computer's disk (online
  // discard), and other saves wait for those locks. A path-only descriptor: nothing is read, no
  // event is raised. Not on a network share, where the server frees it and a client may rename
  // a file still open aside instead.
  const bool keep = s.KeepReplaced && (target == nullptr || target->has_value()) && localFileSystemOf(s.fd);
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

std::pair<int64_t, Status> diskUpload(const std::string& path, Reader& r, int64_t limit) {
  auto tmp = createTemp(path, "", "upload");
  if (!tmp) return {0, fail(tmp.error())};
  auto& [fd, tmpPath] = *tmp;
  int64_t taken = 0;
  auto failWith = [&](Error e) -> std::pair<int64_t, Status> {
    fd.reset();
    ::unlink(tmpPath.c_str());
    return {taken, fail(std::move(e))};
  };
  std::vector<char> buf(1 << 16);
  while (taken <= limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit + 1 - taken));
    auto n = r.Read(std::span<char>(buf.data(), want));
    if (!n) return failWith(n.error());
    if (*n == 0) break;
    if (auto w = writeAll(fd.get(), std::string_view(buf.data(), *n), path); !w) return failWith(w.error());
    taken += static_cast<int64_t>(*n);
  }
  if (taken == 0) return failWith(Error(ErrEmpty));
  if (taken > limit) return failWith(Error(ErrTooBig));
  if (::fdatasync(fd.get()) != 0) return failWith(errnoError("sync", path, errno));
  if (auto b = bumpMtime(fd.get(), path, path); !b) return failWith(b.error());
  if (fd.reset() != 0) return failWith(errnoError("close", path, errno));
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) return failWith(errnoError("rename", path, errno));
  return {taken, ok()};
}

Result<std::unique_ptr<File>> diskOpenFile(const std::string& path, int flags, unsigned perm) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
  if (fd < 0) return fail(errnoError("open", path, errno));
  return std::unique_ptr<File>(std::make_unique<DiskFile>(fd, path));
}

}  // namespace tessary::store
