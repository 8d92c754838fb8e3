#pragma once
// The file-system interface that every store operation goes through, and the small value types
// around it. Implementations: the plain disk (Disk()), the failing placeholder (Broken), the write
// guard (Guard) and the database file system (shared/store/pg).
//
// Path conventions
//   - The plain disk gets whole POSIX paths exactly as routing hands them over.
//   - A mounted FS gets paths relative to its mount folder: "/"-separated, never holding a ".."
//     or "." or empty segment, and "" for the mount folder itself.
//
// Error kinds an implementation must report (callers test for these two kinds and nothing else):
//   - a missing file or folder (also a missing parent folder): an error that is(ErrNotFound);
//   - WriteFile with excl onto an existing file: an error that is(ErrExists).
// Other failures carry any message; Error::path(op, path, cause) is the preferred form.
//
// Every implementation must be safe for concurrent use by any number of threads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::store {

// A moment with nanosecond precision (Unix epoch, UTC).
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

inline int64_t unixNanos(Time t) { return t.time_since_epoch().count(); }
inline Time fromUnixNanos(int64_t ns) { return Time(std::chrono::nanoseconds(ns)); }

// What a stat gives. mode holds permission bits only (0700 for folders, 0600 for files when the
// backend has no modes of its own, as the database has).
struct FileInfo {
  std::string name;  // the last path element
  int64_t size = 0;  // bytes
  Time mtime{};      // modification time, ns precision where the backend has it
  bool isDir = false;
  uint32_t mode = 0;

  const std::string& Name() const { return name; }
  int64_t Size() const { return size; }
  Time ModTime() const { return mtime; }
  bool IsDir() const { return isDir; }
  uint32_t Mode() const { return mode; }

  // Info for a backend without permission bits: mode 0700 for a folder, 0600 for a file.
  static FileInfo make(std::string name, int64_t size, Time mtime, bool isDir) {
    return FileInfo{std::move(name), size, mtime, isDir, isDir ? 0700u : 0600u};
  }
};

// The file revision text of an info: modification time in Unix ns, "-", size ("123-45").
std::string FileRev(const FileInfo& info);

// One entry of a folder listing. info is filled when the backend has it at no extra cost (the
// database); otherwise callers that need it Stat the entry.
struct DirEntry {
  std::string name;
  bool isDir = false;
  std::optional<FileInfo> info;
};

// One file of a bulk folder read.
struct FileData {
  std::string Name;  // file name without folder
  std::string Data;  // whole content
  FileInfo Info;
};

// What a read of a whole folder saw besides its files.
struct DirRead {
  size_t listed = 0;                // how many files it hands on at most, known before the first
  std::vector<std::string> unread;  // listed, but the file couldn't be read just then (gone, or not)
  bool links = false;               // an entry is a link, or the listing didn't say what one is
};

// A byte source (uploads stream from one).
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buf.size() bytes; 0 means end of stream.
  virtual Result<size_t> Read(std::span<char> buf) = 0;
};

enum class Whence { Set, Cur, End };

// A file opened for reading.
class ReadSeekCloser : public Reader {
 public:
  // The new offset from the start.
  virtual Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
  virtual Status Close() = 0;
};

// A whole content held in memory, read like a file. Close does nothing and never fails.
class BytesFile : public ReadSeekCloser {
 public:
  explicit BytesFile(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<char> buf) override;
  Result<int64_t> Seek(int64_t offset, Whence whence) override;
  Status Close() override { return ok(); }
  // Bytes not read yet.
  int64_t Len() const { return pos_ >= data_.size() ? 0 : static_cast<int64_t>(data_.size() - pos_); }
  // The whole content's length.
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  // The next byte; not-found style end (an error of no kind, "EOF") at the end.
  Result<unsigned char> ReadByte();
  // Reads at an absolute offset without moving the read position.
  Result<size_t> ReadAt(std::span<char> buf, int64_t offset) const;
  const std::string& bytes() const { return data_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

inline std::unique_ptr<ReadSeekCloser> NewBytesFile(std::string data) {
  return std::make_unique<BytesFile>(std::move(data));
}

// A file opened for writing (OpenFile).
class File {
 public:
  virtual ~File() = default;
  virtual Result<size_t> Write(std::string_view data) = 0;
  virtual Result<size_t> WriteString(std::string_view text) { return Write(text); }
  virtual Status Close() = 0;
};

// An open reader together with the file's information.
struct Opened {
  std::unique_ptr<ReadSeekCloser> file;
  FileInfo info;
};

// The file operations (slot order as agreed with every backend).
class FS {
 public:
  virtual ~FS() = default;
  // Makes the folder and every missing parent; an existing folder is fine.
  virtual Status MkdirAll(const std::string& path) = 0;
  virtual Result<Opened> Open(const std::string& path) = 0;
  // Entries in name order (byte order).
  virtual Result<std::vector<DirEntry>> ReadDir(const std::string& path) = 0;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Removes a file or an empty folder.
  virtual Status Remove(const std::string& path) = 0;
  // Removes a file or a whole folder tree; a missing path is not an error.
  virtual Status RemoveAll(const std::string& path) = 0;
  // Renames a file or folder; an existing target file is replaced.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Result<FileInfo> Stat(const std::string& path) = 0;
  // Creates or replaces the file with data in one step. With excl, creates only and fails with
  // an ErrExists-kind error when the file exists.
  virtual Status WriteFile(const std::string& path, std::string_view data, bool excl) = 0;
};

// Optional: every file of one folder whose name ends with suffix ("" takes every file), with its
// content, in one request. Folders are left out. Found with dynamic_cast<BulkFS*>.
class BulkFS {
 public:
  virtual ~BulkFS() = default;
  virtual Result<std::vector<FileData>> ReadDirFiles(const std::string& dir, const std::string& suffix) = 0;
};

// Optional: a compare-and-swap write. Replaces path with data only while the file's revision
// (FileRev of its Stat) is still ifRev; "" means "must not exist yet". On a mismatch it fails
// with ErrConflict and writes nothing. Answers the new revision. A backend that offers this does
// the test and the write as one step (one statement in the database); the store uses it for Put
// and Patch under the record's lock as everywhere, so that a writer that takes no lock is caught
// too. Found with dynamic_cast<CasFS*>.
class CasFS {
 public:
  virtual ~CasFS() = default;
  virtual Result<std::string> WriteFileIfRev(const std::string& path, std::string_view data,
                                             const std::string& ifRev) = 0;
  // Removes the file only while its revision is still rev, as one step; ErrConflict (nothing
  // removed) otherwise, also when it is gone. The record lock lets go of its own lock file with
  // it and takes over a stale one with it.
  virtual Status RemoveIfRev(const std::string& path, const std::string& rev) = 0;
};

// Optional: a compare-and-swap replace that honours the file's lock file within the same step.
// While nobody holds LockPath, the backend takes it, replaces path as WriteFileIfRev would and
// lets it go again, all as one transaction: a holder of the lock file is never passed, and one
// that takes it meanwhile waits for the step. Answers the new revision, or nullopt with nothing
// written when the lock file is held or the revision didn't match (the caller then takes the
// lock file the usual way, which also tells why). Found with dynamic_cast<LockedCasFS*>.
class LockedCasFS {
 public:
  virtual ~LockedCasFS() = default;
  virtual Result<std::optional<std::string>> ReplaceIfRevUnlocked(const std::string& path,
                                                                  std::string_view data,
                                                                  const std::string& ifRev,
                                                                  const std::string& LockPath) = 0;
};

}  // namespace tessary::store
