/*
 * Turns file operations into plain POSIX calls and reports failures as errors that name a path.
 * DiskFS does the general work; its Open hands out a DiskReader and diskOpenFile a DiskFile, both
 * owning their descriptor. The free functions add folder reads, reads with a revision, and
 * uploads. An upload or a non-empty exclusive write fills a temporary file beside the target
 * first, then gives it the final name by rename or link. The only state shared between calls is
 * spaceLeft, the test limit that writeAll draws on and Remove refills. Since errno lasts only
 * until the next failing call, it is saved or turned into an error before any cleanup.
 */
#include "shared/store/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

#include "shared/store/diskio.h"
#include "shared/store/localfs.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::store {
namespace {

// Owns the descriptor and closes it at the latest when destroyed. The path serves error messages
// only, so reading goes on undisturbed when the file is renamed or replaced meanwhile.
class DiskReader : public ReadSeekCloser {
 public:
  DiskReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<size_t> Read(std::span<char> buf) override {
    if (fd_.get() < 0) return fail(Error::path("read", path_, Error::msg("file already closed")));
    while (true) {
      ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
      // May be fewer bytes than asked; 0 for a non-empty buffer means the end of the file, which
      // is also how diskUpload reads a Reader's answer.
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return fail(errnoError("read", path_, errno));
    }
  }
  Result<int64_t> Seek(int64_t offset, Whence whence) override {
    int w = whence == Whence::Set ? SEEK_SET : whence == Whence::Cur ? SEEK_CUR : SEEK_END;
    // A closed reader has descriptor -1 here, so lseek itself fails with EBADF. Seeking past the
    // end succeeds, and the next Read there gives 0.
    off_t r = ::lseek(fd_.get(), offset, w);
    if (r < 0) return fail(errnoError("seek", path_, errno));
    return static_cast<int64_t>(r);
  }
  Status Close() override { return closeOnce(fd_, path_); }

 private:
  Fd fd_;
  std::string path_;
};

// A Write answers the full length or an error, never a short count; after an error, part of the
// data may already be in the file.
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

// Deletes a tree depth first. lstat keeps a symbolic link from being followed: the link goes, its
// target stays. Something already missing counts as removed, so two removals may overlap; any
// other error stops the walk and leaves the rest in place.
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
  // Names are gathered and the folder closed before anything is deleted: removal can't disturb the
  // listing, and deep trees don't hold one open descriptor per level.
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
    // The recursion ends at the first folder that exists, or at "/", "." or a path that is its own
    // parent.
    if (parent != path && parent != "." && parent != "/") {
      if (auto r = MkdirAll(parent); !r) return r;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
      int err = errno;
      // Another process may have made the folder between the stat and the mkdir; that counts as
      // success. Otherwise the mkdir's own error is reported, not one from this stat.
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
      return fail(errnoError("mkdir", path, err));
    }
    return ok();
  }

  // Opening a folder read-only succeeds as well, so callers must look at isDir in the info. The
  // info comes from the open descriptor and so describes the very file being read, even if the
  // name is replaced right after.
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
      // Some file systems give no type in the listing, so it is looked up. lstat matches what
      // d_type says of links: a link to a folder is not a folder here.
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
    // A folder can be opened read-only, so it is refused here by hand with the error a read would
    // give.
    if (S_ISDIR(st.st_mode)) return fail(errnoError("read", path, EISDIR));
    std::string out;
    // The size only saves reallocations; the loop reads to the real end, also when the file grew
    // or reports size 0.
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
    // The size has to be taken before the unlink, and is looked up only while a test limit is on.
    int64_t size = spaceLeft.load() >= 0 && ::lstat(path.c_str(), &st) == 0 ? st.st_size : 0;
    if (::unlink(path.c_str()) == 0) {
      if (size > 0) spaceLeft += size;  // the test limit of free space follows the removal
      return ok();
    }
    int err = errno;
    // For a folder that isn't empty, unlink fails first, then rmdir with ENOTEMPTY, and the latter
    // is what the caller gets.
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
    // Closed by hand because the destructor of Fd drops the result of close, and some file systems
    // report a failed write only there.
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
    // link fails with EEXIST when the name is taken, where rename would silently replace the file.
    // Once linked, the content has two names, and cleanup removes just the temporary one.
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
      // The error is built before the unlink, which could overwrite errno.
      Error e = w ? errnoError("close", path, errno) : w.error();
      ::unlink(path.c_str());
      return fail(e);
    }
    return ok();
  }
};

}  // namespace

// DiskFS has no fields, so separate instances behave as one.
std::shared_ptr<FS> makeDiskFS() { return std::make_shared<DiskFS>(); }

