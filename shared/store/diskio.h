#pragma once
// What the disk's own files share: stat to revision, whole reads, descriptors, writes under the
// test limit of free space, mtime moves and temporary names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/store/disk.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {

inline Time mtimeOf(const struct stat& st) {
  return fromUnixNanos(int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);
}

inline FileInfo infoOf(const std::string& path, const struct stat& st) {
  FileInfo fi;
  fi.name = baseName(path);
  fi.size = st.st_size;
  fi.mtime = mtimeOf(st);
  fi.isDir = S_ISDIR(st.st_mode);
  fi.mode = st.st_mode & 07777;
  return fi;
}

// The revision of a stat (FileRev without the name).
inline std::string revOf(const struct stat& st) {
  FileInfo fi;
  fi.size = st.st_size;
  fi.mtime = mtimeOf(st);
  return FileRev(fi);
}

// Reads the open file to its end into out; 0 or the errno of the failed read. The buffer is one
// byte larger than the size fstat gave, so a regular file whose first read brings exactly that
// size, fewer bytes than asked, is at its end without another read: files are replaced by
// rename, and the content then matches the size and time of the revision.
inline int readOpen(int fd, const struct stat& st, std::string& out) {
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
inline Status closeOnce(Fd& fd, const std::string& path) {
  if (fd.get() < 0) return fail(Error::path("close", path, Error::msg("file already closed")));
  if (fd.reset() != 0) return fail(errnoError("close", path, errno));
  return ok();
}

// Bytes the disk still takes before it reports itself full; negative: no limit (tests only).
inline std::atomic<int64_t> spaceLeft{-1};

// write(2), unless the test limit of free space is used up: then as much as fits, then ENOSPC,
// the way a full disk behaves.
inline ssize_t writeSome(int fd, const char* data, size_t size) {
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

inline Status writeAll(int fd, std::string_view data, const std::string& path) {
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
inline Status bumpMtimeFrom(int fd, std::optional<Time> prev, const std::string& pathForError) {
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
inline Status bumpMtime(int fd, const std::string& target, const std::string& pathForError) {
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

inline Result<std::pair<Fd, std::string>> createTemp(const std::string& target, const std::string& tag,
                                              const char* suffix) {
  int fd = -1;
  auto made = makeUnderTempName(target, tag, suffix, [&](const std::string& tmp) {
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (!made) return fail(errnoError("write", target, made.error()));
  return std::pair<Fd, std::string>(Fd(fd), std::move(*made));
}

// The maker's mark of a staged file that became a lock file under no other name.
inline constexpr const char* kOwnerAttr = "user.tessary.owner";

}  // namespace tessary::store