// For path "/d/a.json", no tag, host "pc1", process 42 and time 1000, suffix "tmp" gives
// "/d/a.json.pc1.1000.42.pc1.tmp". makeUnderTempName assembles the same form itself, so the two
// must change together.
std::string tempName(const std::string& path, const std::string& tag, const char* suffix) {
  return path + "." + (tag.empty() ? hostName() : tag) + "." + std::to_string(unixNanos(now())) + "." +
         ownerMark() + "." + suffix;
}

std::string ownerMark() { return std::to_string(::getpid()) + "." + hostName(); }

// With 10 set, a writeAll of 25 bytes lands 10 and then fails with ENOSPC.
void setDiskSpaceForTest(int64_t bytes) { spaceLeft.store(bytes); }

namespace {

bool leftoverName(std::string_view n) { return leftoverOf(n, hostName()).ours; }

}  // namespace

// The reason for a failure is not passed on; diskEachDirFile just records the name as unread.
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

Status diskEachDirFile(const std::string& dir, const std::string& suffix, const std::function<void(FileData&)>& each,
                       DirRead* seen) {
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd.get() < 0) return fail(errnoError("open", dir, errno));
  DIR* d = ::fdopendir(dfd.get());
  if (d == nullptr) return fail(errnoError("open", dir, errno));
  (void)dfd.release();  // closedir closes it
  std::vector<std::string> names;
  std::vector<DirEntry> leftovers;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    // A folder whose type is unknown gets past this test; diskReadAt then turns it down, and it
    // ends up among the unread.
    if (n == "." || n == ".." || e->d_type == DT_DIR) continue;
    if (seen != nullptr && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) seen->links = true;
    if (leftoverName(n)) leftovers.push_back(DirEntry{std::string(n), false, std::nullopt});
    if (n.ends_with(suffix)) names.emplace_back(n);
  }
  std::sort(names.begin(), names.end());
  // Counted before reading: of 5 names listed with one deleted meanwhile, each runs 4 times and
  // unread gains one name. The call still answers ok.
  if (seen != nullptr) seen->listed = names.size();
  // Each file opened relative to the open folder (no walk of the whole path per file) and handed
  // on while it is fresh: the texts are never all held at once.
  for (const std::string& n : names) {
    // dirfd borrows the descriptor of d, so d must stay open until the loop is done.
    if (auto f = diskReadAt(::dirfd(d), n.c_str())) each(*f);
    else if (seen != nullptr) seen->unread.push_back(n);
  }
  ::closedir(d);
  if (!leftovers.empty()) sweepLeftovers(dir, leftovers);
  return ok();
}

// Content and revision come from one descriptor, so a rename in between can't pair old content
// with a new revision.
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

std::pair<int64_t, Status> diskUpload(const std::string& path, Reader& r, int64_t limit) {
  auto tmp = createTemp(path, "", "upload");
  if (!tmp) return {0, fail(tmp.error())};
  auto& [fd, tmpPath] = *tmp;
  int64_t taken = 0;
  // Still answers the bytes taken so far. Closing twice does no harm, as Fd forgets its descriptor
  // at the first reset.
  auto failWith = [&](Error e) -> std::pair<int64_t, Status> {
    fd.reset();
    ::unlink(tmpPath.c_str());
    return {taken, fail(std::move(e))};
  };
  std::vector<char> buf(1 << 16);
  while (taken <= limit) {
    // Asks for one byte past the limit to tell a full upload from one too long. With limit 100000
    // the first read wants 65536 bytes and, if filled, the next 34465; a total of 100001 is too
    // big, exactly 100000 passes.
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit + 1 - taken));
    auto n = r.Read(std::span<char>(buf.data(), want));
    if (!n) return failWith(n.error());
    if (*n == 0) break;
    if (auto w = writeAll(fd.get(), std::string_view(buf.data(), *n), path); !w) return failWith(w.error());
    taken += static_cast<int64_t>(*n);
  }
  if (taken == 0) return failWith(Error(ErrEmpty));
  if (taken > limit) return failWith(Error(ErrTooBig));
  // Synced before the rename, so that a crash can't leave the blob's name on content that never
  // reached the disk.
  if (::fdatasync(fd.get()) != 0) return failWith(errnoError("sync", path, errno));
  // Must follow the last write, which would set the mtime again, and precede the rename, while
  // path still shows the previous blob's mtime to exceed.
  if (auto b = bumpMtime(fd.get(), path, path); !b) return failWith(b.error());
  if (fd.reset() != 0) return failWith(errnoError("close", path, errno));
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) return failWith(errnoError("rename", path, errno));
  return {taken, ok()};
}

// Works on path directly, without temporary file or rename. perm matters only when flags make open
// create a file.
Result<std::unique_ptr<File>> diskOpenFile(const std::string& path, int flags, unsigned perm) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
  if (fd < 0) return fail(errnoError("open", path, errno));
  return std::unique_ptr<File>(std::make_unique<DiskFile>(fd, path));
}
}  // namespace tessary::store
